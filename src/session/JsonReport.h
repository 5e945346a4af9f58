#pragma once

#include "history/HistoryEvent.h"
#include "history/HistoryStore.h"
#include "scan/DeviceModel.h"
#include "types/DateTime.h"
#include "types/DeviceList.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

// The JSON documents the commands print with --json (--scan, --devices and the event listing).
// One document per run, UTF-8: a top-level object {"format": 1, "program": "Kestrone",
// "version": ...} plus the command's own members.  Scripts rely on it: a field's name, type and
// meaning never change once released; new fields may be added (so a reader ignores the ones it
// does not know).

// The value of "format", raised only by a change a reader of the old format would misread.
constexpr int JsonReportFormat = 1;

// A new document: format, program and version.
QJsonObject JsonReportHead();
// The document as printed: indented, UTF-8, a line end after the closing brace.
QByteArray JsonReportText(const QJsonObject &report);

// A MAC as 12 upper-case hex digits without separators.
QJsonValue JsonMac(const THWAddr &address);
// A date-time as ISO 8601 local time with its UTC offset ("2026-12-14T10:15:00+01:00"); null
// when there is none (a stored time that could not be read).
QJsonValue JsonTime(std::optional<TDateTime> value);

// A remembered device's own fields: "mac", "vendor", "known", "watch", "comment", "lastSeen", and
// "private" (the MAC is a private, locally administered one; "vendor" stays the vendor table's
// name, empty for those).
QJsonObject DeviceJson(const TDeviceItem &item);
// Every source's name: "dns", "mdns", "netbios" and "upnp" (the UPnP friendly name), "" for a
// source that gave none.
QJsonObject NamesJson(const TDeviceNames &names);
// One row of a scan: the device's fields (DeviceJson of its record; known false, comment empty
// and lastSeen null without one) with "address", "rtt" (ms, null without an echo reply), "name"
// ("" when none), "names" (NamesJson), "upnp" ({"model", "maker"}, "" when unknown) and "info",
// the vendor from the row.
QJsonObject ScanRowJson(const TDeviceRow &row, const TDeviceList &cache);

// --scan --json: the head, "adapter" and "devices", the rows in the list's order.
QJsonObject ScanReportJson(const QString &adapter, const TDeviceModel &rows, const TDeviceList &cache);
// --devices --json: the head and "devices", the cache in its order, each device with what the
// history remembers of it: "firstSeen", "address" and "name" (the last known; null when the
// history does not know the device or, for the name, never heard one).
QJsonObject DeviceListReportJson(const TDeviceList &cache,
                                 const QHash<THWAddr, THistoryDeviceRecord> &remembered = {});

// One event of the history: "time" (ISO 8601 local time with its UTC offset), "kind" ("new",
// "back", "gone", "mac-changed", "adopted"), "mac", "address", "name", "vendor", "comment" (the
// remembered device's, "" without one), "gateway" (the event is about the gateway's address)
// and "previousMac" (the MAC the address answered with before, or whose marks an adopted device
// took over; null but for "mac-changed" and "adopted").
QJsonObject EventJson(const THistoryEvent &event, const TDeviceList &cache);
// --events --json: the head and "events", newest first.
QJsonObject EventsReportJson(const QList<THistoryEvent> &events, const TDeviceList &cache);
