#pragma once

#include "config/SettingsFile.h"

#include <QString>

// What the headless commands (--scan and the device commands) share.

// A command's message on standard error, "kestrone: " first.
void PrintCommandError(const QString &message);

// Loads the settings file for a command.  Messages are in English unless the file names a
// language; English is chosen before loading, so that a command never writes a language into a
// file that names none (the window would then skip its first-run choice).
TLoadResult LoadCommandSettings(TSettingsFile &file, TSettings &settings, TDeviceList &cache);
