#pragma once

#include "config/Settings.h"
#include "types/DeviceList.h"

#include <QString>

// Everything one writer of the settings file holds of it: the values, the language named in the
// file and the device cache.
struct TSettingsState
{
    TSettings Settings;
    QString Language;
    TDeviceList Cache;
};

// Joins two writers' changes to one settings file: base is the content both last read or
// wrote, mine is what the saving writer holds now, theirs is what another writer saved since.
//
// Devices are matched by MAC (the first record of each MAC; later twins in mine are kept as
// they are, later twins in theirs are dropped):
//
//   base  mine  theirs | result
//   ----  ----  ------ | ---------------------------------------------------------------
//    -     +      -    | mine's record (added by this writer)
//    -     -      +    | theirs' record (added by the other writer)
//    -     +      +    | both added it: fields joined as below, against an empty base
//    +     +      +    | fields joined as below
//    +     -      +    | forgotten here: when theirs changed Known or Comment since base, theirs'
//                      |   record comes back; else when theirs saw it again (a later LastSeen
//                      |   than base), it comes back as a new device: unknown, no comment,
//                      |   theirs' LastSeen (so it is alerted); else it stays forgotten
//    +     +      -    | forgotten there: likewise with mine's record
//    +     -      -    | forgotten by both
//
// Fields of a device present on both sides: the later LastSeen wins; Known and Comment each
// come from the side that changed it since base, from mine when both did (the save is the
// latest word), and stay as they are when neither did.  Every setting and the language follow
// the same rule, so a writer that never touched a value cannot change it.
//
// Order: mine's records in mine's order, then the records only theirs holds in theirs' order.
TSettingsState MergeSettings(const TSettingsState &base, const TSettingsState &mine,
                             const TSettingsState &theirs);
