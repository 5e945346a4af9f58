/*
 * Rebuilds the main list's rows from the history and the device cache before any scan. It first
 * finds the newest valid LastSeen across all records. It then keeps the records with exactly that
 * time, a cached device and a nonzero address, and sorts them by address.
 */
#include "RememberedRows.h"

#include "net/VendorTable.h"
#include "scan/DeviceMark.h"

#include <algorithm>

QList<TDeviceModel::Row> RememberedRows(const TDeviceList &cache,
                                        const QHash<THWAddr, THistoryDeviceRecord> &history)
{
    // Every device a scan saw has that scan's time as its last sighting.
    QDateTime lastScan;
    for (const THistoryDeviceRecord &record : history) {
        if (record.LastSeen.isValid() && (!lastScan.isValid() || record.LastSeen > lastScan))
            lastScan = record.LastSeen;
    }
    QList<TDeviceModel::Row> rows;
    // When no record has a valid time, including when the history is empty, no rows come back.
    if (!lastScan.isValid())
        return rows;
    for (auto it = history.cbegin(); it != history.cend(); ++it) {
        const TDeviceItem *item = cache.Find(it.key());
        // Matching the exact newest time drops devices seen only in older scans.
        if (!item || it->LastSeen != lastScan || it->Address == 0)
            continue;
        TDeviceModel::Row row;
        row.Entry.HWAddr = it.key();
        row.IPAddr = it->Address;
        row.Names = it->Names;
        row.Name = it->LastName();
        row.Vendor = VendorOf(it.key());
        row.Remembered = true;
        ApplyDeviceMark(row, item);
        rows.append(row);
    }
    // Sorting compares the addresses as numbers.
    std::sort(rows.begin(), rows.end(),
              [](const TDeviceModel::Row &a, const TDeviceModel::Row &b) { return a.IPAddr < b.IPAddr; });
    return rows;
}
