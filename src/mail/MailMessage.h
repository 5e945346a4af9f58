#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

// The alert e-mail's text and the rules that read the recipient and server settings.

// Removes blanks and control characters (tabs and line breaks among them) from both ends.
QString TrimBlanks(const QString &text);

// Takes the next element off a recipient list: the characters up to the next comma that is
// not inside double quotes (the quotes stay part of the element).  The element and its comma
// are removed from `rest`; `rest` is left empty at the end of the list, or when nothing
// follows the comma.  Returns the element trimmed.
QString TakeRecipientElement(QString &rest);

// The address of one recipient element: the text after its first "<" (all of it without
// one), cut before the first ">" that follows (all of it without one), trimmed.
QString RecipientAddress(const QString &element);

// The addresses a message goes to, in order.  Elements without an address are skipped,
// except that an empty first element ends the list at once: the result is then empty and
// nothing may be sent.
QStringList RecipientAddresses(const QString &recipients);

// The sender of an alert: the address of the first recipient element.
QString SenderAddress(const QString &recipients);

// Target host and port of a mail server text "host" or "host:port": the host is the text
// before the first colon, the port the text after it; both trimmed.  The port is "25" when
// there is no colon or nothing but blanks after it.
struct MailServerTarget
{
    QString host;
    QString port;
};
MailServerTarget ParseMailServer(const QString &server);

// The moment as an RFC 5322 date-time with English names and the moment's own offset from
// UTC: "Sat, 7 Jun 2025 09:05:03 +0200".
QString MailDateText(const QDateTime &moment);

// "Subject: " and the subject as one B-encoded UTF-8 word, never folded.
QString MailSubjectLine(const QString &subject);

// The whole alert message, CR LF after every line: From, To, Date, Subject, the two content
// headers, an empty line and the body (the lines, each followed by CR LF) in base64, in
// lines of 76 characters; no body line when there are no lines.  Carriage returns and line feeds in the
// recipient text become blanks in the To line so that they cannot start header lines of
// their own.
QByteArray ComposeAlertMail(const QStringList &lines, const QString &subject, const QString &recipients,
                            const QDateTime &moment);
