#pragma once

#include "history/HistoryStore.h"
#include "scan/DeviceModel.h"
#include "types/DeviceList.h"

#include <QHash>
#include <QList>

// The main list's rows after a start, before the first scan: the devices of the last scan the
// history recorded (whoever ran it) that the device cache still remembers, each with the last
// address and name the history has for it, the vendor table's name, and its ball, watch mark and
// comment from the cache; marked Remembered (no round trip).  A device the history saw only in
// older scans, one the user forgot since, and one without a last address are left out.  In the
// order of the last addresses.
QList<TDeviceModel::Row> RememberedRows(const TDeviceList &cache,
                                        const QHash<THWAddr, THistoryDeviceRecord> &history);
