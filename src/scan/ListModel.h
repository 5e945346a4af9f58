#pragma once

#include "types/HWAddr.h"

#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

// What the two device lists (the main list and the device manager's) have in common: rows that
// keep values and write them as text only when shown, English column captions translated when
// shown, a picture per row, a MAC column written in the chosen form, and sorting by the list's
// comparison with selections and other persistent indexes following their rows.
class TListModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Image
    {
        ImageNone = 0,
        ImageUnknown = 1,
        ImageKnown = 2,
        // Not a row's ball: the marker the MAC column shows beside a private address.
        ImagePrivate = 3
    };
    // The picture of a row (an Image value) under this role; the windows map it to a ball.
    static constexpr int ImageIndexRole = Qt::UserRole + 1;
    // True for a row that shows what was remembered of a device, not what a scan found now
    // (the windows grey it).
    static constexpr int RememberedRole = Qt::UserRole + 2;
    // What a row's picture is drawn as (Qt::DecorationRole of the first column); the windows set
    // it, the rows themselves hold only the Image value.
    using TImageDecoration = std::function<QVariant(int image)>;

    // The English captions, in column order.
    const QStringList &Captions() const { return m_captions; }
    // A cell's text as shown.
    virtual QString Text(int row, int column) const = 0;
    // The vendor column's text: the vendor table's name, or "Private address" where the table
    // has none because the MAC is a private one.
    static QString VendorText(const THWAddr &address, const QString &vendor);
    // The tool tip of a private address's marker.
    static QString PrivateAddressTip();
    // The ball's meaning in words, one line each: known or unknown, watched.
    QStringList StateTexts(int row) const;
    // Every cell of a row as shown, in column order.
    QStringList RowTexts(int row) const;
    int Count() const { return rowCount(); }

    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // Records the sort column and order, and sorts while sorting is on; StateSortColumn() sorts
    // by the state; any other column outside the list (the header's "no column", -1) leaves the
    // sort as it is.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    // The sort column one past the last column: the devices' state as the balls show it,
    // unknown devices first, then watched known ones, then the other known ones, the rows of
    // one state in the order of the first column.  Descending turns the whole order round.
    int StateSortColumn() const { return int(m_captions.size()); }
    // A row's place in the state order (0 first): unknown, known and watched, known, no ball.
    static int StateRank(int image, bool watched);

    // Sorting off leaves rows where they are (the main list during a scan); switching it on
    // sorts by the current column.
    void SetSortingEnabled(bool enabled);
    bool SortingEnabled() const { return m_sortingEnabled; }
    int SortColumn() const { return m_sortColumn; }
    Qt::SortOrder SortOrder() const { return m_sortOrder; }

    // The MAC column's separator (0 for none); changing it shows every MAC in the new form.
    void SetMACDelimiter(QChar delimiter);
    QChar MACDelimiter() const { return m_macDelimiter; }

    // Whether a row passes the list's filter: the filter's text in any cell as shown, without
    // regard to letter case, or its hex digits in the MAC whatever separators either has
    // ("0a:1b", "0A1B", "0a-1b"); with onlyUnknown only rows of unknown devices pass.
    bool RowMatches(int row, const QString &filter, bool onlyUnknown) const;

    // Shows again what is written in the language of the moment: every cell and the captions.
    void RecomposeTexts();

    void SetImageDecoration(TImageDecoration decoration);

protected:
    TListModel(QStringList captions, int macColumn, QObject *parent);

    // The picture of a row (an Image value).
    virtual int imageOf(int row) const = 0;
    // The MAC of a row's device.
    virtual const THWAddr &hwAddrOf(int row) const = 0;
    // The column whose cells of private addresses carry the marker and its tool tip: the MAC
    // column, unless the MAC is the first column, whose picture is the ball.
    virtual int privateMarkerColumn() const { return m_macColumn; }
    // Whether the row's device carries the watch mark.
    virtual bool watchedOf(int row) const;
    // Whether the row only shows what was remembered of its device (RememberedRole).
    virtual bool rememberedOf(int row) const;
    // Extra lines of a row's tool tip, after its state (every cell).
    virtual QStringList rowNotes(int row) const;
    // Negative when row x sorts before row y in ascending order by that column, 0 when equal.
    virtual int compareRows(int x, int y, int column) const = 0;
    // A row without a value in that column sorts after every row with one, in either direction.
    virtual bool lacksValue(int row, int column) const;
    // Puts the rows in a new order: new row i is old row order[i].
    virtual void reorderRows(const QList<int> &order) = 0;

    void sortRows();
    // Tells the views that cells of a row changed.
    void cellsChanged(int row, int firstColumn, int lastColumn, const QList<int> &roles);
    void imageChanged(int row);

private:
    QStringList m_captions;
    int m_macColumn;
    QChar m_macDelimiter = QLatin1Char('-');
    bool m_sortingEnabled = true;
    int m_sortColumn = 0;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    TImageDecoration m_decoration;
};

// A list model whose rows are values of type R, kept in display order.
template <class R> class TListModelOf : public TListModel
{
public:
    using Row = R;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(m_rows.size());
    }
    const Row &RowAt(int row) const { return m_rows[row]; }

    // Appends a row (at the end, whatever the sort state) and returns its index.
    int AppendRow(const Row &row)
    {
        const int index = int(m_rows.size());
        beginInsertRows(QModelIndex(), index, index);
        m_rows.append(row);
        endInsertRows();
        return index;
    }
    void RemoveRow(int row)
    {
        beginRemoveRows(QModelIndex(), row, row);
        m_rows.removeAt(row);
        endRemoveRows();
    }
    // Replaces every row, in the order given (no sorting).
    void ResetRows(QList<Row> rows)
    {
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
    }
    void Clear() { ResetRows({}); }

protected:
    using TListModel::TListModel;

    const THWAddr &hwAddrOf(int row) const override { return m_rows[row].Entry.HWAddr; }

    void reorderRows(const QList<int> &order) override
    {
        QList<Row> sorted;
        sorted.reserve(m_rows.size());
        for (int old : order)
            sorted.append(std::move(m_rows[old]));
        m_rows = std::move(sorted);
    }

    QList<Row> m_rows;
};

// The order of two MACs, byte by byte: the order of their texts in any one form.
int CompareHWAddr(const THWAddr &a, const THWAddr &b);
