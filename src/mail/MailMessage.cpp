/*
 * Builds the alert e-mail as raw bytes and reads the recipient and server settings texts.
 * RecipientAddresses and SenderAddress both split the recipient text with TakeRecipientElement and
 * cut each element down to its address with RecipientAddress, so the sender is always the first
 * element's address. ComposeAlertMail writes the header lines, each ended by CR LF, and then the
 * UTF-8 body in base64.
 */
#include "mail/MailMessage.h"

namespace {

// Indexed with dayOfWeek() - 1 and month() - 1, because QDate counts both from 1 (Monday is 1).
const char *const DayNames[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
const char *const MonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Control characters here are the Unicode Cc category, which holds tab, CR and LF; a no-break
// space is not blank.
bool IsBlank(QChar c)
{
    return c == QLatin1Char(' ') || c.category() == QChar::Other_Control;
}

// A header value with every CR and LF turned into a blank: a header stays one line.
QString OneLine(QString text)
{
    for (QChar &c : text) {
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            c = QLatin1Char(' ');
    }
    return text;
}

// "To: " and the recipient text, folded (RFC 5322) before an element that would carry a
// line past 78 characters, so that a long list stays under the 998-byte line limit.  A text
// that fits stays as it is.
QString ToHeader(const QString &recipients)
{
    const QString text = OneLine(recipients);
    QString header = QStringLiteral("To: ");
    qsizetype lineLength = header.size();
    bool quoted = false;
    qsizetype start = 0;
    // The loop runs one step past the end so that the last element, which has no comma, is flushed
    // too. The quote toggle keeps a comma inside "Doe, J" from ending an element.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size()) {
            if (text.at(i) == QLatin1Char('"'))
                quoted = !quoted;
            if (text.at(i) != QLatin1Char(',') || quoted)
                continue;
        }
        // One element with the comma that ends it.
        const qsizetype end = i < text.size() ? i + 1 : i;
        QString piece = text.mid(start, end - start);
        start = end;
        const qsizetype pieceLength = piece.toUtf8().size();
        // Lengths are counted in UTF-8 bytes. The lineLength > 4 test keeps the first element on
        // the "To: " line. Example: 70 bytes already on the line plus a 12-byte piece make 82 >
        // 78, so CR LF goes first and the piece gets a leading blank, which marks the new line as
        // a continuation.
        if (lineLength > 4 && lineLength + pieceLength > 78) {
            header += QStringLiteral("\r\n");
            if (piece.isEmpty() || piece.at(0) != QLatin1Char(' '))
                piece.prepend(QLatin1Char(' '));
            lineLength = 0;
        }
        header += piece;
        lineLength += piece.toUtf8().size();
    }
    return header;
}

QString TwoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace

QString TrimBlanks(const QString &text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && IsBlank(text.at(first)))
        ++first;
    while (last > first && IsBlank(text.at(last - 1)))
        --last;
    return text.mid(first, last - first);
}

QString TakeRecipientElement(QString &rest)
{
    bool quoted = false;
    qsizetype i = 0;
    for (; i < rest.size(); ++i) {
        const QChar c = rest.at(i);
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (c == QLatin1Char(',') && !quoted)
            break;
    }
    const QString element = rest.left(i);
    // A comma at the very end leaves rest empty, just as the end of the text does. An unmatched
    // quote makes the rest of the text one element.
    rest = i < rest.size() ? rest.mid(i + 1) : QString();
    return TrimBlanks(element);
}

QString RecipientAddress(const QString &element)
{
    // Example: `"Doe, J" <j@x>` gives "j@x", a bare "k@y" stays "k@y", and "<>" gives an empty
    // address.
    QString address = element;
    const qsizetype open = address.indexOf(QLatin1Char('<'));
    if (open >= 0)
        address = address.mid(open + 1);
    const qsizetype close = address.indexOf(QLatin1Char('>'));
    if (close >= 0)
        address.truncate(close);
    return TrimBlanks(address);
}

QStringList RecipientAddresses(const QString &recipients)
{
    QStringList addresses;
    QString rest = recipients;
    // The do-while reads one element even from empty text; that element is empty, so the list ends
    // empty. Example: "a@b, , c@d" gives a@b and c@d.
    do {
        const QString address = RecipientAddress(TakeRecipientElement(rest));
        if (!address.isEmpty())
            addresses.append(address);
        else if (addresses.isEmpty())
            break; // an empty first element ends the list
    } while (!rest.isEmpty());
    return addresses;
}

QString SenderAddress(const QString &recipients)
{
    QString rest = recipients;
    return RecipientAddress(TakeRecipientElement(rest));
}

MailServerTarget ParseMailServer(const QString &server)
{
    // Example: "mx:587" gives host "mx" and port "587", while "mx:" and "mx" both keep port "25".
    MailServerTarget target{server, QStringLiteral("25")};
    const qsizetype colon = server.indexOf(QLatin1Char(':'));
    if (colon >= 0) {
        target.host = server.left(colon);
        const QString port = TrimBlanks(server.mid(colon + 1));
        if (!port.isEmpty())
            target.port = port;
    }
    target.host = TrimBlanks(target.host);
    return target;
}

QString MailDateText(const QDateTime &moment)
{
    const QDate date = moment.date();
    const QTime time = moment.time();
    // offsetFromUtc is in seconds. The sign is written apart from the absolute value, so -5400 s
    // becomes -90 minutes and prints as "-0130". The last arg call fills %5 to %10 in order.
    const int offsetMinutes = moment.offsetFromUtc() / 60;
    const int absMinutes = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
    return QStringLiteral("%1, %2 %3 %4 %5:%6:%7 %8%9%10")
        .arg(QLatin1String(DayNames[date.dayOfWeek() - 1]))
        .arg(date.day())
        .arg(QLatin1String(MonthNames[date.month() - 1]))
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(TwoDigits(time.hour()), TwoDigits(time.minute()), TwoDigits(time.second()),
             offsetMinutes < 0 ? QStringLiteral("-") : QStringLiteral("+"), TwoDigits(absMinutes / 60),
             TwoDigits(absMinutes % 60));
}

QString MailSubjectLine(const QString &subject)
{
    // The base64 alphabet has no CR or LF, so no subject text can end the header line or start
    // another one.
    return QStringLiteral("Subject: =?utf-8?B?") + QString::fromLatin1(subject.toUtf8().toBase64()) +
           QStringLiteral("?=");
}

QByteArray ComposeAlertMail(const QStringList &lines, const QString &subject, const QString &recipients,
                            const QDateTime &moment)
{
    QByteArray body;
    for (const QString &line : lines)
        body += line.toUtf8() + "\r\n";

    const QStringList header = {
        QStringLiteral("From: ") + OneLine(SenderAddress(recipients)),
        ToHeader(recipients),
        QStringLiteral("Date: ") + MailDateText(moment),
        MailSubjectLine(subject),
        QStringLiteral("Content-Type: text/plain; charset=utf-8"),
        QStringLiteral("Content-Transfer-Encoding: base64"),
        QString(),
    };
    QByteArray message;
    for (const QString &line : header)
        message += line.toUtf8() + "\r\n";
    // The body's base64 text in lines of 76 characters (RFC 2045): a single line would pass
    // the 1000-byte line limit of mail servers with 16 devices or more and be refused.  A
    // body of up to 57 bytes is one line either way.
    const QByteArray encoded = body.toBase64();
    // Example: a 100-byte body gives 136 base64 characters, written as lines of 76 and 60. An
    // empty body writes nothing after the blank line.
    for (qsizetype i = 0; i < encoded.size(); i += 76)
        message += encoded.mid(i, 76) + "\r\n";
    return message;
}
