#include "DeviceModel.h"

#include "lang/LangClass.h"
#include "net/IPv4.h"

#include <algorithm>
#include <numeric>

TDeviceModel::TDeviceModel(QObject *parent) : QAbstractTableModel(parent) {}

QStringList TDeviceModel::ColumnCaptions()
{
    return {QStringLiteral("IP address"), QStringLiteral("MAC address"), QStringLiteral("RTT"),
            QStringLiteral("Name"),       QStringLiteral("Info"),        QStringLiteral("Vendor")};
}

int TDeviceModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int TDeviceModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TDeviceModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size() || index.column() >= ColumnCount)
        return {};
    const Row &row = m_rows[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        return row.Texts[index.column()];
    case ImageIndexRole:
        return row.ImageIndex;
    default:
        return {};
    }
}

QVariant TDeviceModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= ColumnCount)
        return {};
    return Translate(ColumnCaptions().at(section));
}

QString TDeviceModel::RTTText(std::optional<uint32_t> rtt)
{
    return rtt ? QString::number(*rtt) + QLatin1Char(' ') + Translate(QStringLiteral("ms"))
               : QStringLiteral("---");
}

void TDeviceModel::RecomposeTexts()
{
    for (Row &row : m_rows) {
        if (row.RTT)
            row.Texts[ColRTT] = RTTText(row.RTT);
    }
    if (!m_rows.isEmpty())
        Q_EMIT dataChanged(index(0, ColRTT), index(int(m_rows.size()) - 1, ColRTT), {Qt::DisplayRole});
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
}

void TDeviceModel::Clear()
{
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

int TDeviceModel::AppendRow(const Row &row)
{
    const int index = int(m_rows.size());
    beginInsertRows(QModelIndex(), index, index);
    m_rows.append(row);
    endInsertRows();
    return index;
}

void TDeviceModel::SetText(int row, int column, const QString &text)
{
    if (m_rows[row].Texts[column] == text)
        return;
    m_rows[row].Texts[column] = text;
    const QModelIndex cell = this->index(row, column);
    Q_EMIT dataChanged(cell, cell, {Qt::DisplayRole});
}

void TDeviceModel::SetImageIndex(int row, int image)
{
    if (m_rows[row].ImageIndex == image)
        return;
    m_rows[row].ImageIndex = image;
    const QModelIndex cell = this->index(row, 0);
    Q_EMIT dataChanged(cell, cell, {ImageIndexRole, Qt::DecorationRole});
}

void TDeviceModel::RewriteMACs(QChar separator)
{
    if (m_rows.isEmpty())
        return;
    for (Row &row : m_rows)
        row.Texts[ColMACAddress] = FormatHWAddr(row.Entry.HWAddr, separator);
    Q_EMIT dataChanged(index(0, ColMACAddress), index(int(m_rows.size()) - 1, ColMACAddress),
                       {Qt::DisplayRole});
}

int TDeviceModel::CompareRows(const Row &a, const Row &b, int column)
{
    if (column == ColIPAddress) {
        const uint32_t x = ParseIPv4(a.Texts[ColIPAddress]);
        const uint32_t y = ParseIPv4(b.Texts[ColIPAddress]);
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (column < 0 || column >= ColumnCount)
        return 0;
    // Byte by byte after folding a-z to upper case: the first difference, else the lengths.
    const QByteArray s = a.Texts[column].toUtf8();
    const QByteArray t = b.Texts[column].toUtf8();
    const qsizetype n = qMin(s.size(), t.size());
    for (qsizetype i = 0; i < n; ++i) {
        uchar c = uchar(s[i]);
        uchar d = uchar(t[i]);
        if (c >= 'a' && c <= 'z')
            c -= 32;
        if (d >= 'a' && d <= 'z')
            d -= 32;
        if (c != d)
            return int(c) - int(d);
    }
    return int(s.size() - t.size());
}

void TDeviceModel::sortRows()
{
    if (m_rows.size() < 2)
        return;
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    QList<int> order(m_rows.size());
    std::iota(order.begin(), order.end(), 0);
    const int column = m_sortColumn;
    const bool descending = m_sortOrder == Qt::DescendingOrder;
    std::stable_sort(order.begin(), order.end(), [&](int x, int y) {
        const int c = CompareRows(m_rows[x], m_rows[y], column);
        return descending ? c > 0 : c < 0;
    });
    QList<Row> sorted;
    sorted.reserve(m_rows.size());
    QList<int> newPosition(m_rows.size());
    for (int i = 0; i < order.size(); ++i) {
        sorted.append(m_rows[order[i]]);
        newPosition[order[i]] = i;
    }
    m_rows = std::move(sorted);
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex &old : before)
        after.append(index(newPosition[old.row()], old.column()));
    changePersistentIndexList(before, after);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void TDeviceModel::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= ColumnCount)
        return;
    m_sortColumn = column;
    m_sortOrder = order;
    if (m_sortingEnabled)
        sortRows();
}

void TDeviceModel::SetSortingEnabled(bool enabled)
{
    m_sortingEnabled = enabled;
    if (enabled)
        sortRows();
}
