/*
 * Turns history events into rows for the events list. Each event's history kind is mapped onto the
 * list's kind, and each event is joined with what the device cache currently holds for its MAC.
 */
#include "EventRows.h"

#include "net/VendorTable.h"

namespace {

TEventKind kindOf(THistoryEventKind kind)
{
    switch (kind) {
    case THistoryEventKind::New:
        return TEventKind::New;
    case THistoryEventKind::Back:
        return TEventKind::Back;
    case THistoryEventKind::Gone:
        return TEventKind::Gone;
    case THistoryEventKind::MacChanged:
        return TEventKind::MACChanged;
    case THistoryEventKind::Adopted:
        return TEventKind::Adopted;
    }
    // This is reached only for a value outside the listed cases, and such an event shows as New.
    return TEventKind::New;
}

} // namespace

TEventRow EventRowOf(const THistoryEvent &event, const TDeviceList &cache)
{
    TEventRow row;
    row.Time = DateTimeFromQt(event.Time.toLocalTime());
    row.Kind = kindOf(event.Kind);
    row.Entry.HWAddr = event.HWAddr;
    row.IPAddr = event.Address;
    row.Name = event.Name;
    row.Gateway = event.Gateway;
    // The previous MAC is copied only for kinds that carry one, and only when it is not null.
    if (HasPreviousHWAddr(event.Kind) && !IsNullHWAddr(event.PreviousHWAddr))
        row.PreviousHWAddr = event.PreviousHWAddr;
    row.Vendor = VendorOf(event.HWAddr);
    // A device missing from the cache keeps the row's default comment and known mark.
    if (const TDeviceItem *item = cache.Find(event.HWAddr)) {
        row.Comment = item->Comment;
        row.Known = item->Known;
    }
    return row;
}

QList<TEventRow> EventRowsOf(const QList<THistoryEvent> &events, const TDeviceList &cache)
{
    QList<TEventRow> rows;
    rows.reserve(events.size());
    for (const THistoryEvent &event : events)
        rows.append(EventRowOf(event, cache));
    return rows;
}
