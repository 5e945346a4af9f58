// The alert e-mail's text and the rules that read recipient and server settings, without a
// network.  Runs with TZ=America/St_Johns (a half-hour offset with daylight saving) so that
// the local offset in the Date line is checked in both seasons.
#include "mail/MailMessage.h"

#include <QLocale>
#include <QtTest>

// Qt Test runs these private slots in the order they are declared. Each name_data slot fills a
// table, and the slot of the same name is called once per row, reading it with QFETCH, so a
// failure names a single case.
class TestMailMessage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void recipientElements_data();
    void recipientElements();
    void recipientAddress_data();
    void recipientAddress();
    void recipientAddresses_data();
    void recipientAddresses();
    void mailServer_data();
    void mailServer();
    void dateText_data();
    void dateText();
    void dateTextLocalOffset_data();
    void dateTextLocalOffset();
    void subjectLine_data();
    void subjectLine();
    void composeAlertMail_data();
    void composeAlertMail();
    void longRecipientListFolded_data();
    void longRecipientListFolded();
};

namespace {

// Builds a moment with a fixed offset in seconds east of UTC, so the expected zone text does not
// depend on the machine's zone. For example, 19800 seconds is 5 h 30 min and must come out as
// +0530, and −34200 as −0930.
QDateTime AtOffset(QDate date, QTime time, int offsetSeconds)
{
    return QDateTime(date, time, Qt::OffsetFromUTC, offsetSeconds);
}

} // namespace

// QTest calls this once before the first test. With German as the default, a date text built from
// locale names would show German abbreviations and fail the English ones expected in dateText and
// composeAlertMail.
void TestMailMessage::initTestCase()
{
    // Day and month names must not follow the user's language.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
}

// The rows fix how TakeRecipientElement cuts a comma-separated text. Commas inside double quotes
// do not cut, and an unclosed quote keeps the rest as one element. Blanks and control characters
// at an element's ends go, and an empty element is kept except after a final comma.
void TestMailMessage::recipientElements_data()
{
    QTest::addColumn<QString>("recipients");
    QTest::addColumn<QStringList>("elements");
    QTest::newRow("one bare address") << "a@x.test" << QStringList{"a@x.test"};
    QTest::newRow("two, blanks trimmed") << " a@x.test ,  b@x.test " << QStringList{"a@x.test", "b@x.test"};
    QTest::newRow("comma inside quotes does not separate")
        << "\"Smith, John\" <j@x.test>, b@x.test" << QStringList{"\"Smith, John\" <j@x.test>", "b@x.test"};
    QTest::newRow("leading comma gives an empty first element") << ",a@x.test" << QStringList{"", "a@x.test"};
    QTest::newRow("trailing comma ends the list") << "a@x.test," << QStringList{"a@x.test"};
    QTest::newRow("empty middle element") << "a@x.test,,b@x.test" << QStringList{"a@x.test", "", "b@x.test"};
    QTest::newRow("empty text") << "" << QStringList{""};
    // The literal is split after \x01 because a hex escape swallows every hex digit that follows.
    // In one literal, the b would become part of that escape and be lost from the address.
    QTest::newRow("control characters trimmed") << "\t a@x.test\r\n,\x01"
                                                   "b@x.test\x7f"
                                                << QStringList{"a@x.test", "b@x.test"};
    QTest::newRow("unclosed quote runs to the end")
        << "\"a, b <c@x.test>, d@x.test" << QStringList{"\"a, b <c@x.test>, d@x.test"};
    // The second quoted part protects its comma too, so the first element ends only at the comma
    // after the closing bracket, leaving d as the second element.
    QTest::newRow("quotes reopen") << "\"a,\" \"b,\" <c@x.test>,d"
                                   << QStringList{"\"a,\" \"b,\" <c@x.test>", "d"};
}

// The do-while calls TakeRecipientElement at least once, so an empty text gives one empty element.
// Each call shortens rest in place: for ",a", the first call returns an empty element and leaves
// "a", and the second returns "a" and leaves nothing.
void TestMailMessage::recipientElements()
{
    QFETCH(QString, recipients);
    QFETCH(QStringList, elements);
    QStringList taken;
    QString rest = recipients;
    do {
        taken.append(TakeRecipientElement(rest));
    } while (!rest.isEmpty());
    QCOMPARE(taken, elements);
}

// When there is a '<', RecipientAddress takes the trimmed text after the first '<' up to the next
// '>' or the end, and ignores a '>' before it. Without a '<', it takes the text up to the first
// '>', or the whole element. Empty brackets or an empty element give empty text.
void TestMailMessage::recipientAddress_data()
{
    QTest::addColumn<QString>("element");
    QTest::addColumn<QString>("address");
    QTest::newRow("bare") << "a@x.test"
                          << "a@x.test";
    QTest::newRow("display name") << "Alert Desk <desk@x.test>"
                                  << "desk@x.test";
    QTest::newRow("quoted name with comma") << "\"Smith, John\" <j@x.test>"
                                            << "j@x.test";
    QTest::newRow("blanks inside brackets") << "Desk <  desk@x.test  >"
                                            << "desk@x.test";
    QTest::newRow("no closing bracket") << "Desk <desk@x.test"
                                        << "desk@x.test";
    QTest::newRow("closing bracket only") << "desk@x.test> trailing"
                                          << "desk@x.test";
    QTest::newRow("first brackets win") << "A <a@x.test> <b@x.test>"
                                        << "a@x.test";
    QTest::newRow("empty brackets") << "Nobody <>"
                                    << "";
    QTest::newRow("empty element") << ""
                                   << "";
    QTest::newRow("> before <") << "x>y <z@x.test>"
                                << "z@x.test";
}

void TestMailMessage::recipientAddress()
{
    QFETCH(QString, element);
    QFETCH(QString, address);
    QCOMPARE(RecipientAddress(element), address);
}

// RecipientAddresses takes each element's address, skips empty ones after the first and keeps
// duplicates. It returns nothing at all when the first element gives no address; SenderAddress is
// that first address, or empty text.
void TestMailMessage::recipientAddresses_data()
{
    QTest::addColumn<QString>("recipients");
    QTest::addColumn<QStringList>("addresses");
    QTest::addColumn<QString>("sender");
    QTest::newRow("two elements, quoted comma")
        << "\"Smith, John\" <j@x.test>, ops@x.test" << QStringList{"j@x.test", "ops@x.test"} << "j@x.test";
    QTest::newRow("leading comma: nothing") << ",ops@x.test" << QStringList{} << "";
    QTest::newRow("empty first address: nothing") << "Nobody <>, ops@x.test" << QStringList{} << "";
    QTest::newRow("empty text: nothing") << "" << QStringList{} << "";
    QTest::newRow("blanks only: nothing") << "   " << QStringList{} << "";
    QTest::newRow("empty middle elements skipped")
        << "a@x.test, , <>, b@x.test" << QStringList{"a@x.test", "b@x.test"} << "a@x.test";
    QTest::newRow("trailing comma") << "a@x.test," << QStringList{"a@x.test"} << "a@x.test";
    QTest::newRow("duplicates kept") << "a@x.test,a@x.test" << QStringList{"a@x.test", "a@x.test"}
                                     << "a@x.test";
}

void TestMailMessage::recipientAddresses()
{
    QFETCH(QString, recipients);
    QFETCH(QStringList, addresses);
    QFETCH(QString, sender);
    QCOMPARE(RecipientAddresses(recipients), addresses);
    QCOMPARE(SenderAddress(recipients), sender);
}

// ParseMailServer cuts at the first colon only and trims host and port. An empty or blank port
// becomes "25", while "b:c" stays as the port text, so the port is not checked as a number here.
void TestMailMessage::mailServer_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("port");
    QTest::newRow("host only: port 25") << "smtp.x.test"
                                        << "smtp.x.test"
                                        << "25";
    QTest::newRow("host and port") << "smtp.x.test:465"
                                   << "smtp.x.test"
                                   << "465";
    QTest::newRow("trailing colon: port 25") << "smtp.x.test:"
                                             << "smtp.x.test"
                                             << "25";
    QTest::newRow("blanks after colon: port 25") << "smtp.x.test:  "
                                                 << "smtp.x.test"
                                                 << "25";
    QTest::newRow("blanks around host and port") << "  smtp.x.test  :  587 "
                                                 << "smtp.x.test"
                                                 << "587";
    QTest::newRow("blanks around host only") << "\tsmtp.x.test "
                                             << "smtp.x.test"
                                             << "25";
    QTest::newRow("split at the first colon") << "a:b:c"
                                              << "a"
                                              << "b:c";
    // Empty text and ":2525" still parse, with an empty host; the sender's own tests expect
    // SendAlertMail to turn both down before connecting.
    QTest::newRow("empty") << ""
                           << ""
                           << "25";
    QTest::newRow("port only") << ":2525"
                               << ""
                               << "2525";
}

void TestMailMessage::mailServer()
{
    QFETCH(QString, server);
    QFETCH(QString, host);
    QFETCH(QString, port);
    const MailServerTarget target = ParseMailServer(server);
    QCOMPARE(target.host, host);
    QCOMPARE(target.port, port);
}

// Each row writes the offset as a sign, hours and minutes: 50400 seconds is 14 h, giving +1400;
// 45900 is 12 h 45 min, giving +1245; and −12600 is −3 h 30 min, giving −0330.
void TestMailMessage::dateText_data()
{
    QTest::addColumn<QDateTime>("moment");
    QTest::addColumn<QString>("text");
    // The first of every month of 2025 falls on each weekday at least once.
    const struct
    {
        int month;
        int offsetSeconds;
        const char *text;
    } firsts[] = {
        {1, 0, "Wed, 1 Jan 2025 00:00:00 +0000"},       {2, 3600, "Sat, 1 Feb 2025 00:00:00 +0100"},
        {3, -18000, "Sat, 1 Mar 2025 00:00:00 -0500"},  {4, 7200, "Tue, 1 Apr 2025 00:00:00 +0200"},
        {5, 19800, "Thu, 1 May 2025 00:00:00 +0530"},   {6, -34200, "Sun, 1 Jun 2025 00:00:00 -0930"},
        {7, 20700, "Tue, 1 Jul 2025 00:00:00 +0545"},   {8, 50400, "Fri, 1 Aug 2025 00:00:00 +1400"},
        {9, -43200, "Mon, 1 Sep 2025 00:00:00 -1200"},  {10, 36000, "Wed, 1 Oct 2025 00:00:00 +1000"},
        {11, -12600, "Sat, 1 Nov 2025 00:00:00 -0330"}, {12, 45900, "Mon, 1 Dec 2025 00:00:00 +1245"},
    };
    for (const auto &row : firsts) {
        // The expected text doubles as the row name. Passing it through "%s" keeps addRow from
        // reading it as a format string.
        QTest::addRow("%s", row.text) << AtOffset(QDate(2025, row.month, 1), QTime(0, 0), row.offsetSeconds)
                                      << QString::fromLatin1(row.text);
    }
    // These rows fix the field widths. The day has no leading zero, while hours, minutes and
    // seconds always have two digits. Milliseconds are cut off, not rounded (…03.999 stays …03),
    // and a UTC moment is written +0000.
    QTest::newRow("two-digit day, time padded")
        << AtOffset(QDate(2024, 2, 29), QTime(7, 5, 9), 3600) << "Thu, 29 Feb 2024 07:05:09 +0100";
    QTest::newRow("end of day") << AtOffset(QDate(2023, 12, 31), QTime(23, 59, 59), 0)
                                << "Sun, 31 Dec 2023 23:59:59 +0000";
    QTest::newRow("milliseconds dropped")
        << AtOffset(QDate(2025, 6, 7), QTime(9, 5, 3, 999), 7200) << "Sat, 7 Jun 2025 09:05:03 +0200";
    QTest::newRow("UTC") << QDateTime(QDate(2025, 6, 7), QTime(12, 0), Qt::UTC)
                         << "Sat, 7 Jun 2025 12:00:00 +0000";
}

void TestMailMessage::dateText()
{
    QFETCH(QDateTime, moment);
    QFETCH(QString, text);
    QCOMPARE(MailDateText(moment), text);
}

void TestMailMessage::dateTextLocalOffset_data()
{
    QTest::addColumn<QDateTime>("moment");
    QTest::addColumn<QString>("text");
    // The same wall-clock time, half a year apart, must show offsets one hour apart under the
    // test's zone: −0330 in standard time and −0230 with daylight saving.
    QTest::newRow("standard time") << QDateTime(QDate(2025, 1, 15), QTime(12, 30), Qt::LocalTime)
                                   << "Wed, 15 Jan 2025 12:30:00 -0330";
    QTest::newRow("daylight saving time")
        << QDateTime(QDate(2025, 7, 15), QTime(12, 30), Qt::LocalTime) << "Tue, 15 Jul 2025 12:30:00 -0230";
}

void TestMailMessage::dateTextLocalOffset()
{
    // In any other zone the expected offsets are wrong, so the rows are skipped rather than
    // failed; QSKIP returns before QFETCH runs.
    if (qgetenv("TZ") != "America/St_Johns")
        QSKIP("needs TZ=America/St_Johns (set by ctest)");
    QFETCH(QDateTime, moment);
    QFETCH(QString, text);
    QCOMPARE(MailDateText(moment), text);
}

// MailSubjectLine always writes one base64 encoded word marked utf-8, even for plain ASCII, and
// never folds it: 200 bytes give 268 base64 characters on a single line.
void TestMailMessage::subjectLine_data()
{
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("line");
    QTest::newRow("product name") << "Kestrone"
                                  << "Subject: =?utf-8?B?S2VzdHJvbmU=?=";
    QTest::newRow("UTF-8") << QString::fromUtf8("Unbekanntes Gerät gefunden")
                           << "Subject: =?utf-8?B?VW5iZWthbm50ZXMgR2Vyw6R0IGdlZnVuZGVu?=";
    QTest::newRow("empty") << ""
                           << "Subject: =?utf-8?B?"
                              "?=";
    QTest::newRow("long, never folded")
        << QString(200, QLatin1Char('x'))
        << "Subject: =?utf-8?B?" + QString::fromLatin1(QByteArray(200, 'x').toBase64()) + "?=";
}

void TestMailMessage::subjectLine()
{
    QFETCH(QString, subject);
    QFETCH(QString, line);
    QCOMPARE(MailSubjectLine(subject), line);
}

// From holds the first address and To the recipient text, followed by the Date, Subject and two
// content headers and an empty line. The body is the lines, each ended by CR LF, base64-encoded
// and wrapped at 76 characters; no lines means no body line at all.
void TestMailMessage::composeAlertMail_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("recipients");
    QTest::addColumn<QByteArray>("message");
    const QByteArray tail = "Date: Sat, 7 Jun 2025 09:05:03 +0200\r\n"
                            "Subject: =?utf-8?B?S2VzdHJvbmU=?=\r\n"
                            "Content-Type: text/plain; charset=utf-8\r\n"
                            "Content-Transfer-Encoding: base64\r\n"
                            "\r\n";
    QTest::newRow("lines each followed by CR LF, one base64 line")
        << QStringList{"Unknown device", QString::fromUtf8("Gerät")} << "ops@x.test"
        << "From: ops@x.test\r\nTo: ops@x.test\r\n" + tail +
               QByteArray("Unknown device\r\nGer\xc3\xa4t\r\n").toBase64() + "\r\n";
    // 60 body bytes give 80 base64 characters: 76 on the first line, the rest on the second.
    const QByteArray sixty = QByteArray(58, 'a') + "\r\n";
    // The 58 letters plus the CR LF added after each line make the 60 body bytes.
    QTest::newRow("base64 in lines of 76 characters")
        << QStringList{QString(58, QLatin1Char('a'))} << "ops@x.test"
        << "From: ops@x.test\r\nTo: ops@x.test\r\n" + tail + sixty.toBase64().left(76) + "\r\n" +
               sixty.toBase64().mid(76) + "\r\n";
    QTest::newRow("no lines: no body line") << QStringList{} << "ops@x.test"
                                            << "From: ops@x.test\r\nTo: ops@x.test\r\n" + tail;
    QTest::newRow("one empty line") << QStringList{""} << "ops@x.test"
                                    << "From: ops@x.test\r\nTo: ops@x.test\r\n" + tail + "DQo=\r\n";
    QTest::newRow("To repeats the recipient text")
        << QStringList{} << "\"Smith, John\" <j@x.test>,  ops@x.test"
        << "From: j@x.test\r\nTo: \"Smith, John\" <j@x.test>,  ops@x.test\r\n" + tail;
    // Each CR and each LF becomes one blank, so a CR LF gives two. The Bcc text therefore stays
    // inside the To line instead of starting a header of its own.
    QTest::newRow("line breaks in the recipient text become blanks")
        << QStringList{} << "ops@x.test,\r\n\"x\nBcc: spy@x.test\" <b@x.test>"
        << "From: ops@x.test\r\nTo: ops@x.test,  \"x Bcc: spy@x.test\" <b@x.test>\r\n" + tail;
    // From takes the first address with the same replacement, because the CR LF sits inside the
    // brackets. ComposeAlertMail still builds this text; the sender's own tests expect such a
    // recipient to send nothing.
    QTest::newRow("line breaks in the first address become blanks")
        << QStringList{} << "<ops@x.test\r\nBcc: spy@x.test>"
        << "From: ops@x.test  Bcc: spy@x.test\r\nTo: <ops@x.test  Bcc: spy@x.test>\r\n" + tail;
}

void TestMailMessage::composeAlertMail()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, recipients);
    QFETCH(QByteArray, message);
    const QDateTime moment = AtOffset(QDate(2025, 6, 7), QTime(9, 5, 3), 7200);
    // The moment's 7200-second offset is why the shared tail's Date line ends in +0200.
    QCOMPARE(ComposeAlertMail(lines, QStringLiteral("Kestrone"), recipients, moment), message);
}

void TestMailMessage::longRecipientListFolded_data()
{
    QTest::addColumn<QString>("separator");
    QTest::newRow("comma and blank") << ", ";
    QTest::newRow("comma only") << ",";
}

// Each element has 39 characters, so the 40 joined make 1638 characters with ", " and 1599 with
// ",".
void TestMailMessage::longRecipientListFolded()
{
    // 40 recipients pass the 998-byte line limit of RFC 5322 unfolded; folded, every header line
    // stays within 78 characters and the header reads back as the same list.
    QFETCH(QString, separator);
    QStringList list;
    for (int i = 1; i <= 40; ++i)
        list.append(
            QStringLiteral("\"Operator %1\" <operator%1@example.test>").arg(i, 2, 10, QLatin1Char('0')));
    const QString recipients = list.join(separator);
    const QByteArray message = ComposeAlertMail({QStringLiteral("x")}, QStringLiteral("s"), recipients,
                                                QDateTime::currentDateTime());
    // head stops before the CR LF CR LF, so its last line carries no CR.
    const QByteArray head = message.left(message.indexOf("\r\n\r\n"));
    for (const QByteArray &line : head.split('\n'))
        QVERIFY2(line.size() <= 79, line.constData()); // 78 and the CR
    // The search includes the CR LF before "To: " so it matches only at the start of a header
    // line; the 6 skips those two bytes and "To: ".
    const qsizetype start = head.indexOf("\r\nTo: ") + 6;
    qsizetype end = start;
    // A CR LF followed by a blank starts a folded continuation, so the loop steps over it. It
    // stops at the first CR LF without one, which ends To, or at −1 when To is the last header,
    // and then mid takes the rest.
    while ((end = head.indexOf("\r\n", end)) >= 0 && end + 2 < head.size() && head[end + 2] == ' ')
        end += 2;
    QString to = QString::fromUtf8(head.mid(start, end < 0 ? -1 : end - start));
    // Removing only the CR LF keeps the blank that opens each continuation, as unfolding requires.
    to.remove(QStringLiteral("\r\n")); // unfolding
    QCOMPARE(RecipientAddresses(to), RecipientAddresses(recipients));
    QCOMPARE(RecipientAddresses(to).size(), 40);
    // The exact text is compared only for ", "; with "," alone, the test checks only that the same
    // 40 addresses come back in the same order.
    if (separator == QStringLiteral(", "))
        QCOMPARE(to, recipients);
}

// Builds main with a QCoreApplication and no GUI, then runs the test slots.
QTEST_GUILESS_MAIN(TestMailMessage)
#include "tst_mailmessage.moc"
