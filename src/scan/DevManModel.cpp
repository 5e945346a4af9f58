/*
 * Presents the device cache as the device manager's rows: Fill copies each cache record with its
 * vendor, its first-seen time from the history and its name, and Text writes the cells when they
 * are shown. The watch column is a check box served through data, setData and flags, and setData
 * reports a real change through watchChanged. CompareRows orders text columns by UTF-8 byte order,
 * times with a one-millisecond tolerance, and the state sort by ball rank, then MAC. The Set
 * methods change one row and notify only the cells or the ball that depend on it.
 */
#include "DevManModel.h"

#include "net/VendorTable.h"
#include "scan/LastSeen.h"
#include "types/PlainText.h"

#include <algorithm>
#include <cmath>

namespace {

// UTF-16 code units ordered as their code points are: surrogates (which stand for code points
// above U+FFFF) after U+E000..U+FFFF.  Code point order is the byte order of UTF-8.
inline char16_t codePointOrder(char16_t unit)
{
    // Example: U+FFFD maps to 0xF7FD while the high surrogate 0xD83D maps to 0xF83D, so a code
    // point above U+FFFF sorts after U+FFFD, as its UTF-8 lead byte 0xF0 does after 0xEF.
    if (unit >= 0xE000)
        return char16_t(unit - 0x800);
    if (unit >= 0xD800)
        return char16_t(unit + 0x2000);
    return unit;
}

// Up to the first differing unit the strings are equal, so that unit alone decides; with no
// difference, the shorter string, a prefix of the other, comes first.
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

// One millisecond in the day units TDateTime counts in; two times closer than this compare equal.
constexpr double OneMillisecond = 1.0 / MSecsPerDay;

} // namespace

TDevManModel::TDevManModel(QObject *parent)
    : TListModelOf<TDevManRow>(ColumnCaptions(), ColMACAddress, parent)
{}

QStringList TDevManModel::ColumnCaptions()
{
    return {QStringLiteral("MAC address"), QStringLiteral("Vendor"),     QStringLiteral("Last Seen"),
            QStringLiteral("Info"),        QStringLiteral("First Seen"), QStringLiteral("Watch"),
            QStringLiteral("Name")};
}

QString TDevManModel::UnknownLastSeenText()
{
    return QStringLiteral("\u2014");
}

void TDevManModel::Fill(const TDeviceList &cache, QChar separator, const QHash<THWAddr, TDateTime> &firstSeen,
                        const QHash<THWAddr, QString> &names)
{
    // The separator is set before the reset so the new rows are first shown with it.
    SetMACDelimiter(separator);
    QList<Row> rows;
    rows.reserve(cache.Count());
    for (const TDeviceItem &item : cache) {
        Row row;
        row.Entry.HWAddr = item.HWAddr;
        row.Vendor = VendorOf(item.HWAddr);
        row.LastSeen = item.SeenAt();
        row.Comment = item.Comment;
        row.Known = item.Known;
        row.Watch = item.Watch;
        // FirstSeen stays empty when the history has no record for the MAC; a missing name gives
        // an empty string.
        if (const auto first = firstSeen.constFind(item.HWAddr); first != firstSeen.cend())
            row.FirstSeen = *first;
        row.Name = names.value(item.HWAddr);
        rows.append(std::move(row));
    }
    ResetRows(std::move(rows));
}

QString TDevManModel::Text(int row, int column) const
{
    const Row &r = m_rows[row];
    switch (column) {
    case ColMACAddress:
        return FormatHWAddr(r.Entry.HWAddr, MACDelimiter());
    case ColVendor:
        return VendorText(r.Entry.HWAddr, r.Vendor);
    case ColLastSeen:
        return r.LastSeen ? FormatLastSeen(*r.LastSeen) : UnknownLastSeenText();
    case ColInfo:
        return VisibleText(r.Comment);
    case ColFirstSeen:
        return r.FirstSeen ? m_dateFormat.ShownDate(DateTimeToQt(*r.FirstSeen).date())
                           : UnknownLastSeenText();
    case ColName:
        return r.Name;
    default:
        return {}; // the watch column shows its check box only
    }
}

QVariant TDevManModel::data(const QModelIndex &index, int role) const
{
    if (role == Qt::CheckStateRole && index.isValid() && index.column() == ColWatch && index.row() < Count())
        return m_rows[index.row()].Watch ? Qt::Checked : Qt::Unchecked;
    return TListModelOf<TDevManRow>::data(index, role);
}

bool TDevManModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::CheckStateRole || !index.isValid() || index.column() != ColWatch ||
        index.row() >= Count())
        return false;
    // Only Checked counts as watched; a partially checked value clears the mark.
    const bool watch = value.toInt() == Qt::Checked;
    // Returns true without the signal when the box already matches, so the window only writes the
    // cache on a real change.
    if (watch != m_rows[index.row()].Watch) {
        SetWatch(index.row(), watch);
        Q_EMIT watchChanged(index.row(), watch);
    }
    return true;
}

Qt::ItemFlags TDevManModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags result = TListModelOf<TDevManRow>::flags(index);
    if (index.isValid() && index.column() == ColWatch)
        result |= Qt::ItemIsUserCheckable;
    return result;
}

namespace {

int compareTimes(const std::optional<TDateTime> &a, const std::optional<TDateTime> &b)
{
    // An absent time sorts after a present one: a missing and b present gives 1 - 0 = 1; both
    // absent give 0.
    if (!a || !b)
        return int(bool(b)) - int(bool(a));
    if (std::fabs(*a - *b) < OneMillisecond)
        return 0;
    return *a < *b ? -1 : 1;
}

} // namespace

int TDevManModel::CompareRows(const Row &a, const Row &b, int column)
{
    switch (column) {
    case ColMACAddress:
        return CompareHWAddr(a.Entry.HWAddr, b.Entry.HWAddr);
    case SortByState:
        // Rows with the same ball state and watch mark fall back to MAC order.
        if (const int byState = StateRank(imageOfRow(a), a.Watch) - StateRank(imageOfRow(b), b.Watch))
            return byState;
        return CompareHWAddr(a.Entry.HWAddr, b.Entry.HWAddr);
    case ColVendor:
        return compareAsUtf8(VendorText(a.Entry.HWAddr, a.Vendor), VendorText(b.Entry.HWAddr, b.Vendor));
    case ColInfo:
        return compareAsUtf8(VisibleText(a.Comment), VisibleText(b.Comment));
    case ColLastSeen:
        return compareTimes(a.LastSeen, b.LastSeen);
    case ColFirstSeen:
        return compareTimes(a.FirstSeen, b.FirstSeen);
    case ColWatch:
        // A watched row sorts first: a watched and b not gives 0 - 1 = -1.
        return int(b.Watch) - int(a.Watch);
    case ColName:
        return compareAsUtf8(a.Name, b.Name);
    default:
        return 0;
    }
}

int TDevManModel::compareRows(int x, int y, int column) const
{
    return CompareRows(m_rows[x], m_rows[y], column);
}

bool TDevManModel::lacksValue(int row, int column) const
{
    // Only the two time columns can lack a value, when their optional time is empty.
    return (column == ColLastSeen && !m_rows[row].LastSeen) ||
           (column == ColFirstSeen && !m_rows[row].FirstSeen);
}

void TDevManModel::SetKnown(int row, bool known)
{
    m_rows[row].Known = known;
    // Only the ball depends on Known, so no cell is refreshed.
    imageChanged(row);
}

void TDevManModel::SetWatch(int row, bool watch)
{
    m_rows[row].Watch = watch;
    // Notifies even when the mark is unchanged; setData calls here only when the mark differs.
    cellsChanged(row, ColWatch, ColWatch, {Qt::CheckStateRole});
    imageChanged(row); // the ball's tool tip
}

void TDevManModel::SetComment(int row, const QString &comment)
{
    m_rows[row].Comment = comment;
    cellsChanged(row, ColInfo, ColInfo, {Qt::DisplayRole});
}

QString TDevManModel::CopyText(const QList<int> &rows) const
{
    QString text;
    for (int row : rows) {
        // The four columns the clipboard has always had, whatever was added after them.
        QStringList fields = RowTexts(row).mid(0, ColInfo + 1);
        for (QString &field : fields)
            field = PlainTextField(field);
        text += fields.join(QLatin1Char('\t')) + QStringLiteral("\r\n");
    }
    return text;
}
