/*
 * Formats history events as lines for an alert: Gone, Back and MacChanged events each give one
 * line, and EventAlertNoticeText shortens such lines for the notice. deviceText builds the device
 * part of Gone and Back lines from the event and the remembered comment.
 */
#include "EventAlert.h"

#include "lang/LangClass.h"
#include "net/IPv4.h"
#include "types/PlainText.h"

namespace {

QString deviceText(const THistoryEvent &e, const TDeviceList &cache, QChar macDelimiter)
{
    QString text = FormatIPv4(e.Address) + QLatin1Char(' ') + FormatHWAddr(e.HWAddr, macDelimiter);
    const TDeviceItem *item = cache.Find(e.HWAddr);
    // The remembered comment wins over the event's name; with neither, the parentheses are left
    // out.
    const QString label = item && !item->Comment.isEmpty() ? item->Comment : e.Name;
    if (!label.isEmpty())
        text += QStringLiteral(" (") + PlainTextField(label) + QLatin1Char(')');
    return text;
}

} // namespace

QString EventAlertTitle(qsizetype count)
{
    return FormatText(Translate(QStringLiteral("%s reports %d network events")),
                      {QStringLiteral("Kestrone"), QString::number(count)});
}

QStringList EventAlertLines(const QList<THistoryEvent> &events, const TDeviceList &cache, QChar macDelimiter)
{
    QStringList lines;
    for (const THistoryEvent &e : events) {
        // New and Adopted events give no line, so the result may be shorter than the events, or
        // empty.
        switch (e.Kind) {
        case THistoryEventKind::Gone:
            lines << FormatText(Translate(QStringLiteral("Offline: %s")),
                                {deviceText(e, cache, macDelimiter)});
            break;
        case THistoryEventKind::Back:
            lines << FormatText(Translate(QStringLiteral("Back online: %s")),
                                {deviceText(e, cache, macDelimiter)});
            break;
        case THistoryEventKind::MacChanged:
            // The gateway flag only chooses the wording; both texts take the address, the new MAC
            // and the previous MAC in that order.
            lines << FormatText(Translate(e.Gateway
                                              ? QStringLiteral("The gateway %s now answers with MAC %s "
                                                               "(before: %s)")
                                              : QStringLiteral("%s now answers with MAC %s (before: %s)")),
                                {FormatIPv4(e.Address), FormatHWAddr(e.HWAddr, macDelimiter),
                                 FormatHWAddr(e.PreviousHWAddr, macDelimiter)});
            break;
        case THistoryEventKind::New:
            break; // the unknown-device alert speaks of new devices
        case THistoryEventKind::Adopted:
            break; // the user's own doing
        }
    }
    return lines;
}

QString EventAlertNoticeText(const QStringList &lines)
{
    // mid copes with fewer than four lines; five or more lines give the first four and "...".
    QStringList shown = lines.mid(0, 4);
    if (lines.size() > 4)
        shown << QStringLiteral("...");
    return shown.join(QLatin1Char('\n'));
}
