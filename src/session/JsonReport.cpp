/*
 * Builds the JSON documents for the command-line reports, each starting from JsonReportHead. The
 * item builders DeviceJson, NamesJson, ScanRowJson and EventJson fill the arrays that
 * ScanReportJson, DeviceListReportJson and EventsReportJson attach to the head. The fields come
 * from the device cache, the history records and the scan rows, with vendor names looked up by
 * MAC. JsonReportText turns a finished object into the bytes that are printed.
 */
#include "JsonReport.h"

#include "config/StoredDateTime.h"
#include "net/IPv4.h"
#include "net/VendorTable.h"

#include <QJsonArray>
#include <QJsonDocument>

QJsonObject JsonReportHead()
{
    // The version string is fixed at build time through the KESTRONE_VERSION macro.
    return {{QStringLiteral("format"), JsonReportFormat},
            {QStringLiteral("program"), QStringLiteral("Kestrone")},
            {QStringLiteral("version"), QStringLiteral(KESTRONE_VERSION)}};
}

QByteArray JsonReportText(const QJsonObject &report)
{
    return QJsonDocument(report).toJson(QJsonDocument::Indented);
}

QJsonValue JsonMac(const THWAddr &address)
{
    return FormatHWAddr(address);
}

// An empty optional becomes an explicit JSON null instead of an absent member, so the key is still
// written.
QJsonValue JsonTime(std::optional<TDateTime> value)
{
    return value ? QJsonValue(FormatStoredDateTime(*value)) : QJsonValue(QJsonValue::Null);
}

QJsonObject DeviceJson(const TDeviceItem &item)
{
    return {{QStringLiteral("mac"), JsonMac(item.HWAddr)},
            {QStringLiteral("vendor"), VendorOf(item.HWAddr)},
            {QStringLiteral("known"), item.Known},
            {QStringLiteral("watch"), item.Watch},
            {QStringLiteral("comment"), item.Comment},
            {QStringLiteral("lastSeen"), JsonTime(item.SeenAt())},
            {QStringLiteral("private"), item.HWAddr.IsPrivate()}};
}

QJsonObject NamesJson(const TDeviceNames &names)
{
    return QJsonObject{{QStringLiteral("dns"), names.Dns},
                       {QStringLiteral("mdns"), names.Mdns},
                       {QStringLiteral("netbios"), names.NetBios},
                       {QStringLiteral("upnp"), names.Upnp}};
}

QJsonObject ScanRowJson(const TDeviceRow &row, const TDeviceList &cache)
{
    const TDeviceItem *item = cache.Find(row.Entry.HWAddr);
    QJsonObject device;
    // Without a cache record, the device gets the fields of a default item that carries only the
    // row's MAC. lastSeen is then forced to null, whatever a default item's SeenAt gives.
    if (item) {
        device = DeviceJson(*item);
    } else {
        TDeviceItem none;
        none.HWAddr = row.Entry.HWAddr;
        device = DeviceJson(none);
        device.insert(QStringLiteral("lastSeen"), QJsonValue::Null);
    }
    // The row's vendor replaces the one DeviceJson took from the vendor table.
    device.insert(QStringLiteral("vendor"), row.Vendor);
    device.insert(QStringLiteral("address"), FormatIPv4(row.IPAddr));
    // An RTT without a value becomes null; otherwise it is written as a JSON number.
    device.insert(QStringLiteral("rtt"),
                  row.RTT ? QJsonValue(double(*row.RTT)) : QJsonValue(QJsonValue::Null));
    device.insert(QStringLiteral("name"), row.Name);
    device.insert(QStringLiteral("info"), row.Info);
    device.insert(QStringLiteral("names"), NamesJson(row.Names));
    device.insert(QStringLiteral("upnp"), QJsonObject{{QStringLiteral("model"), row.Names.UpnpModel},
                                                      {QStringLiteral("maker"), row.Names.UpnpMaker}});
    return device;
}

QJsonObject ScanReportJson(const QString &adapter, const TDeviceModel &rows, const TDeviceList &cache)
{
    QJsonArray devices;
    // The devices keep the model's row order, starting at index 0.
    for (int i = 0; i < rows.Count(); ++i)
        devices.append(ScanRowJson(rows.RowAt(i), cache));
    QJsonObject report = JsonReportHead();
    report.insert(QStringLiteral("adapter"), adapter);
    report.insert(QStringLiteral("devices"), devices);
    return report;
}

QJsonObject DeviceListReportJson(const TDeviceList &cache,
                                 const QHash<THWAddr, THistoryDeviceRecord> &remembered)
{
    QJsonArray devices;
    for (const TDeviceItem &item : cache) {
        QJsonObject device = DeviceJson(item);
        // Devices the history does not know get a null firstSeen, address and name, since
        // QJsonValue() is null.
        const auto record = remembered.constFind(item.HWAddr);
        const bool known = record != remembered.cend();
        const QString name = known ? record->LastName() : QString();
        // The history's first sighting is converted to local time before being formatted the same
        // way as lastSeen.
        device.insert(
            QStringLiteral("firstSeen"),
            JsonTime(known ? std::optional(DateTimeFromQt(record->FirstSeen.toLocalTime())) : std::nullopt));
        device.insert(QStringLiteral("address"),
                      known ? QJsonValue(FormatIPv4(record->Address)) : QJsonValue());
        // An empty last name is also written as null, so "name" is never an empty string here.
        device.insert(QStringLiteral("name"), name.isEmpty() ? QJsonValue() : QJsonValue(name));
        devices.append(device);
    }
    QJsonObject report = JsonReportHead();
    report.insert(QStringLiteral("devices"), devices);
    return report;
}

QJsonObject EventJson(const THistoryEvent &event, const TDeviceList &cache)
{
    // A device missing from the cache gives an empty comment. Unlike the events list rows,
    // previousMac is formatted for every kind that has one, even when that MAC is null.
    const TDeviceItem *item = cache.Find(event.HWAddr);
    const QDateTime local = event.Time.toLocalTime();
    // A time with a fixed offset from UTC has that offset written by Qt::ISODate while keeping the
    // local clock reading, so 10:15 local at UTC+1 prints as 10:15:00+01:00.
    return QJsonObject{
        {QStringLiteral("time"), local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODate)},
        {QStringLiteral("kind"), HistoryEventKindText(event.Kind)},
        {QStringLiteral("mac"), JsonMac(event.HWAddr)},
        {QStringLiteral("address"), FormatIPv4(event.Address)},
        {QStringLiteral("name"), event.Name},
        {QStringLiteral("vendor"), VendorOf(event.HWAddr)},
        {QStringLiteral("comment"), item ? item->Comment : QString()},
        {QStringLiteral("gateway"), event.Gateway},
        {QStringLiteral("previousMac"),
         HasPreviousHWAddr(event.Kind) ? JsonMac(event.PreviousHWAddr) : QJsonValue(QJsonValue::Null)},
    };
}

QJsonObject EventsReportJson(const QList<THistoryEvent> &events, const TDeviceList &cache)
{
    QJsonArray list;
    // The events keep the order of the given list.
    for (const THistoryEvent &event : events)
        list.append(EventJson(event, cache));
    QJsonObject report = JsonReportHead();
    report.insert(QStringLiteral("events"), list);
    return report;
}
