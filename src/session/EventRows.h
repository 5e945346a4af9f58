#pragma once

#include "history/HistoryEvent.h"
#include "scan/EventListModel.h"
#include "types/DeviceList.h"

#include <QList>

// The events list's rows of history events: the time in local time, and the device as the cache
// remembers it now (vendor, comment, known mark; a forgotten device as unknown, without comment).
TEventRow EventRowOf(const THistoryEvent &event, const TDeviceList &cache);
QList<TEventRow> EventRowsOf(const QList<THistoryEvent> &events, const TDeviceList &cache);
