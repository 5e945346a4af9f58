/*
 * Builds the alerts that every channel takes and answers the channels' questions about one. An
 * end-of-scan alert holds only devices, so its notice and mail lines come from them; an event
 * alert also holds one sentence and one kind per device, appended together by HistoryEventsAlert
 * so the lists stay parallel, and the sentences are used instead.
 */
#include "Alert.h"

#include "config/DateTimeFormat.h"
#include "mail/EventAlert.h"
#include "net/IPv4.h"
#include "net/VendorTable.h"
#include "types/DateTime.h"

QString TAlert::NoticeText() const
{
    return Lines.isEmpty() ? AlertNoticeText(Devices) : EventAlertNoticeText(Lines);
}

QStringList TAlert::MailLines() const
{
    return Lines.isEmpty() ? AlertMailLines(Devices) : Lines;
}

QString TAlert::KindOf(qsizetype index) const
{
    // Indexes past DeviceKinds fall back to the shared Kind, which covers every index of an
    // end-of-scan alert, whose DeviceKinds is empty.
    return index < DeviceKinds.size() ? DeviceKinds[index] : Kind;
}

QList<THWAddr> TAlert::Macs() const
{
    QList<THWAddr> macs;
    for (const TAlertEntry &device : Devices)
        macs.append(device.HWAddr);
    return macs;
}

TAlert UnknownDevicesAlert(const QList<TAlertEntry> &entries)
{
    TAlert alert;
    alert.Summary = AlertTitle(entries.size());
    alert.Devices = entries;
    alert.Time = Clock::now();
    return alert;
}

TAlert HistoryEventsAlert(const QList<THistoryEvent> &events, const TDeviceList &cache, QChar macDelimiter)
{
    const TDateTimeFormat format;
    TAlert alert;
    alert.Time = Clock::now();
    for (const THistoryEvent &event : events) {
        const QStringList line = EventAlertLines({event}, cache, macDelimiter);
        // An event with no sentence adds no device, so Devices, Lines and DeviceKinds keep the
        // same length.
        if (line.isEmpty())
            continue;
        TAlertEntry device;
        device.IPAddress = event.Address ? FormatIPv4(event.Address) : QString();
        device.MACText = FormatHWAddr(event.HWAddr, macDelimiter);
        const QDateTime local = event.Time.toLocalTime();
        device.DateTime = format.ShownDate(local.date()) + QLatin1Char(' ') + format.ShownTime(local.time());
        device.Name = event.Name;
        device.HWAddr = event.HWAddr;
        device.Vendor = VendorOf(event.HWAddr);
        if (const TDeviceItem *item = cache.Find(event.HWAddr)) {
            device.Comment = item->Comment;
            device.Known = item->Known;
        }
        alert.Devices.append(device);
        alert.Lines.append(line.first());
        alert.DeviceKinds.append(HistoryEventKindText(event.Kind));
    }
    const QStringList kinds(alert.DeviceKinds.begin(), alert.DeviceKinds.end());
    // Kind is shared only when every kind equals the first: {"gone","gone"} gives "gone", while
    // {"gone","back"} or no events give "event".
    alert.Kind = !kinds.isEmpty() && kinds.count(kinds.first()) == kinds.size() ? kinds.first()
                                                                                : QStringLiteral("event");
    alert.Summary = EventAlertTitle(alert.Devices.size());
    return alert;
}
