/*
 * A base table model for the device lists. Subclasses supply the cell texts and row images, and
 * may override the hooks for missing values, watched and remembered rows, notes and row
 * comparison. data() sends each role to those hooks, and RowMatches filters on the same texts.
 * Sorting builds a permutation of the row numbers, has the subclass reorder its rows, and then
 * moves persistent indexes to the new positions.
 */
#include "ListModel.h"

#include "lang/LangClass.h"

#include <algorithm>
#include <numeric>

TListModel::TListModel(QStringList captions, int macColumn, QObject *parent)
    : QAbstractTableModel(parent), m_captions(std::move(captions)), m_macColumn(macColumn)
{}

QStringList TListModel::RowTexts(int row) const
{
    QStringList texts;
    texts.reserve(m_captions.size());
    for (int column = 0; column < m_captions.size(); ++column)
        texts.append(Text(row, column));
    return texts;
}

bool TListModel::RowMatches(int row, const QString &filter, bool onlyUnknown) const
{
    if (onlyUnknown && imageOf(row) != ImageUnknown)
        return false;
    // A filter that is empty or only whitespace lets every row through, apart from the
    // unknown-only check above.
    const QString wanted = filter.trimmed();
    if (wanted.isEmpty())
        return true;
    for (int column = 0; column < m_captions.size(); ++column) {
        if (Text(row, column).contains(wanted, Qt::CaseInsensitive))
            return true;
    }
    // A MAC in another form than the one shown: its hex digits alone.
    auto hexDigits = [](const QString &text) {
        QString digits;
        for (QChar c : text) {
            if (c.isDigit() || (c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f')))
                digits += c.toUpper();
            else if (c != QLatin1Char(':') && c != QLatin1Char('-') && c != QLatin1Char('.') && !c.isSpace())
                return QString();
        }
        return digits;
    };
    const QString digits = hexDigits(wanted);
    return m_macColumn >= 0 && !digits.isEmpty() && hexDigits(Text(row, m_macColumn)).contains(digits);
}

int TListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_captions.size());
}

QVariant TListModel::data(const QModelIndex &index, int role) const
{
    // An out-of-range row or column gives an empty QVariant for every role.
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= m_captions.size())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return Text(index.row(), index.column());
    case ImageIndexRole:
        return imageOf(index.row());
    case RememberedRole:
        return rememberedOf(index.row());
    case Qt::ToolTipRole: {
        // The ball's meaning in words, the private address's marker, and what every cell of the
        // row should say.
        QStringList lines = index.column() == 0 ? StateTexts(index.row()) : QStringList();
        if (index.column() == privateMarkerColumn() && hwAddrOf(index.row()).IsPrivate())
            lines.append(PrivateAddressTip());
        lines += rowNotes(index.row());
        if (lines.isEmpty())
            return {};
        return lines.join(QLatin1Char('\n'));
    }
    case Qt::DecorationRole:
        // When privateMarkerColumn() is 0, this branch returns first, so that cell shows the state
        // image and not ImagePrivate.
        if (index.column() == 0 && m_decoration)
            return m_decoration(imageOf(index.row()));
        if (index.column() == privateMarkerColumn() && m_decoration && hwAddrOf(index.row()).IsPrivate())
            return m_decoration(ImagePrivate);
        return {};
    default:
        return {};
    }
}

QVariant TListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_captions.size())
        return {};
    if (role == Qt::DisplayRole)
        return Translate(m_captions.at(section));
    if (role == Qt::InitialSortOrderRole)
        return int(Qt::AscendingOrder); // a click on another column sorts it ascending
    return {};
}

int TListModel::StateRank(int image, bool watched)
{
    // Rows sort by rank: unknown 0, known and watched 1, known but not watched 2, any other image
    // 3.
    switch (image) {
    case ImageUnknown:
        return 0;
    case ImageKnown:
        return watched ? 1 : 2;
    default:
        return 3;
    }
}

bool TListModel::lacksValue(int, int) const
{
    return false;
}

bool TListModel::watchedOf(int) const
{
    return false;
}

bool TListModel::rememberedOf(int) const
{
    return false;
}

QStringList TListModel::rowNotes(int) const
{
    return {};
}

QStringList TListModel::StateTexts(int row) const
{
    QStringList lines;
    const int image = imageOf(row);
    if (image == ImageKnown)
        lines.append(Translate(QStringLiteral("Known device")));
    else if (image == ImageUnknown)
        lines.append(Translate(QStringLiteral("Unknown device")));
    if (watchedOf(row))
        lines.append(Translate(QStringLiteral("Watched device")));
    return lines;
}

void TListModel::sortRows()
{
    const int count = rowCount();
    const int column = m_sortColumn;
    // Columns up to StateSortColumn() are accepted. Fewer than two rows need no reordering.
    if (count < 2 || column < 0 || column > StateSortColumn())
        return;
    QList<int> order(count);
    std::iota(order.begin(), order.end(), 0);
    const bool descending = m_sortOrder == Qt::DescendingOrder;
    // Rows that lack a value go after all the others in both directions. When both rows lack one,
    // the comparator returns false, and stable_sort keeps them in their present order. Example:
    // lacking rows x and y with x earlier stay x, y.
    std::stable_sort(order.begin(), order.end(), [&](int x, int y) {
        const bool xLacks = lacksValue(x, column);
        const bool yLacks = lacksValue(y, column);
        if (xLacks || yLacks)
            return !xLacks;
        const int result = compareRows(x, y, column);
        return descending ? result > 0 : result < 0;
    });

    // Qt requires this signal before rows move, so that views can save their state against the old
    // layout.
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    QList<int> newPosition(count);
    for (int i = 0; i < count; ++i)
        newPosition[order[i]] = i;
    reorderRows(order);
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex &old : from)
        to.append(old.row() < count ? index(newPosition[old.row()], old.column()) : QModelIndex());
    changePersistentIndexList(from, to);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void TListModel::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column > StateSortColumn())
        return;
    // Column and order are stored even while sorting is off, so that SetSortingEnabled(true) later
    // applies them.
    m_sortColumn = column;
    m_sortOrder = order;
    if (m_sortingEnabled)
        sortRows();
}

void TListModel::SetSortingEnabled(bool enabled)
{
    m_sortingEnabled = enabled;
    if (enabled)
        sortRows();
}

void TListModel::cellsChanged(int row, int firstColumn, int lastColumn, const QList<int> &roles)
{
    Q_EMIT dataChanged(index(row, firstColumn), index(row, lastColumn), roles);
}

void TListModel::imageChanged(int row)
{
    cellsChanged(row, 0, 0, {ImageIndexRole, Qt::DecorationRole});
}

void TListModel::SetMACDelimiter(QChar delimiter)
{
    if (delimiter == m_macDelimiter)
        return;
    m_macDelimiter = delimiter;
    // Only the MAC column is signalled, since the delimiter changes no other text.
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0, m_macColumn), index(rowCount() - 1, m_macColumn), {Qt::DisplayRole});
}

void TListModel::RecomposeTexts()
{
    // Every cell and the translated captions are signalled as changed, for example after the
    // language has been switched.
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {Qt::DisplayRole});
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

QString TListModel::VendorText(const THWAddr &address, const QString &vendor)
{
    if (vendor.isEmpty() && address.IsPrivate())
        return Translate(QStringLiteral("Private address"));
    return vendor;
}

QString TListModel::PrivateAddressTip()
{
    return Translate(QStringLiteral("Private address: a MAC the device chose itself and may change"));
}

void TListModel::SetImageDecoration(TImageDecoration decoration)
{
    m_decoration = std::move(decoration);
}

int CompareHWAddr(const THWAddr &a, const THWAddr &b)
{
    // The bytes are compared in order, and the three-way result is reduced to -1, 0 or 1.
    const auto order = a.bytes <=> b.bytes;
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}
