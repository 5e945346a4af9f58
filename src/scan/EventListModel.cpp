/*
 * Holds every event in m_all and shows only those of the chosen kind. SetEvents and SetKindFilter
 * both end in showFiltered, which resets the rows and sorts them again by the current column.
 * Cells are written when shown. The event text depends on the kind, the gateway flag and the
 * previous MAC, and the Event column also sorts by that text.
 */
#include "EventListModel.h"

#include "lang/LangClass.h"
#include "net/IPv4.h"
#include "types/PlainText.h"

namespace {

int compareCaseless(const QString &a, const QString &b)
{
    const int result = QString::compare(a, b, Qt::CaseInsensitive);
    // QString::compare may return any magnitude; it is reduced to -1, 0 or 1.
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

} // namespace

TEventListModel::TEventListModel(QObject *parent)
    : TListModelOf<TEventRow>(ColumnCaptions(), ColDevice, parent)
{
    // Starts newest first; showFiltered keeps whatever sort is current.
    sort(ColTime, Qt::DescendingOrder);
}

QStringList TEventListModel::ColumnCaptions()
{
    return {QStringLiteral("Time"), QStringLiteral("Event"), QStringLiteral("Device"),
            QStringLiteral("IP address"), QStringLiteral("Name")};
}

QStringList TEventListModel::KindTexts()
{
    // Indexed by int(TEventKind), so this order must follow the enumerators' order.
    return {QStringLiteral("New device"), QStringLiteral("Back online"), QStringLiteral("Gone offline"),
            QStringLiteral("MAC address changed"), QStringLiteral("Marks carried over")};
}

QStringList TEventListModel::FilterTexts()
{
    // Index 0 means no filter; kind k sits at index k + 1.
    QStringList texts{QStringLiteral("All events")};
    texts += KindTexts();
    return texts;
}

QString TEventListModel::EventText(const TEventRow &row, QChar macDelimiter)
{
    // Adopted without a previous MAC falls through to the plain kind text below.
    if (row.Kind == TEventKind::Adopted && row.PreviousHWAddr)
        return FormatText(Translate(QStringLiteral("Marks carried over from %s")),
                          {FormatHWAddr(*row.PreviousHWAddr, macDelimiter)});
    // A MAC change with neither the gateway flag nor a previous MAC also gets the plain kind text.
    if (row.Kind != TEventKind::MACChanged || (!row.Gateway && !row.PreviousHWAddr))
        return Translate(KindTexts()[int(row.Kind)]);
    if (!row.PreviousHWAddr)
        return Translate(QStringLiteral("The gateway's MAC address changed"));
    const QString previous = FormatHWAddr(*row.PreviousHWAddr, macDelimiter);
    return FormatText(Translate(row.Gateway ? QStringLiteral("The gateway's MAC address changed (was %s)")
                                            : QStringLiteral("MAC address changed (was %s)")),
                      {previous});
}

QString TEventListModel::TimeText(TDateTime time) const
{
    return m_timeFormat.Shown(time);
}

void TEventListModel::SetEvents(QList<TEventRow> events, QChar separator)
{
    SetMACDelimiter(separator);
    m_all = std::move(events);
    showFiltered();
}

void TEventListModel::SetKindFilter(std::optional<TEventKind> kind)
{
    // The same filter again returns before the rows are rebuilt.
    if (kind == m_filter)
        return;
    m_filter = kind;
    showFiltered();
}

void TEventListModel::showFiltered()
{
    QList<Row> rows;
    rows.reserve(m_all.size());
    for (const Row &row : std::as_const(m_all)) {
        // Rows are copied, so m_all stays whole for the next filter.
        if (!m_filter || row.Kind == *m_filter)
            rows.append(row);
    }
    ResetRows(std::move(rows));
    sortRows();
}

QString TEventListModel::Text(int row, int column) const
{
    const Row &r = m_rows[row];
    switch (column) {
    case ColTime:
        return TimeText(r.Time);
    case ColEvent:
        return EventText(r, MACDelimiter());
    case ColDevice: {
        QStringList parts{FormatHWAddr(r.Entry.HWAddr, MACDelimiter())};
        if (!r.Vendor.isEmpty())
            parts.append(r.Vendor);
        // One line, and a comment in a right-to-left script turns neither the MAC nor the vendor.
        if (const QString comment = PlainTextField(r.Comment).trimmed(); !comment.isEmpty())
            parts.append(IsolatedField(comment));
        // MAC, vendor and comment joined by " · "; an empty vendor or a blank comment is left out.
        return parts.join(QStringLiteral(" \u00b7 "));
    }
    case ColIPAddress:
        // Address 0 stands for none and shows blank.
        return r.IPAddr ? FormatIPv4(r.IPAddr) : QString();
    case ColName:
        return VisibleText(r.Name);
    default:
        return {};
    }
}

int TEventListModel::CompareRows(const Row &a, const Row &b, int column)
{
    switch (column) {
    case ColTime:
        return a.Time < b.Time ? -1 : (a.Time > b.Time ? 1 : 0);
    case ColEvent:
        // A null delimiter makes the order independent of the MAC form the user chose.
        return compareCaseless(EventText(a, QChar()), EventText(b, QChar()));
    case ColDevice:
        return CompareHWAddr(a.Entry.HWAddr, b.Entry.HWAddr);
    case ColIPAddress:
        return a.IPAddr < b.IPAddr ? -1 : (a.IPAddr > b.IPAddr ? 1 : 0);
    case ColName:
        return compareCaseless(VisibleText(a.Name), VisibleText(b.Name));
    default:
        return 0;
    }
}

int TEventListModel::compareRows(int x, int y, int column) const
{
    return CompareRows(m_rows[x], m_rows[y], column);
}

bool TEventListModel::lacksValue(int row, int column) const
{
    // An address of 0 or an empty name counts as a missing value for the sort.
    return (column == ColIPAddress && m_rows[row].IPAddr == 0) ||
           (column == ColName && m_rows[row].Name.isEmpty());
}
