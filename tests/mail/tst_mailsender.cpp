// SendAlertMail against real SMTP servers (tests/mail/smtp_server.py) on 127.0.0.1, with a
// certificate authority and server certificates made for the run.
#include "SmtpTestServer.h"
#include "TestCertificates.h"
#include "mail/MailMessage.h"
#include "mail/MailSender.h"
#include "types/DateTime.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <map>
#include <memory>

using namespace std::chrono_literals;

// Declares `server`, the test server for these options: started on first use and kept for
// the rows and tests that follow, with the events of earlier uses dropped.
#define USE_SERVER(server, options)                                                                          \
    SmtpTestServer *const server##Ptr_ = serverFor(options);                                                 \
    QVERIFY2(server##Ptr_, qPrintable(m_serverError));                                                       \
    SmtpTestServer &server = *server##Ptr_

// Each test asks serverFor for an SMTP test server with the options it needs, calls SendAlertMail
// against it, then reads the events the server reported. init resets the sender's test hooks
// before every row, and initTestCase pins Clock so every message carries the same Date line.
class TestMailSender : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void plainDelivery_data();
    void plainDelivery();
    void secureDelivery_data();
    void secureDelivery();
    void secureConnectionRefused_data();
    void secureConnectionRefused();
    void authentication_data();
    void authentication();
    void recipients_data();
    void recipients();
    void nothingSent_data();
    void nothingSent();
    void refusedRecipientStopsTheLoop();
    void silentServerTimesOut();
    void unusableServerText_data();
    void unusableServerText();

private:
    bool makeCertificates(QString *error);
    SmtpTestServer::Options tlsOptions(const QString &mode, bool otherName = false) const;
    SmtpTestServer *serverFor(const SmtpTestServer::Options &options);

    // QTemporaryDir deletes the directory and the certificates in it when the test object is
    // destroyed.
    QTemporaryDir m_dir;
    QString m_caFile;
    // The key is serverFor's text of the options. A unique_ptr holds each server because
    // SmtpTestServer cannot be copied, and erasing an entry ends that server.
    std::map<QString, std::unique_ptr<SmtpTestServer>> m_servers; // by their options
    // Holds the reason the last start failed, for the failure message in USE_SERVER.
    QString m_serverError;
};

namespace {

// Also the envelope sender in the rows that use it, because the sender is the first recipient
// address.
const QString Recipient = QStringLiteral("alert@kestrone.test");
const QString User = QStringLiteral("alice");
const QString Password = QStringLiteral("s3cret pass");

// The Date line of every message sent here.
QDateTime FixedMoment()
{
    return QDateTime(QDate(2025, 6, 7), QTime(9, 5, 3), Qt::OffsetFromUTC, 7200);
}

// The server reports the message bytes as base64 text under "data". Decoding gives back the exact
// bytes, CR LF included, for byte-for-byte comparison.
QByteArray MessageData(const QJsonObject &message)
{
    return QByteArray::fromBase64(message.value(QStringLiteral("data")).toString().toLatin1());
}

// A value that is not an array gives an empty list, and an item that is not a string gives an
// empty string, as QJsonValue does.
QStringList StringList(const QJsonValue &value)
{
    QStringList list;
    for (const QJsonValue &item : value.toArray())
        list.append(item.toString());
    return list;
}

} // namespace

// m_caFile is set only on success. init passes it to the sender before every row, since the test
// authority is in no trust store.
bool TestMailSender::makeCertificates(QString *error)
{
    if (!TestCertificates::Make(m_dir.path(), error))
        return false;
    m_caFile = m_dir.path() + "/ca.crt";
    return true;
}

// The "server" files hold a certificate for the loopback address the tests connect to, and the
// "other" files one for another host name, so otherName makes the host check fail.
SmtpTestServer::Options TestMailSender::tlsOptions(const QString &mode, bool otherName) const
{
    SmtpTestServer::Options options;
    options.mode = mode;
    const QString name = otherName ? QStringLiteral("other") : QStringLiteral("server");
    options.certFile = m_dir.path() + "/" + name + ".crt";
    options.keyFile = m_dir.path() + "/" + name + ".key";
    return options;
}

// Rows that ask for the same options share one server, which keeps running across rows and test
// functions. The key joins the option fields with line breaks.
SmtpTestServer *TestMailSender::serverFor(const SmtpTestServer::Options &options)
{
    const QString key = QStringList{options.mode,
                                    options.certFile,
                                    options.mechanisms.join(','),
                                    options.user,
                                    options.password,
                                    options.refused.join(','),
                                    QString::number(options.lineLimit),
                                    options.refusedMechanisms.join(','),
                                    options.authRequired ? "required" : "optional"}
                            .join(QLatin1Char('\n'));
    // operator[] inserts an empty pointer for a new key. A failed start resets it, so the next
    // call with the same options tries a fresh start instead of handing out a dead server, and
    // null makes USE_SERVER fail.
    std::unique_ptr<SmtpTestServer> &server = m_servers[key];
    if (!server) {
        server = std::make_unique<SmtpTestServer>();
        if (!server->start(options, &m_serverError)) {
            server.reset();
            return nullptr;
        }
    }
    // clearEvents lets the server settle first, so late events from an earlier row, such as a
    // connection closing, do not count for this one.
    server->clearEvents();
    return server.get();
}

// The certificates must exist before any TLS server starts, because tlsOptions points at their
// files. Pinning Clock to FixedMoment lets secureDelivery rebuild the exact bytes sent with
// ComposeAlertMail.
void TestMailSender::initTestCase()
{
    QVERIFY(IsSecureMailAvailable());
    QVERIFY(m_dir.isValid());
    QString error;
    QVERIFY2(makeCertificates(&error), qPrintable(error));
    Clock::setNow(FixedMoment());
}

void TestMailSender::cleanupTestCase()
{
    // Clearing the map destroys each server, and so ends its process, before the clock and the
    // sender's test hooks go back to normal.
    m_servers.clear();
    Clock::reset();
    MailSenderTesting::reset();
}

// QTest calls init before every row of every test, so a shorter timeout or a cleared CA file set
// inside one row lasts for that row only.
void TestMailSender::init()
{
    // A hung dialogue fails the test in seconds instead of a minute per step.
    MailSenderTesting::reset();
    MailSenderTesting::setStepTimeout(10s);
    MailSenderTesting::setCaFile(m_caFile);
}

// serverFormat holds %1 for the port. A lineLimit of 0 leaves the server's own limit in force.
// body is each line in UTF-8 followed by CR LF.
void TestMailSender::plainDelivery_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QByteArray>("body"); // the lines as the body must carry them
    QTest::addColumn<QString>("serverFormat");
    QTest::addColumn<int>("lineLimit");

    QTest::newRow("two lines, UTF-8")
        << QStringList{"Unknown device 192.168.1.20 (00:11:22:33:44:55)", QString::fromUtf8("Gerät ✓")}
        << QByteArray("Unknown device 192.168.1.20 (00:11:22:33:44:55)\r\nGer\xc3\xa4t \xe2\x9c\x93\r\n")
        << "127.0.0.1:%1" << 0;
    QTest::newRow("no lines: no body line") << QStringList{} << QByteArray() << "127.0.0.1:%1" << 0;
    QTest::newRow("one empty line") << QStringList{""} << QByteArray("\r\n") << "127.0.0.1:%1" << 0;
    // Blanks around host and port must be trimmed by the sender, as ParseMailServer does.
    QTest::newRow("blanks around host and port")
        << QStringList{"x"} << QByteArray("x\r\n") << " 127.0.0.1 : %1 " << 0;
    QStringList many;
    QByteArray manyBody;
    for (int i = 1; i <= 40; ++i) {
        // The address part counts in decimal and the hardware byte in two hex digits, so device 10
        // gets .10 and 0a.
        many.append(QStringLiteral("Unknown device 192.168.1.%1 (02:00:00:00:00:%2)")
                        .arg(i)
                        .arg(i, 2, 16, QLatin1Char('0')));
        manyBody += many.last().toLatin1() + "\r\n";
    }
    // Over 2000 bytes of base64: accepted by a server that keeps to the 1000-byte line limit.
    QTest::newRow("40 devices, body in 76-character lines") << many << manyBody << "127.0.0.1:%1" << 0;
}

// With an empty user name and password and connection type 0, there is no AUTH and no STARTTLS,
// which the verb list below confirms; the Date line comes from the pinned clock.
void TestMailSender::plainDelivery()
{
    QFETCH(QStringList, lines);
    QFETCH(QByteArray, body);
    QFETCH(QString, serverFormat);
    QFETCH(int, lineLimit);

    SmtpTestServer::Options options;
    options.lineLimit = lineLimit;
    USE_SERVER(server, options);
    QVERIFY(SendAlertMail(lines, QStringLiteral("Kestrone"), Recipient, serverFormat.arg(server.port()),
                          QString(), QString(), 0));

    const QList<QJsonObject> messages = server.eventsOf(QStringLiteral("message"));
    QCOMPARE(messages.size(), 1);
    QByteArray expected = "From: alert@kestrone.test\r\n"
                          "To: alert@kestrone.test\r\n"
                          "Date: Sat, 7 Jun 2025 09:05:03 +0200\r\n"
                          "Subject: =?utf-8?B?S2VzdHJvbmU=?=\r\n"
                          "Content-Type: text/plain; charset=utf-8\r\n"
                          "Content-Transfer-Encoding: base64\r\n"
                          "\r\n";
    const QByteArray encoded = body.toBase64();
    // Wraps the base64 every 76 characters with a CR LF after each piece: a 60-byte body gives 80
    // characters, split into 76 and 4.
    for (qsizetype i = 0; i < encoded.size(); i += 76)
        expected += encoded.mid(i, 76) + "\r\n";
    const QByteArray data = MessageData(messages.first());
    QCOMPARE(data, expected);
    if (!body.isEmpty()) {
        // Skips the header and its empty line (4 bytes). chopped(2) drops the last CR LF so the
        // split leaves no empty piece at the end; every piece but the last still ends in CR.
        const QList<QByteArray> bodyLines = data.mid(data.indexOf("\r\n\r\n") + 4).chopped(2).split('\n');
        QByteArray joined;
        for (const QByteArray &line : bodyLines) {
            QVERIFY(line.size() <= 77); // 76 characters and the CR of the CR LF
            joined += line.endsWith('\r') ? line.chopped(1) : line;
        }
        // AbortOnBase64DecodingErrors makes a stray character, such as a leftover CR, fail the
        // decode instead of being skipped.
        QCOMPARE(QByteArray::fromBase64(joined, QByteArray::AbortOnBase64DecodingErrors), body);
    }

    QCOMPARE(messages.first().value("mail_from").toString(), Recipient);
    QCOMPARE(StringList(messages.first().value("rcpt_tos")), QStringList{Recipient});
    QCOMPARE(messages.first().value("tls").toBool(), false);
    // The SIZE argument below must equal expected.size(), the byte count of the message as sent,
    // CR LF included.
    QCOMPARE(server.verbs(), (QStringList{"EHLO", "MAIL", "RCPT", "DATA", "QUIT"}));
    // The server announces SIZE: the size is the message's byte count.
    QCOMPARE(server.argumentsOf("MAIL"),
             QStringList{QStringLiteral("FROM:<alert@kestrone.test> SIZE=%1").arg(expected.size())});
}

// Connection type 1 upgrades with STARTTLS and greets again with EHLO, and 2 speaks TLS from the
// first byte. Type 0 stays plain even though the server offers STARTTLS.
void TestMailSender::secureDelivery_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("connType");
    QTest::addColumn<QStringList>("verbs");
    QTest::addColumn<bool>("encrypted");
    QTest::newRow("STARTTLS") << "starttls" << 1
                              << QStringList{"EHLO", "STARTTLS", "EHLO", "MAIL", "RCPT", "DATA", "QUIT"}
                              << true;
    QTest::newRow("TLS from the first byte")
        << "tls" << 2 << QStringList{"EHLO", "MAIL", "RCPT", "DATA", "QUIT"} << true;
    QTest::newRow("regular connection ignores an offered STARTTLS")
        << "starttls" << 0 << QStringList{"EHLO", "MAIL", "RCPT", "DATA", "QUIT"} << false;
}

void TestMailSender::secureDelivery()
{
    QFETCH(QString, mode);
    QFETCH(int, connType);
    QFETCH(QStringList, verbs);
    QFETCH(bool, encrypted);

    USE_SERVER(server, tlsOptions(mode));
    const QStringList lines{QStringLiteral("Test message from Kestrone")};
    QVERIFY(SendAlertMail(lines, QStringLiteral("Kestrone"), Recipient, server.serverText(), QString(),
                          QString(), connType));

    const QList<QJsonObject> messages = server.eventsOf(QStringLiteral("message"));
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages.first().value("tls").toBool(), encrypted);
    // The sent bytes match ComposeAlertMail at FixedMoment only because initTestCase pinned the
    // clock to that moment.
    QCOMPARE(MessageData(messages.first()),
             ComposeAlertMail(lines, QStringLiteral("Kestrone"), Recipient, FixedMoment()));
    QCOMPARE(server.verbs(), verbs);
    // The MAIL command's own tls flag shows that the envelope, not only the message, went over a
    // link of the row's kind.
    for (const QJsonObject &command : server.eventsOf(QStringLiteral("cmd"))) {
        if (command.value("verb").toString() == QLatin1String("MAIL"))
            QCOMPARE(command.value("tls").toBool(), encrypted);
    }
}

// Each row makes the secure link fail in its own way. The server may not offer STARTTLS, or show a
// certificate the sender cannot trace to a trusted authority (trustTestCa false) or one for
// another host name. Or the sender may speak TLS to a plain-text server.
void TestMailSender::secureConnectionRefused_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("connType");
    QTest::addColumn<bool>("otherName");
    QTest::addColumn<bool>("trustTestCa");
    QTest::newRow("STARTTLS required but not offered") << "plain" << 1 << false << true;
    QTest::newRow("STARTTLS, certificate from an unknown authority") << "starttls" << 1 << false << false;
    QTest::newRow("STARTTLS, certificate for another host") << "starttls" << 1 << true << true;
    QTest::newRow("TLS, certificate from an unknown authority") << "tls" << 2 << false << false;
    QTest::newRow("TLS, certificate for another host") << "tls" << 2 << true << true;
    QTest::newRow("TLS to a server that speaks plain text") << "plain" << 2 << false << true;
}

void TestMailSender::secureConnectionRefused()
{
    QFETCH(QString, mode);
    QFETCH(int, connType);
    QFETCH(bool, otherName);
    QFETCH(bool, trustTestCa);

    // The server offers PLAIN and LOGIN and knows the account, so a log-in would succeed; the
    // checks below show the sender still stops before AUTH or MAIL.
    SmtpTestServer::Options options = tlsOptions(mode, otherName);
    options.mechanisms = QStringList{"PLAIN", "LOGIN"};
    options.user = User;
    options.password = Password;
    USE_SERVER(server, options);
    if (!trustTestCa)
        MailSenderTesting::setCaFile(QString()); // the system's trust store does not know the test CA
    QVERIFY(!SendAlertMail({QStringLiteral("line")}, QStringLiteral("Kestrone"), Recipient,
                           server.serverText(), User, Password, connType));

    // (A server with TLS from the first byte sees no connection when the handshake fails.)
    QVERIFY(server.eventsOf(QStringLiteral("message")).isEmpty());
    const QStringList verbs = server.verbs();
    for (const char *verb : {"AUTH", "MAIL", "RCPT", "DATA"})
        QVERIFY2(!verbs.contains(QLatin1String(verb)), qPrintable(verbs.join(' ')));
}

// The rows show the sender preferring CRAM-MD5, then PLAIN, then LOGIN, and leaving other
// mechanisms aside. It logs in unless both user name and password are empty. After a refusal it
// tries the next offered mechanism on a new connection, and it sends without a log-in unless the
// server demands one.
void TestMailSender::authentication_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("connType");
    QTest::addColumn<QStringList>("offered");
    QTest::addColumn<QStringList>("refusing"); // offered mechanisms that refuse every log-in
    QTest::addColumn<bool>("required");        // the server takes mail only after a log-in
    QTest::addColumn<QStringList>("account");  // the user name and password the server accepts
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QStringList>("logins"); // the log-ins tried, in order ("PLAIN", "refused")
    QTest::addColumn<bool>("delivered");

    const QStringList all{"CRAM-MD5", "PLAIN", "LOGIN"};
    const QStringList alice{User, Password};
    const QStringList none;
    QTest::newRow("CRAM-MD5 first") << "plain" << 0 << all << none << false << alice << User << Password
                                    << QStringList{"CRAM-MD5"} << true;
    QTest::newRow("then PLAIN") << "plain" << 0 << QStringList{"PLAIN", "LOGIN"} << none << false << alice
                                << User << Password << QStringList{"PLAIN"} << true;
    QTest::newRow("then LOGIN") << "plain" << 0 << QStringList{"LOGIN"} << none << false << alice << User
                                << Password << QStringList{"LOGIN"} << true;
    QTest::newRow("other mechanisms left aside")
        << "plain" << 0 << QStringList{"DIGEST-MD5", "LOGIN"} << none << false << alice << User << Password
        << QStringList{"LOGIN"} << true;
    const QString utf8User = QString::fromUtf8("jürgen");
    const QString utf8Password = QString::fromUtf8("pässwörd");
    QTest::newRow("UTF-8 credentials")
        << "plain" << 0 << QStringList{"PLAIN"} << none << false << QStringList{utf8User, utf8Password}
        << utf8User << utf8Password << QStringList{"PLAIN"} << true;
    QTest::newRow("password without user name")
        << "plain" << 0 << QStringList{"PLAIN"} << none << false << QStringList{"", Password} << ""
        << Password << QStringList{"PLAIN"} << true;
    QTest::newRow("after STARTTLS") << "starttls" << 1 << all << none << false << alice << User << Password
                                    << QStringList{"CRAM-MD5"} << true;
    QTest::newRow("over TLS") << "tls" << 2 << QStringList{"PLAIN", "LOGIN"} << none << false << alice << User
                              << Password << QStringList{"PLAIN"} << true;
    QTest::newRow("no AUTH with empty user name and password")
        << "plain" << 0 << all << none << false << alice << ""
        << "" << QStringList{} << true;
    QTest::newRow("no AUTH when the server offers none")
        << "plain" << 0 << QStringList{} << none << false << alice << User << Password << QStringList{}
        << true;

    // A refused mechanism: the next one the server offers, on a new connection.
    QTest::newRow("CRAM-MD5 refused, PLAIN accepted")
        << "plain" << 0 << QStringList{"CRAM-MD5", "PLAIN"} << QStringList{"CRAM-MD5"} << false << alice
        << User << Password << QStringList{"CRAM-MD5 refused", "PLAIN"} << true;
    QTest::newRow("CRAM-MD5 and PLAIN refused, LOGIN accepted, after STARTTLS")
        << "starttls" << 1 << all << QStringList{"CRAM-MD5", "PLAIN"} << false << alice << User << Password
        << QStringList{"CRAM-MD5 refused", "PLAIN refused", "LOGIN"} << true;
    QTest::newRow("CRAM-MD5 refused, PLAIN accepted, over TLS")
        << "tls" << 2 << all << QStringList{"CRAM-MD5"} << false << alice << User << Password
        << QStringList{"CRAM-MD5 refused", "PLAIN"} << true;

    // None of the three offered: the mail goes without a log-in, over TLS where asked.
    QTest::newRow("none of the three offered") << "plain" << 0 << QStringList{"DIGEST-MD5"} << none << false
                                               << alice << User << Password << QStringList{} << true;
    QTest::newRow("none of the three offered, after STARTTLS")
        << "starttls" << 1 << QStringList{"DIGEST-MD5"} << none << false << alice << User << Password
        << QStringList{} << true;
    QTest::newRow("none of the three offered, over TLS")
        << "tls" << 2 << QStringList{"DIGEST-MD5"} << none << false << alice << User << Password
        << QStringList{} << true;

    // A refused log-in alone does not stop the mail; a server that wants one refuses the sender.
    QTest::newRow("refused credentials") << "plain" << 0 << QStringList{"PLAIN"} << none << false << alice
                                         << User << "wrong" << QStringList{"PLAIN refused"} << true;
    // With a log-in required, both offered mechanisms are tried and refused, and the server then
    // answers MAIL with 530.
    QTest::newRow("refused credentials, log-in required")
        << "plain" << 0 << QStringList{"CRAM-MD5", "PLAIN"} << none << true << alice << User << "wrong"
        << QStringList{"CRAM-MD5 refused", "PLAIN refused"} << false;
    // Every CRAM-MD5 log-in is refused here, so the sender falls back to PLAIN on a new connection
    // and sends after that log-in.
    QTest::newRow("accepted, log-in required")
        << "plain" << 0 << all << QStringList{"CRAM-MD5"} << true << alice << User << Password
        << QStringList{"CRAM-MD5 refused", "PLAIN"} << true;
}

void TestMailSender::authentication()
{
    QFETCH(QString, mode);
    QFETCH(int, connType);
    QFETCH(QStringList, offered);
    QFETCH(QStringList, refusing);
    QFETCH(bool, required);
    QFETCH(QStringList, account);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QStringList, logins);
    QFETCH(bool, delivered);

    SmtpTestServer::Options options = tlsOptions(mode);
    options.mechanisms = offered;
    options.refusedMechanisms = refusing;
    options.authRequired = required;
    // account is what the server accepts, and user and password are what the sender presents; they
    // differ in the refused-credentials rows.
    options.user = account.at(0);
    options.password = account.at(1);
    USE_SERVER(server, options);
    QString failure;
    QCOMPARE(SendAlertMail({QStringLiteral("line")}, QStringLiteral("Kestrone"), Recipient,
                           server.serverText(), user, password, connType, &failure),
             delivered);
    // When a log-in is required and the mail fails, the failure text is the server's 530 reply.
    if (required && !delivered)
        QVERIFY2(failure.startsWith(QLatin1String("530")), qPrintable(failure));

    // Each log-in on a connection of its own, and the mail once, on the connection type asked.
    const QList<QJsonObject> messages = server.eventsOf(QStringLiteral("message"));
    QCOMPARE(messages.size(), delivered ? 1 : 0);
    if (delivered)
        QCOMPARE(messages.first().value("tls").toBool(), connType != 0);
    QStringList tried;
    QList<int> connections;
    // Every log-in event must carry the row's user name; the conn numbers gathered here show
    // whether log-ins shared a connection.
    for (const QJsonObject &login : server.eventsOf(QStringLiteral("auth"))) {
        QCOMPARE(login.value("login").toString(), user);
        tried.append(login.value("mech").toString() + (login.value("ok").toBool() ? "" : " refused"));
        connections.append(login.value("conn").toInt());
    }
    QCOMPARE(tried, logins);
    QCOMPARE(server.argumentsOf("AUTH").size(), logins.size());
    // Equal sizes mean no two log-ins shared a connection: conn values 1, 2, 3 give a set of 3,
    // while 1, 1 give a set of 1 against a list of 2.
    QCOMPARE(QSet<int>(connections.begin(), connections.end()).size(), connections.size());
    // On a STARTTLS link, the first EHLO and STARTTLS itself go in plain text, so they are exempt.
    // Every other command must be encrypted exactly when the connection type is not 0.
    for (const QJsonObject &command : server.eventsOf(QStringLiteral("cmd")))
        QVERIFY2(command.value("tls").toBool() == (connType != 0) || command.value("verb") == "EHLO" ||
                     command.value("verb") == "STARTTLS",
                 qPrintable(command.value("verb").toString()));
    // One connection for each refused log-in, perhaps one to learn that none of the three is
    // offered, and one for the mail.
    const int connects = int(server.eventsOf(QStringLiteral("connect")).size());
    // For example, two log-ins, as in "CRAM-MD5 refused, PLAIN", allow at most four connections.
    QVERIFY2(connects <= logins.size() + 2, qPrintable(QString::number(connects)));
}

// The envelope sender is the first address, and RCPT gets each non-empty address in order. The To
// line repeats the text with each CR or LF turned into a blank.
void TestMailSender::recipients_data()
{
    QTest::addColumn<QString>("recipients");
    QTest::addColumn<QString>("toLine");
    QTest::addColumn<QStringList>("envelope"); // sender, then the recipients in order

    QTest::newRow("quoted display name with a comma, then a bare address")
        << "\"Smith, John\" <john@kestrone.test>, ops@kestrone.test"
        << "To: \"Smith, John\" <john@kestrone.test>, ops@kestrone.test"
        << QStringList{"john@kestrone.test", "john@kestrone.test", "ops@kestrone.test"};
    QTest::newRow("empty middle element skipped")
        << "a@kestrone.test, , b@kestrone.test"
        << "To: a@kestrone.test, , b@kestrone.test"
        << QStringList{"a@kestrone.test", "a@kestrone.test", "b@kestrone.test"};
    QTest::newRow("trailing comma") << "a@kestrone.test,"
                                    << "To: a@kestrone.test,"
                                    << QStringList{"a@kestrone.test", "a@kestrone.test"};
    QTest::newRow("line breaks cannot start a header line")
        << "ops@kestrone.test,\r\n\"x\r\nBcc: spy@kestrone.test\" <b@kestrone.test>"
        << "To: ops@kestrone.test,  \"x  Bcc: spy@kestrone.test\" <b@kestrone.test>"
        << QStringList{"ops@kestrone.test", "ops@kestrone.test", "b@kestrone.test"};
}

void TestMailSender::recipients()
{
    QFETCH(QString, recipients);
    QFETCH(QString, toLine);
    QFETCH(QStringList, envelope);

    // Default options: a plain-text server that offers no AUTH and refuses no recipient.
    USE_SERVER(server, SmtpTestServer::Options());
    QVERIFY(SendAlertMail({QStringLiteral("line")}, QStringLiteral("Kestrone"), recipients,
                          server.serverText(), QString(), QString(), 0));

    const QList<QJsonObject> messages = server.eventsOf(QStringLiteral("message"));
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages.first().value("mail_from").toString(), envelope.first());
    QCOMPARE(StringList(messages.first().value("rcpt_tos")), envelope.mid(1));
    const QByteArray data = MessageData(messages.first());
    // Cutting after the last header's CR LF and splitting on LF gives the six header lines, each
    // still ending in CR, plus an empty piece that takeLast checks and removes.
    QList<QByteArray> header = data.left(data.indexOf("\r\n\r\n") + 2).split('\n');
    QCOMPARE(header.takeLast(), QByteArray());
    QCOMPARE(header.size(), 6);
    QCOMPARE(header.at(0), "From: " + envelope.first().toUtf8() + "\r");
    QCOMPARE(header.at(1), toLine.toUtf8() + "\r");
    // Exactly one CR per line, at its end, shows that no CR from the recipient text survived
    // inside a header line.
    for (const QByteArray &line : header)
        QVERIFY2(line.endsWith('\r') && line.indexOf('\r') == line.size() - 1, line.constData());
}

// Each row must be turned down before any connection. The cases are a first element with no
// address, an empty text, a CR or LF in any address (not only the first), and a connection type
// the sender does not know.
void TestMailSender::nothingSent_data()
{
    QTest::addColumn<QString>("recipients");
    QTest::addColumn<int>("connType");
    QTest::newRow("text starting with a comma") << ",ops@kestrone.test" << 0;
    QTest::newRow("first element without an address") << "Nobody <>, ops@kestrone.test" << 0;
    QTest::newRow("empty text") << "" << 0;
    QTest::newRow("line break in a bare address") << "ops@kestrone.test\r\nBcc: spy@kestrone.test" << 0;
    QTest::newRow("line break in a bracketed address")
        << "Ops <ops@kestrone.test\nRCPT TO:<spy@kestrone.test>>" << 0;
    QTest::newRow("line break in a later address") << "ops@kestrone.test, b@kestrone.test\rx" << 0;
    // A stored connection type the program does not know is never a plain connection.
    QTest::newRow("unknown connection type 3") << "ops@kestrone.test" << 3;
    QTest::newRow("unknown connection type -1") << "ops@kestrone.test" << -1;
}

void TestMailSender::nothingSent()
{
    QFETCH(QString, recipients);
    QFETCH(int, connType);
    USE_SERVER(server, SmtpTestServer::Options());
    QVERIFY(!SendAlertMail({QStringLiteral("line")}, QStringLiteral("Kestrone"), recipients,
                           server.serverText(), QString(), QString(), connType));
    // settledEvents waits for the server to go quiet, so even a late connection would still show
    // up as an event.
    QVERIFY(server.settledEvents().isEmpty()); // not even a connection
}

// The server answers 550 to the address listed in refused.
void TestMailSender::refusedRecipientStopsTheLoop()
{
    SmtpTestServer::Options options;
    options.refused = QStringList{"refused@kestrone.test"};
    USE_SERVER(server, options);
    // failure receives the reason SendAlertMail gives; a reply such as "550 x" is longer than four
    // characters, so the check below requires text after the reply code.
    QString failure;
    // The third address comes after the refused one, so its absence from RCPT below shows the
    // sender stopped at the first refusal and never reached DATA.
    QVERIFY(!SendAlertMail({QStringLiteral("line")}, QStringLiteral("Kestrone"),
                           "first@kestrone.test, refused@kestrone.test, third@kestrone.test",
                           server.serverText(), QString(), QString(), 0, &failure));
    // The reason given is the server's refusing reply itself.
    QVERIFY2(failure.startsWith(QLatin1Char('5')) && failure.size() > 4, qPrintable(failure));
    QVERIFY(server.eventsOf(QStringLiteral("message")).isEmpty());
    QCOMPARE(server.argumentsOf("RCPT"),
             (QStringList{"TO:<first@kestrone.test>", "TO:<refused@kestrone.test>"}));
    QVERIFY(!server.verbs().contains(QLatin1String("DATA")));
}

// In silent mode the server accepts the connection but never greets, so the sender must give up on
// the greeting after one step timeout.
void TestMailSender::silentServerTimesOut()
{
    SmtpTestServer::Options options;
    options.mode = QStringLiteral("silent");
    USE_SERVER(server, options);
    // This timeout lasts for this test only; init sets 10 s again before the next one.
    MailSenderTesting::setStepTimeout(1500ms);
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!SendAlertMail({QStringLiteral("line")}, QStringLiteral("Kestrone"), Recipient,
                           server.serverText(), User, Password, 0));
    const qint64 elapsed = timer.elapsed();
    // With a 1.5 s step timeout, the time spent must be at least one second and under 8 s, well
    // below the 10 s init would allow.
    QVERIFY2(elapsed >= 1000 && elapsed < 8000, qPrintable(QString::number(elapsed)));
    QCOMPARE(server.eventsOf(QStringLiteral("connect")).size(), 1);
    QVERIFY(server.eventsOf(QStringLiteral("cmd")).isEmpty()); // not a word before the greeting
}

// Each text must be turned down while parsing: an empty or missing host, port 0 or 65536, a port
// that is not a number, a blank in the host, or an '@' in it. ParseMailServer alone keeps ":2525"
// with an empty host, so the rejection is SendAlertMail's.
void TestMailSender::unusableServerText_data()
{
    QTest::addColumn<QString>("server");
    QTest::newRow("empty") << "";
    QTest::newRow("port without a host") << ":2525";
    QTest::newRow("port zero") << "127.0.0.1:0";
    QTest::newRow("port too large") << "127.0.0.1:65536";
    QTest::newRow("port not a number") << "127.0.0.1:smtp";
    QTest::newRow("blank inside the host") << "mail server:25";
    QTest::newRow("credentials in the host") << "user@127.0.0.1";
}

void TestMailSender::unusableServerText()
{
    QFETCH(QString, server);
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!SendAlertMail({QStringLiteral("line")}, QStringLiteral("Kestrone"), Recipient, server, QString(),
                           QString(), 0));
    QVERIFY(timer.elapsed() < 1000); // refused before any network step
}

// Builds main with a QCoreApplication and no GUI, then runs the test slots.
QTEST_GUILESS_MAIN(TestMailSender)
#include "tst_mailsender.moc"
