#pragma once

#include "scan/ListEntry.h"
#include "types/ListColumns.h"

#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <array>
#include <optional>

// The rows of the main device list: one row per device a scan found, in the order the
// results arrived, each holding its TListEntry, its six column texts and its picture.
//
// Sorting follows the list's rules: the IP address column numerically, every other column as
// text without regard to ASCII letter case (so RTT sorts as text); no further tie-break.
// Sorting can be switched off (during a scan rows stay in arrival order); switching it on
// sorts by the current column.
class TDeviceModel : public QAbstractTableModel, public TListColumns
{
    Q_OBJECT

public:
    enum Image
    {
        ImageNone = 0,
        ImageUnknown = 1,
        ImageKnown = 2
    };
    // The picture of a row (an Image value) under this role; the windows map it to a ball.
    static constexpr int ImageIndexRole = Qt::UserRole + 1;

    struct Row
    {
        TListEntry Entry;
        std::array<QString, ColumnCount> Texts; // caption (IP address), then sub-items 0-4
        int ImageIndex = ImageUnknown;
        std::optional<uint32_t> RTT; // the echo's round trip in ms, when the device answered
    };

    // The RTT column's text: the round trip with the current language's unit, or "---".
    static QString RTTText(std::optional<uint32_t> rtt);

    explicit TDeviceModel(QObject *parent = nullptr);

    // The English column captions, in column order.
    static QStringList ColumnCaptions();

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // Records the sort column and order; sorts at once only while sorting is on.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    void Clear();
    // Appends a row (at the end, whatever the sort state) and returns its index.
    int AppendRow(const Row &row);
    const Row &RowAt(int row) const { return m_rows[row]; }
    int Count() const { return int(m_rows.size()); }
    void SetText(int row, int column, const QString &text);
    void SetImageIndex(int row, int image);
    // Rewrites every MAC cell from its entry with the separator (0 for none), in one change.
    void RewriteMACs(QChar separator);
    // Rewrites the texts composed in the language of the moment (the RTT unit and the column
    // captions), in one change.
    void RecomposeTexts();

    void SetSortingEnabled(bool enabled);
    bool SortingEnabled() const { return m_sortingEnabled; }
    int SortColumn() const { return m_sortColumn; }
    Qt::SortOrder SortOrder() const { return m_sortOrder; }
    // Negative when a sorts before b in ascending order, 0 when equal.
    static int CompareRows(const Row &a, const Row &b, int column);

private:
    void sortRows();

    QList<Row> m_rows;
    bool m_sortingEnabled = true;
    int m_sortColumn = 0;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
};
