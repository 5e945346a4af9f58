#pragma once

#include "scan/ListEntry.h"
#include "scan/ListModel.h"
#include "types/DeviceNames.h"
#include "types/ListColumns.h"

#include <QString>
#include <cstdint>
#include <optional>

struct TDeviceRow
{
    TListEntry Entry;            // the device's MAC
    uint32_t IPAddr = 0;         // as ParseIPv4 gives it, so numbers compare in address order
    std::optional<uint32_t> RTT; // the echo's round trip in ms, when the device answered
    QString Name;                // the best of Names (TDeviceNames::Best)
    TDeviceNames Names;          // every source's name, the UPnP model and maker
    QString Info;                // the remembered comment (or the page title it came from)
    QString Vendor;              // the vendor table's name for the MAC
    int ImageIndex = TListModel::ImageUnknown;
    bool Watch = false; // the device carries the watch mark
    // The row shows what the history remembers of the device (its last address and name) until
    // a scan finds it again: no round trip, greyed, "Not seen since start".
    bool Remembered = false;
};

// The rows of the main device list: one row per device a scan found, in the order the results
// arrived.  A row keeps the address, MAC and round trip as values and writes them when shown:
// the MAC in the chosen form, the round trip with the current language's unit.
//
// Sorting follows the list's rules: the IP address column numerically, the Name column naturally (numbers as
// numbers), every other column by its text without regard to ASCII letter case (so RTT sorts as text: "---"
// first, 12 ms before 3 ms); no further tie-break.  SortByState orders the balls' states, the
// rows of one state by address.  Sorting can be switched off (during a scan rows stay in
// arrival order); switching it on sorts by the current column.
class TDeviceModel : public TListModelOf<TDeviceRow>, public TListColumns
{
    Q_OBJECT

public:
    // The RTT column's text: the round trip with the current language's unit, or "---".
    static QString RTTText(std::optional<uint32_t> rtt);

    explicit TDeviceModel(QObject *parent = nullptr);

    // The English column captions, in column order.
    static QStringList ColumnCaptions();

    QString Text(int row, int column) const override;
    void SetImageIndex(int row, int image);
    void SetWatch(int row, bool watch);
    void SetInfo(int row, const QString &info);
    // The row's names, and its Name column from them.
    void SetNames(int row, const TDeviceNames &names);

    // Negative when a sorts before b in ascending order, 0 when equal.
    static int CompareRows(const Row &a, const Row &b, int column);

protected:
    int imageOf(int row) const override { return m_rows[row].ImageIndex; }
    bool watchedOf(int row) const override { return m_rows[row].Watch; }
    bool rememberedOf(int row) const override { return m_rows[row].Remembered; }
    QStringList rowNotes(int row) const override;
    int compareRows(int x, int y, int column) const override;
};
