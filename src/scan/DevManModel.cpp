#include "DevManModel.h"

#include "lang/LangClass.h"
#include "net/VendorTable.h"
#include "scan/LastSeen.h"
#include "types/PlainText.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

// UTF-16 code units ordered as their code points are: surrogates (which stand for code points
// above U+FFFF) after U+E000..U+FFFF.  Code point order is the byte order of UTF-8.
inline char16_t codePointOrder(char16_t unit)
{
    if (unit >= 0xE000)
        return char16_t(unit - 0x800);
    if (unit >= 0xD800)
        return char16_t(unit + 0x2000);
    return unit;
}

int compareAsUtf8(QStringView a, QStringView b)
{
    const qsizetype common = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < common; ++i) {
        const char16_t x = a[i].unicode();
        const char16_t y = b[i].unicode();
        if (x != y)
            return codePointOrder(x) < codePointOrder(y) ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

constexpr double OneMillisecond = 1.0 / MSecsPerDay;

} // namespace

TDevManModel::TDevManModel(QObject *parent) : QAbstractTableModel(parent) {}

QStringList TDevManModel::ColumnCaptions()
{
    return {QStringLiteral("MAC address"), QStringLiteral("Vendor"), QStringLiteral("Last Seen"),
            QStringLiteral("Info")};
}

void TDevManModel::Fill(const TDeviceList &cache, QChar separator)
{
    beginResetModel();
    m_rows.clear();
    m_rows.reserve(cache.Count());
    const TDateTime now = Now();
    for (const TDeviceItem &item : cache) {
        Row row;
        row.Entry.HWAddr = item.HWAddr;
        row.Known = item.Known;
        row.LastSeen = item.LastSeen;
        row.Texts = {FormatHWAddr(item.HWAddr, separator), VendorOf(item.HWAddr),
                     FormatLastSeen(item.LastSeen, now), item.Comment};
        m_rows.append(std::move(row));
    }
    endResetModel();
}

void TDevManModel::RecomposeTexts()
{
    const TDateTime now = Now();
    for (Row &row : m_rows)
        row.Texts[ColLastSeen] = FormatLastSeen(row.LastSeen, now);
    if (!m_rows.isEmpty())
        Q_EMIT dataChanged(index(0, ColLastSeen), index(int(m_rows.size()) - 1, ColLastSeen),
                           {Qt::DisplayRole});
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
}

int TDevManModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int TDevManModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TDevManModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &row = m_rows[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        return row.Texts[index.column()];
    case ImageIndexRole:
        return row.Known ? ImageKnown : ImageUnknown;
    default:
        return {};
    }
}

QVariant TDevManModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return {};
    if (role == Qt::DisplayRole)
        return Translate(ColumnCaptions().at(section));
    if (role == Qt::InitialSortOrderRole)
        return int(Qt::AscendingOrder); // a click on another column sorts it ascending
    return {};
}

int TDevManModel::CompareRows(const Row &a, const Row &b, int column)
{
    switch (column) {
    case ColMACAddress:
    case ColVendor:
    case ColInfo:
        return compareAsUtf8(a.Texts[column], b.Texts[column]);
    case ColLastSeen:
        if (std::fabs(a.LastSeen - b.LastSeen) < OneMillisecond)
            return 0;
        return a.LastSeen < b.LastSeen ? -1 : 1;
    default:
        return 0;
    }
}

void TDevManModel::sort(int column, Qt::SortOrder order)
{
    m_sortColumn = column;
    m_sortOrder = order;
    if (column < 0 || column >= ColumnCount)
        return;
    QList<int> sortedRows(m_rows.size());
    std::iota(sortedRows.begin(), sortedRows.end(), 0);
    const bool descending = order == Qt::DescendingOrder;
    std::stable_sort(sortedRows.begin(), sortedRows.end(), [&](int x, int y) {
        const int result = CompareRows(m_rows[x], m_rows[y], column);
        return descending ? result > 0 : result < 0;
    });

    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    QList<int> newPosition(m_rows.size());
    QList<Row> sorted;
    sorted.reserve(m_rows.size());
    for (int i = 0; i < sortedRows.size(); ++i) {
        newPosition[sortedRows[i]] = i;
        sorted.append(std::move(m_rows[sortedRows[i]]));
    }
    m_rows = std::move(sorted);
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex &index : from)
        to.append(index.row() < newPosition.size() ? this->index(newPosition[index.row()], index.column())
                                                   : QModelIndex());
    changePersistentIndexList(from, to);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void TDevManModel::SetKnown(int row, bool known)
{
    m_rows[row].Known = known;
    const QModelIndex cell = index(row, 0);
    Q_EMIT dataChanged(cell, cell, {ImageIndexRole, Qt::DecorationRole});
}

void TDevManModel::SetComment(int row, const QString &comment)
{
    m_rows[row].Texts[ColInfo] = comment;
    const QModelIndex cell = index(row, ColInfo);
    Q_EMIT dataChanged(cell, cell, {Qt::DisplayRole});
}

void TDevManModel::RemoveRow(int row)
{
    beginRemoveRows({}, row, row);
    m_rows.removeAt(row);
    endRemoveRows();
}

QString TDevManModel::CopyText(const QList<int> &rows) const
{
    QString text;
    for (int row : rows) {
        const Row &r = m_rows[row];
        for (int column = 0; column < ColumnCount; ++column) {
            if (column > 0)
                text += QLatin1Char('\t');
            text += PlainTextField(r.Texts[column]);
        }
        text += QStringLiteral("\r\n");
    }
    return text;
}
