#pragma once

#include "app/CommandLine.h"

#include <QByteArray>

class TDeviceList;

// The device commands of the command line (--devices, --known, --unknown, --comment, --forget,
// --export, --import) on the settings file, through the same cache operations and device file
// as the device manager window.  Every MAC and file is checked before anything changes, so a
// command fails whole; the settings file is written only when a command changed something.
// Returns 0 when done, 2 on an error (its message on standard error).
int RunDeviceCommand(const TCommandLine &commandLine);

// The --devices listing: a header line, then one line per device in cache order with the MAC as
// 12 hex digits, the vendor, the last-seen time as ISO 8601 local time with its UTC offset (empty
// when the stored time could not be read), "yes" or "no" for known, and the comment;
// tab-separated, device texts as plain fields.
QByteArray DeviceListingText(const TDeviceList &cache);
