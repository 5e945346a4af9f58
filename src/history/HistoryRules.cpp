/*
 * Turns one scan's rows into history events and updates the device and address state in place; the
 * caller stores the changed state. A first pass over the rows checks which MAC each address
 * answers with (mac-changed) and registers or refreshes each device (new, back). A second pass
 * runs only after a finished scan. It counts a miss for each device whose last address the scan
 * covered, and collects the watched ones that reach the gone threshold.
 */
#include "HistoryRules.h"

#include <algorithm>

QList<THistoryEvent> DeriveHistory(THistoryState &state, const THistoryScan &scan, int goneAfter,
                                   const QSet<THWAddr> &watched)
{
    // A goneAfter of 0 or below acts as 1, so a single covering miss can already make a watched
    // device gone.
    goneAfter = std::max(1, goneAfter);
    QList<THistoryEvent> events;
    QSet<THWAddr> seen;
    auto event = [&](THistoryEventKind kind, const THWAddr &mac, uint32_t address, const QString &name) {
        THistoryEvent e;
        e.Time = scan.Time;
        e.Kind = kind;
        e.HWAddr = mac;
        e.Address = address;
        e.Name = name;
        // An address of 0 is never marked as the gateway, even when scan.Gateway is 0 too.
        e.Gateway = address != 0 && address == scan.Gateway;
        return e;
    };

    for (const THistorySighting &row : scan.Rows) {
        if (IsNullHWAddr(row.HWAddr))
            continue;
        const auto owner = state.AddressOwner.constFind(row.Address);
        if (owner != state.AddressOwner.cend() && *owner != row.HWAddr) {
            THistoryEvent e = event(THistoryEventKind::MacChanged, row.HWAddr, row.Address, row.Name);
            e.PreviousHWAddr = *owner;
            events.append(e);
        }
        // The owner is updated for every non-null row, including a device's second address, so a
        // later row for the same address in this scan is compared with this row's MAC.
        state.AddressOwner.insert(row.Address, row.HWAddr);

        if (seen.contains(row.HWAddr))
            continue; // the same device at a second address: its first row speaks for it
        seen.insert(row.HWAddr);
        auto found = state.Devices.find(row.HWAddr);
        if (found == state.Devices.end()) {
            THistoryDevice device;
            device.Address = row.Address;
            device.Name = row.Name;
            device.FirstSeen = scan.Time;
            device.LastSeen = scan.Time;
            state.Devices.insert(row.HWAddr, device);
            events.append(event(THistoryEventKind::New, row.HWAddr, row.Address, row.Name));
            continue;
        }
        THistoryDevice &device = *found;
        // Back needs a finished scan; a stopped scan leaves Missed above 0, so the next finished
        // scan that sees the device still reports it back.
        if (device.Missed > 0 && !scan.Stopped) {
            events.append(event(THistoryEventKind::Back, row.HWAddr, row.Address, row.Name));
            device.Missed = 0;
            device.GoneReported = false;
            device.Interval = 0;
        }
        // A move or a rename closes the open presence interval (Interval 0), so the store starts a
        // new presence row for this sighting.
        if (device.Address != row.Address || device.Name != row.Name)
            device.Interval = 0;
        device.Address = row.Address;
        device.Name = row.Name;
        device.LastSeen = scan.Time;
    }

    if (scan.Stopped)
        return events;
    QList<THWAddr> gone;
    for (auto it = state.Devices.begin(); it != state.Devices.end(); ++it) {
        THistoryDevice &device = *it;
        // A scan without a Covers function, or one that did not cover the device's last address,
        // leaves both Missed and Interval as they are.
        if (seen.contains(it.key()) || !scan.Covers || !scan.Covers(device.Address))
            continue;
        ++device.Missed;
        // Any covering miss ends the presence interval, so the next sighting starts a new one.
        device.Interval = 0;
        // With goneAfter 2, the first covering miss sets Missed to 1 and the second sets it to 2
        // and reports gone; a third raises Missed to 3, but GoneReported blocks a repeat.
        // Unwatched devices count misses without reporting, so if one becomes watched later, its
        // next covering miss reports it.
        if (device.Missed >= goneAfter && !device.GoneReported && watched.contains(it.key())) {
            device.GoneReported = true;
            gone.append(it.key());
        }
    }
    // QHash iteration order is unspecified, so gone events are sorted by MAC bytes to make their
    // order repeatable.
    std::sort(gone.begin(), gone.end(), [](const THWAddr &a, const THWAddr &b) { return a.bytes < b.bytes; });
    for (const THWAddr &mac : gone) {
        // Every MAC in gone came from Devices, so operator[] only finds existing entries here.
        const THistoryDevice &device = state.Devices[mac];
        events.append(event(THistoryEventKind::Gone, mac, device.Address, device.Name));
    }
    return events;
}
