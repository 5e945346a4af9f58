#pragma once

#include "scan/ListEntry.h"
#include "types/DateTime.h"
#include "types/DeviceList.h"

#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <array>

// The rows of the device manager's list: one per record of the device cache, each holding its
// TListEntry, its four column texts, its known mark and the record's last-seen time.
//
// Sorting: MAC address, vendor and info compare as UTF-8 byte strings (a prefix first), last
// seen by the times, not the words, with times less than a millisecond apart equal; descending
// reverses that.  Rows are sorted only when sort() is called (a header click): filling keeps
// cache order.
class TDevManModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column
    {
        ColMACAddress,
        ColVendor,
        ColLastSeen,
        ColInfo,
        ColumnCount
    };
    enum Image
    {
        ImageUnknown = 1,
        ImageKnown = 2
    };
    // The picture of a row (an Image value) under this role; the window maps it to a ball.
    static constexpr int ImageIndexRole = Qt::UserRole + 1;

    struct Row
    {
        TListEntry Entry;
        std::array<QString, ColumnCount> Texts; // caption (MAC), then vendor, last seen, info
        bool Known = false;
        TDateTime LastSeen = 0;
    };

    explicit TDevManModel(QObject *parent = nullptr);

    // The English column captions, in column order.
    static QStringList ColumnCaptions();

    // Rebuilds every row from the cache, in cache order; MACs are written with the separator
    // (0 for none).
    void Fill(const TDeviceList &cache, QChar separator);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // Records the sort column and order and sorts the rows.  Selections and other persistent
    // indexes follow their rows.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // The texts composed in the language of their moment again in the current one: the
    // last-seen wording (as of now) and the header captions.
    void RecomposeTexts();

    const Row &RowAt(int row) const { return m_rows[row]; }
    int Count() const { return int(m_rows.size()); }
    void SetKnown(int row, bool known);
    void SetComment(int row, const QString &comment);
    void RemoveRow(int row);

    int SortColumn() const { return m_sortColumn; }
    Qt::SortOrder SortOrder() const { return m_sortOrder; }
    // Negative when a sorts before b in ascending order by that column, 0 when equal.
    static int CompareRows(const Row &a, const Row &b, int column);

    // The clipboard text of the given rows, in the order given: caption, vendor, last seen and
    // comment separated by TAB, each line ended by CR LF.  Device texts are made plain fields.
    QString CopyText(const QList<int> &rows) const;

private:
    QList<Row> m_rows;
    int m_sortColumn = 0;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
};
