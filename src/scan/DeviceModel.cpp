/*
 * Keeps the main list's rows and writes their cells on demand. The Set methods change one row and
 * notify only when a value actually changes: the ball for the image and the watch mark, the cell
 * for info and name. CompareRows picks a comparison per column: numeric for addresses, natural for
 * names, and case-folded bytes for the rest, with the round trip compared by its digits.
 */
#include "DeviceModel.h"

#include "lang/LangClass.h"
#include "net/IPv4.h"
#include "types/PlainText.h"

namespace {

// Byte by byte after folding a-z to upper case: the first difference, else the lengths.
int compareFoldingCase(const QByteArray &s, const QByteArray &t)
{
    const qsizetype n = qMin(s.size(), t.size());
    for (qsizetype i = 0; i < n; ++i) {
        uchar c = uchar(s[i]);
        uchar d = uchar(t[i]);
        if (c >= 'a' && c <= 'z')
            c -= 32;
        if (d >= 'a' && d <= 'z')
            d -= 32;
        // Returns the byte difference, not just its sign; bytes above 127 compare unsigned and are
        // not folded.
        if (c != d)
            return int(c) - int(d);
    }
    return int(s.size() - t.size());
}

// The RTT texts' order without writing them: "---" before any number ('-' sorts before the
// digits), numbers by their digits, a shorter one first where one is the start of the other
// (the blank before the unit sorts before the digits).
int compareRTT(std::optional<uint32_t> a, std::optional<uint32_t> b)
{
    // A missing RTT, written "---", sorts first: a missing and b present gives 0 - 1 = -1.
    if (!a || !b)
        return int(bool(a)) - int(bool(b));
    // Example: 100 and 25 compare '1' with '2', so 100 comes first, as "100 ms" does before "25
    // ms".
    return compareFoldingCase(QByteArray::number(*a), QByteArray::number(*b));
}

} // namespace

TDeviceModel::TDeviceModel(QObject *parent)
    : TListModelOf<TDeviceRow>(ColumnCaptions(), ColMACAddress, parent)
{}

QStringList TDeviceModel::ColumnCaptions()
{
    return {QStringLiteral("IP address"), QStringLiteral("MAC address"), QStringLiteral("RTT"),
            QStringLiteral("Name"),       QStringLiteral("Info"),        QStringLiteral("Vendor")};
}

QString TDeviceModel::RTTText(std::optional<uint32_t> rtt)
{
    return rtt ? QString::number(*rtt) + QLatin1Char(' ') + Translate(QStringLiteral("ms"))
               : QStringLiteral("---");
}

QString TDeviceModel::Text(int row, int column) const
{
    const Row &r = m_rows[row];
    switch (column) {
    case ColIPAddress:
        return FormatIPv4(r.IPAddr);
    case ColMACAddress:
        return FormatHWAddr(r.Entry.HWAddr, MACDelimiter());
    case ColRTT:
        // A remembered row's RTT cell is blank rather than "---".
        return r.Remembered ? QString() : RTTText(r.RTT);
    case ColName:
        return VisibleText(r.Name);
    case ColInfo:
        return VisibleText(r.Info);
    case ColVendor:
        return VendorText(r.Entry.HWAddr, r.Vendor);
    default:
        return {};
    }
}

void TDeviceModel::SetImageIndex(int row, int image)
{
    // Skipping an unchanged value keeps the view from repainting the ball for nothing.
    if (m_rows[row].ImageIndex == image)
        return;
    m_rows[row].ImageIndex = image;
    imageChanged(row);
}

void TDeviceModel::SetWatch(int row, bool watch)
{
    if (m_rows[row].Watch == watch)
        return;
    m_rows[row].Watch = watch;
    // The watch mark is shown with the ball, so the image is refreshed rather than a cell.
    imageChanged(row);
}

QStringList TDeviceModel::rowNotes(int row) const
{
    if (m_rows[row].Remembered)
        return {Translate(QStringLiteral("Not seen since start"))};
    return {};
}

void TDeviceModel::SetInfo(int row, const QString &info)
{
    if (m_rows[row].Info == info)
        return;
    m_rows[row].Info = info;
    cellsChanged(row, ColInfo, ColInfo, {Qt::DisplayRole});
}

void TDeviceModel::SetNames(int row, const TDeviceNames &names)
{
    // Names is stored every time; only the Name cell's notification is skipped when the best name
    // stays the same.
    m_rows[row].Names = names;
    const QString name = names.Best();
    if (m_rows[row].Name == name)
        return;
    m_rows[row].Name = name;
    cellsChanged(row, ColName, ColName, {Qt::DisplayRole});
}

namespace {

// Host names in the order people number them: runs of digits as numbers (host-7-11 before
// host-7-100), the text between them without regard to letter case.
int compareNaturally(const QString &a, const QString &b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        const bool digitA = a.at(i).isDigit();
        const bool digitB = b.at(j).isDigit();
        qsizetype endA = i;
        qsizetype endB = j;
        // Each side takes its next run of digits or of non-digits; runs of different kinds compare
        // as case-folded text.
        while (endA < a.size() && a.at(endA).isDigit() == digitA)
            ++endA;
        while (endB < b.size() && b.at(endB).isDigit() == digitB)
            ++endB;
        QString partA = a.mid(i, endA - i);
        QString partB = b.mid(j, endB - j);
        int result = 0;
        if (digitA && digitB) {
            // Leading zeros are dropped, keeping one digit, so a longer run is a larger number:
            // "11" against "100" gives 2 - 3, a negative result, and "007" equals "7".
            while (partA.size() > 1 && partA.startsWith(QLatin1Char('0')))
                partA.remove(0, 1);
            while (partB.size() > 1 && partB.startsWith(QLatin1Char('0')))
                partB.remove(0, 1);
            result = partA.size() != partB.size() ? int(partA.size() - partB.size()) : partA.compare(partB);
        } else {
            result = compareFoldingCase(partA.toUtf8(), partB.toUtf8());
        }
        if (result != 0)
            return result;
        i = endA;
        j = endB;
    }
    // When one name ends first, the name with characters left sorts after; both used up give 0.
    return int(a.size() - i) - int(b.size() - j);
}

} // namespace

int TDeviceModel::CompareRows(const Row &a, const Row &b, int column)
{
    switch (column) {
    case ColIPAddress:
        return a.IPAddr < b.IPAddr ? -1 : (a.IPAddr > b.IPAddr ? 1 : 0);
    case SortByState:
        // Rows of one state fall back to address order.
        if (const int byState = StateRank(a.ImageIndex, a.Watch) - StateRank(b.ImageIndex, b.Watch))
            return byState;
        return CompareRows(a, b, ColIPAddress);
    case ColMACAddress:
        return CompareHWAddr(a.Entry.HWAddr, b.Entry.HWAddr);
    case ColRTT:
        return compareRTT(a.RTT, b.RTT);
    case ColName:
        return compareNaturally(VisibleText(a.Name), VisibleText(b.Name));
    case ColInfo:
        return compareFoldingCase(VisibleText(a.Info).toUtf8(), VisibleText(b.Info).toUtf8());
    case ColVendor:
        return compareFoldingCase(VendorText(a.Entry.HWAddr, a.Vendor).toUtf8(),
                                  VendorText(b.Entry.HWAddr, b.Vendor).toUtf8());
    default:
        return 0;
    }
}

int TDeviceModel::compareRows(int x, int y, int column) const
{
    return CompareRows(m_rows[x], m_rows[y], column);
}
