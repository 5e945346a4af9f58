// The push services against a loopback HTTP(S) server (tests/alert/push_server.py): the request
// line, headers and body each service gets for a table of alerts; refused tokens and other
// statuses; a server that never answers (the time limit, and the failure told once per failing
// stretch); https checked against a certificate authority, and refused without it.
#include "../mail/TestCertificates.h"
#include "PushTestServer.h"
#include "alert/AlertFailures.h"
#include "alert/PushSender.h"
#include "alert/PushThread.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Fills every field of an alert entry from UTF-8 literals; empty strings stand for a device with
// no name, vendor or comment, which show as empty JSON values or a missing name in a text body.
TAlertEntry device(const char *address, const char *mac, THWAddr hw, const char *name, const char *vendor,
                   const char *comment, bool known)
{
    TAlertEntry entry;
    entry.IPAddress = QString::fromUtf8(address);
    entry.MACText = QString::fromUtf8(mac);
    entry.HWAddr = hw;
    entry.Name = QString::fromUtf8(name);
    entry.Vendor = QString::fromUtf8(vendor);
    entry.Comment = QString::fromUtf8(comment);
    entry.Known = known;
    return entry;
}

// The same addresses as the MAC texts below, as bytes; the webhook body shows them as twelve hex
// digits without separators, such as 5254000A0B0C.
const THWAddr printerMac = {{0x52, 0x54, 0x00, 0x0A, 0x0B, 0x0C}};
const THWAddr phoneMac = {{0x02, 0x00, 0x00, 0x00, 0x00, 0x11}};

// The end of a scan with two unknown devices, at 10:15:02 local time (TZ is CET for this test).
TAlert unknownAlert()
{
    TAlert alert;
    alert.Summary = QStringLiteral("Kestrone has found 2 unrecognised devices!");
    alert.Devices = {device("192.168.1.20", "52-54-00-0A-0B-0C", printerMac, "drucker.lan", "Example Print",
                            "by the door", false),
                     device("192.168.1.21", "02-00-00-00-00-11", phoneMac, "", "", "", false)};
    // No offset is given, so the time is local: in December it reaches the webhook body with
    // +01:00.
    alert.Time = QDateTime(QDate(2026, 12, 14), QTime(10, 15, 2));
    return alert;
}

// A watched device gone: an event alert with its sentence.
TAlert goneAlert()
{
    TAlert alert;
    alert.Kind = QStringLiteral("gone");
    alert.Summary = QStringLiteral("Kestrone: a watched device went offline");
    alert.Devices = {device("192.168.1.20", "52-54-00-0A-0B-0C", printerMac, "drucker.lan", "Example Print",
                            "by the door", true)};
    alert.Lines = {QStringLiteral("Offline: 192.168.1.20 drucker.lan")};
    // A July time, so the webhook body carries the summer offset +02:00 for the same zone.
    alert.Time = QDateTime(QDate(2026, 7, 1), QTime(23, 0, 0));
    return alert;
}

// Events of two kinds in one alert.
TAlert mixedAlert()
{
    TAlert alert = goneAlert();
    alert.Kind = QStringLiteral("event");
    // A second device with a kind of its own per entry in DeviceKinds, in device order: the
    // webhook reports back for the first and mac-changed for the second, while the alert's own
    // event is event and its message joins both Lines with a newline.
    alert.Devices << device("192.168.1.1", "02-00-00-00-00-11", phoneMac, "router", "", "", true);
    alert.Lines << QStringLiteral("Another MAC at 192.168.1.1");
    alert.DeviceKinds = {QStringLiteral("back"), QStringLiteral("mac-changed")};
    return alert;
}

TAlert germanAlert()
{
    TAlert alert = unknownAlert();
    // The ä makes the summary non-ASCII, so ntfy must encode its title header instead of sending
    // it raw.
    alert.Summary = QStringLiteral("Kestrone hat 2 unbekannte Geräte gefunden!");
    return alert;
}

using Headers = QMap<QString, QString>;

// Arguments follow the keys alphabetically; QJsonObject equality compares contents, so key order
// never matters to a comparison.
QJsonObject deviceJson(const char *address, const char *comment, const char *event, bool known,
                       const char *mac, const char *name, const char *vendor)
{
    return {{"address", address}, {"comment", comment}, {"event", event},  {"known", known},
            {"mac", mac},         {"name", name},       {"vendor", vendor}};
}

// The fixed parts of every webhook body: format 1, the program name and the build's version
// string, next to the alert's own fields.
QJsonObject webhookBody(const char *event, const char *message, const char *summary, const char *time,
                        const QJsonArray &devices)
{
    return {{"devices", devices},    {"event", event},     {"format", 1},  {"message", message},
            {"program", "Kestrone"}, {"summary", summary}, {"time", time}, {"version", KESTRONE_VERSION}};
}

} // namespace

// Lets a TAlert travel in a data-table column and come out through QFETCH.
Q_DECLARE_METATYPE(TAlert)

class tst_PushSender : public QObject
{
    Q_OBJECT

private:
    // Certificates are made once for the whole run; when that fails m_haveCerts stays false and
    // the https rows are skipped with m_certError as the reason.
    QTemporaryDir m_certs;
    bool m_haveCerts = false;
    QString m_certError;

    // Only the service named on, at the server's URL plus path.
    static TSettings settingsFor(TPushService service, const QString &url)
    {
        // With the topic fixed, an ntfy request goes to the server's path plus kestrone-alerts;
        // the Gotify token is fixed too, and the webhook takes the URL whole, query included.
        TSettings settings;
        switch (service) {
        case TPushService::Ntfy:
            settings.NtfyEnabled = true;
            settings.NtfyServer = url;
            settings.NtfyTopic = QStringLiteral("kestrone-alerts");
            break;
        case TPushService::Gotify:
            settings.GotifyEnabled = true;
            settings.GotifyServer = url;
            settings.GotifyToken = QStringLiteral("AbCgotifyToken.1");
            break;
        case TPushService::Webhook:
            settings.WebhookEnabled = true;
            settings.WebhookURL = url;
            break;
        }
        return settings;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_haveCerts = m_certs.isValid() && TestCertificates::Make(m_certs.path(), &m_certError);
    }

    void requests_data()
    {
        QTest::addColumn<int>("service");
        QTest::addColumn<QString>("path"); // after the server's URL in the settings
        QTest::addColumn<QString>("ntfyToken");
        QTest::addColumn<TAlert>("alert");
        QTest::addColumn<QString>("line");
        QTest::addColumn<Headers>("headers"); // present with these values
        QTest::addColumn<QStringList>("absent");
        QTest::addColumn<QString>("text");     // the body as text, or
        QTest::addColumn<QJsonObject>("json"); // the body as JSON

        // The text body of an end-of-scan alert: one line per device with address, MAC text and
        // name, two blanks apart; a device without a name ends after its MAC.
        const QString twoLines = QStringLiteral("192.168.1.20  52-54-00-0A-0B-0C  drucker.lan\n"
                                                "192.168.1.21  02-00-00-00-00-11");
        // The token becomes a Bearer authorization header, an end-of-scan alert has priority 4 and
        // the tags warning plus its kind, and no Expect header is sent.
        QTest::newRow("ntfy, unknown devices, token")
            << int(TPushService::Ntfy) << QString() << QStringLiteral("tk_secret") << unknownAlert()
            << QStringLiteral("POST /kestrone-alerts HTTP/1.1")
            << Headers{{"title", "Kestrone has found 2 unrecognised devices!"},
                       {"authorization", "Bearer tk_secret"},
                       {"priority", "4"},
                       {"tags", "warning,unknown"},
                       {"content-type", "text/plain; charset=utf-8"}}
            << QStringList{"expect"} << twoLines << QJsonObject();
        // The server path's trailing slash and the topic join with a single slash; an event alert
        // sends its Lines as the body at priority 3, and no token means no authorization header.
        QTest::newRow("ntfy, gone, no token, server with a path")
            << int(TPushService::Ntfy) << QStringLiteral("/ntfy/") << QString() << goneAlert()
            << QStringLiteral("POST /ntfy/kestrone-alerts HTTP/1.1")
            << Headers{{"title", "Kestrone: a watched device went offline"},
                       {"priority", "3"},
                       {"tags", "warning,gone"}}
            << QStringList{"authorization"} << QStringLiteral("Offline: 192.168.1.20 drucker.lan")
            << QJsonObject();
        // A title beyond ASCII travels as an encoded word: its UTF-8 bytes in base64 between
        // =?UTF-8?B? and ?=.
        QTest::newRow("ntfy, title beyond ASCII")
            << int(TPushService::Ntfy) << QString() << QString() << germanAlert()
            << QStringLiteral("POST /kestrone-alerts HTTP/1.1")
            << Headers{{"title", "=?UTF-8?B?" +
                                     QString::fromLatin1(QStringLiteral("Kestrone hat 2 unbekannte Geräte "
                                                                        "gefunden!")
                                                             .toUtf8()
                                                             .toBase64()) +
                                     "?="}}
            << QStringList() << twoLines << QJsonObject();
        // Gotify gets its token in X-Gotify-Key rather than in authorization, and a JSON body
        // holding the same device lines as ntfy, at priority 8 for an end-of-scan alert.
        QTest::newRow("Gotify, unknown devices")
            << int(TPushService::Gotify) << QString() << QString() << unknownAlert()
            << QStringLiteral("POST /message HTTP/1.1")
            << Headers{{"x-gotify-key", "AbCgotifyToken.1"}, {"content-type", "application/json"}}
            << QStringList{"authorization"} << QString()
            << QJsonObject{{"message", twoLines},
                           {"priority", 8},
                           {"title", "Kestrone has found 2 unrecognised devices!"}};
        // An event alert has priority 5 here, and the server's path is kept in front of message.
        QTest::newRow("Gotify, gone, server with a path")
            << int(TPushService::Gotify) << QStringLiteral("/gotify/") << QString() << goneAlert()
            << QStringLiteral("POST /gotify/message HTTP/1.1")
            << Headers{{"x-gotify-key", "AbCgotifyToken.1"}} << QStringList() << QString()
            << QJsonObject{{"message", "Offline: 192.168.1.20 drucker.lan"},
                           {"priority", 5},
                           {"title", "Kestrone: a watched device went offline"}};
        // The webhook URL's path and query reach the request line unchanged, and no token header
        // of either kind is sent.
        QTest::newRow("webhook, unknown devices")
            << int(TPushService::Webhook) << QStringLiteral("/hooks/kestrone?site=home") << QString()
            << unknownAlert() << QStringLiteral("POST /hooks/kestrone?site=home HTTP/1.1")
            << Headers{{"content-type", "application/json"}} << QStringList{"authorization", "x-gotify-key"}
            << QString()
            << webhookBody("unknown",
                           "192.168.1.20  52-54-00-0A-0B-0C  drucker.lan\n192.168.1.21  02-00-00-00-00-11",
                           "Kestrone has found 2 unrecognised devices!", "2026-12-14T10:15:02+01:00",
                           {deviceJson("192.168.1.20", "by the door", "unknown", false, "5254000A0B0C",
                                       "drucker.lan", "Example Print"),
                            deviceJson("192.168.1.21", "", "unknown", false, "020000000011", "", "")});
        // Without a path the request line is POST /, and the device's event is the alert's kind.
        QTest::newRow("webhook, gone in summer time")
            << int(TPushService::Webhook) << QString() << QString() << goneAlert()
            << QStringLiteral("POST / HTTP/1.1") << Headers{{"content-type", "application/json"}}
            << QStringList() << QString()
            << webhookBody("gone", "Offline: 192.168.1.20 drucker.lan",
                           "Kestrone: a watched device went offline", "2026-07-01T23:00:00+02:00",
                           {deviceJson("192.168.1.20", "by the door", "gone", true, "5254000A0B0C",
                                       "drucker.lan", "Example Print")});
        // No headers are checked for this row; the body alone shows each device's kind taken from
        // DeviceKinds.
        QTest::newRow("webhook, events of two kinds")
            << int(TPushService::Webhook) << QString() << QString() << mixedAlert()
            << QStringLiteral("POST / HTTP/1.1") << Headers() << QStringList() << QString()
            << webhookBody(
                   "event", "Offline: 192.168.1.20 drucker.lan\nAnother MAC at 192.168.1.1",
                   "Kestrone: a watched device went offline", "2026-07-01T23:00:00+02:00",
                   {deviceJson("192.168.1.20", "by the door", "back", true, "5254000A0B0C", "drucker.lan",
                               "Example Print"),
                    deviceJson("192.168.1.1", "", "mac-changed", true, "020000000011", "router", "")});
    }

    void requests()
    {
        QFETCH(int, service);
        QFETCH(QString, path);
        QFETCH(QString, ntfyToken);
        QFETCH(TAlert, alert);
        QFETCH(QString, line);
        QFETCH(Headers, headers);
        QFETCH(QStringList, absent);
        QFETCH(QString, text);
        QFETCH(QJsonObject, json);

        PushTestServer server;
        QString error;
        // Default options: a plain http server started with status 200.
        QVERIFY2(server.start({}, &error), qPrintable(error));
        TSettings settings = settingsFor(TPushService(service), server.url() + path);
        settings.NtfyToken = ntfyToken;
        // Services must list exactly the one service the row switched on before anything is sent.
        QCOMPARE(TPushSender::Services(settings), QList<TPushService>{TPushService(service)});

        // Send returns an empty string on success; the server must then have read exactly one
        // request.
        QCOMPARE(TPushSender::Send(settings, alert), QString());
        const QList<PushTestServer::TRequest> requests = server.requests();
        QCOMPARE(requests.size(), 1);
        const PushTestServer::TRequest &request = requests.first();
        QCOMPARE(request.line, line);
        for (auto it = headers.cbegin(); it != headers.cend(); ++it)
            QCOMPARE(request.headers.value(it.key()), it.value());
        for (const QString &name : absent)
            QVERIFY2(!request.headers.contains(name), qPrintable(name));
        // A token never travels in the URL.
        QVERIFY(!request.line.contains(QLatin1String("Token")) &&
                !request.line.contains(QLatin1String("tk_")));
        // An empty json column means the row checks a text body, compared as it stands; otherwise
        // the body must parse to an object equal to the row's.
        if (json.isEmpty()) {
            QCOMPARE(request.body, text);
        } else {
            QJsonParseError parseError;
            const QJsonDocument body = QJsonDocument::fromJson(request.body.toUtf8(), &parseError);
            QVERIFY2(body.isObject(), qPrintable(parseError.errorString() + ": " + request.body));
            QCOMPARE(body.object(), json);
        }
    }

    // Every service switched on gets the alert, each once; a service switched off or without its
    // server (ntfy: its topic) gets nothing.
    void onlyServicesSwitchedOn()
    {
        PushTestServer server;
        QString error;
        QVERIFY2(server.start({}, &error), qPrintable(error));
        TSettings settings = settingsFor(TPushService::Webhook, server.url() + "/hook");
        settings.GotifyEnabled = true;
        settings.GotifyServer = server.url();
        settings.NtfyEnabled = true;
        // ntfy is on and has a server and a token but no topic, so it is left out of Services and
        // gets no request.
        settings.NtfyServer = server.url(); // no topic
        settings.NtfyToken = QStringLiteral("unused");
        QCOMPARE(TPushSender::Services(settings),
                 (QList<TPushService>{TPushService::Gotify, TPushService::Webhook}));
        QCOMPARE(TPushSender::Send(settings, unknownAlert()), QString());
        QStringList lines;
        for (const PushTestServer::TRequest &request : server.requests())
            lines << request.line;
        // The request lines arrive in the order Services gives: Gotify first, then the webhook.
        QCOMPARE(lines, (QStringList{"POST /message HTTP/1.1", "POST /hook HTTP/1.1"}));

        settings.GotifyEnabled = false;
        settings.WebhookEnabled = false;
        // With both others off, the ntfy setting without a topic does not count as configured on
        // its own.
        QVERIFY(!TPushSender::Configured(settings));
    }

    void statuses_data()
    {
        QTest::addColumn<int>("service");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("failure");
        // 401 and 403 alike count as a refused token and name the status; other statuses are
        // reported as the server's answer.
        QTest::newRow("ntfy, token refused")
            << int(TPushService::Ntfy) << 401 << "ntfy: the server refused the access token (status 401)";
        QTest::newRow("Gotify, token refused")
            << int(TPushService::Gotify) << 401 << "Gotify: the server refused the access token (status 401)";
        QTest::newRow("ntfy, topic forbidden")
            << int(TPushService::Ntfy) << 403 << "ntfy: the server refused the access token (status 403)";
        QTest::newRow("webhook, server error")
            << int(TPushService::Webhook) << 500 << "webhook: the server answered with status 500";
        // A 302 is a failure: the send does not follow the redirect.
        QTest::newRow("webhook, redirect not followed")
            << int(TPushService::Webhook) << 302 << "webhook: the server answered with status 302";
        // An empty failure marks this status as a successful send.
        QTest::newRow("webhook, accepted") << int(TPushService::Webhook) << 202 << QString();
    }

    void statuses()
    {
        QFETCH(int, service);
        QFETCH(int, status);
        QFETCH(QString, failure);
        PushTestServer server;
        QString error;
        QVERIFY2(server.start(PushTestServer::Options::Answering(status), &error), qPrintable(error));
        const TSettings settings = settingsFor(TPushService(service), server.url());
        const QString got = TPushSender::Send(settings, unknownAlert());
        QCOMPARE(got, failure);
        // The message never carries a token.
        QVERIFY(!got.contains(settings.GotifyToken) || settings.GotifyToken.isEmpty());
        // Exactly one request per send, so a failing status is not retried.
        QCOMPARE(server.requests().size(), 1);
    }

    // Nothing listens: the failure names the service and the connection.
    void nothingListens()
    {
        TSettings settings = settingsFor(TPushService::Ntfy, QStringLiteral("http://127.0.0.1:9"));
        const QString failure = TPushSender::Send(settings, unknownAlert());
        // The service's name leads the failure, and text beyond that prefix shows that a reason is
        // given.
        QVERIFY2(failure.startsWith(QLatin1String("ntfy: ")) && failure.size() > 6, qPrintable(failure));
    }

    // A server that takes the connection and never answers: the send ends at the time limit, in
    // the background, and the failure is told once per failing stretch: not again while it keeps
    // failing, again after a send that worked.
    void silentServerToldOncePerStretch()
    {
        PushTestServer silent;
        PushTestServer working;
        QString error;
        QVERIFY2(silent.start(PushTestServer::Options::Silent(), &error), qPrintable(error));
        QVERIFY2(working.start({}, &error), qPrintable(error));

        TAlertFailures failures;
        QSignalSpy told(&failures, &TAlertFailures::toTell);
        TPushOptions options;
        // A limit of 1.5 s against the 20 s wait below: the silent server can end the send only
        // through the limit.
        options.TimeLimitMs = 1500;
        const auto sendTo = [&](const QString &url) {
            bool done = false;
            QString failure;
            // The thread hands its failure back through the callback, which sets done and failure
            // by reference; qWaitFor keeps the event loop running until then.
            auto *thread = new TPushThread(
                TPushSender::Requests(settingsFor(TPushService::Webhook, url), unknownAlert()), options,
                &failures, [&](const QString &f) {
                    done = true;
                    failure = f;
                });
            thread->Send();
            if (!QTest::qWaitFor([&] { return done; }, 20000))
                return QStringLiteral("no hand-back");
            // The outcome goes to failures as TAlertChannel::Push, a success when the failure is
            // empty; toTell is what the test counts.
            failures.Outcome(TAlertChannel::Push, failure.isEmpty(),
                             QStringLiteral("push failed: ") + failure);
            return failure;
        };

        QString failure = sendTo(silent.url());
        QVERIFY2(failure.startsWith(QLatin1String("webhook: ")) &&
                     failure.contains(QLatin1String("timed out")),
                 qPrintable(failure));
        // Trace: the first failure is told (1); a second failure in the same stretch is not (1); a
        // success ends the stretch quietly (1); the next failure is told again (2).
        QCOMPARE(told.size(), 1);
        QVERIFY(!sendTo(silent.url()).isEmpty());
        QCOMPARE(told.size(), 1);
        QCOMPARE(sendTo(working.url()), QString());
        QCOMPARE(told.size(), 1);
        QVERIFY(!sendTo(silent.url()).isEmpty());
        QCOMPARE(told.size(), 2);
    }

    // The time limit covers all the services together: after a silent one used it up, the next
    // is not tried.
    void timeLimitCoversEveryService()
    {
        PushTestServer silent;
        PushTestServer working;
        QString error;
        QVERIFY2(silent.start(PushTestServer::Options::Silent(), &error), qPrintable(error));
        QVERIFY2(working.start({}, &error), qPrintable(error));
        TSettings settings = settingsFor(TPushService::Gotify, silent.url());
        settings.WebhookEnabled = true;
        settings.WebhookURL = working.url();
        TPushOptions options;
        // 1.2 s for all services together: Gotify on the silent server uses all of it, so the
        // webhook is reported as out of time.
        options.TimeLimitMs = 1200;
        const QString failure = TPushSender::Send(settings, unknownAlert(), options);
        QVERIFY2(failure.contains(QLatin1String("webhook: the time limit ran out")), qPrintable(failure));
        // The working server read nothing: the webhook was never tried.
        QCOMPARE(working.requests().size(), 0);
    }

    // Cancel gives a send to a silent server up.
    void cancel()
    {
        PushTestServer silent;
        QString error;
        QVERIFY2(silent.start(PushTestServer::Options::Silent(), &error), qPrintable(error));
        // A bare QObject serves as the hand-back's receiver; only the callback matters here.
        QObject receiver;
        bool done = false;
        QString failure;
        auto *thread = new TPushThread(
            TPushSender::Requests(settingsFor(TPushService::Ntfy, silent.url()), unknownAlert()),
            TPushOptions(), &receiver, [&](const QString &f) {
                done = true;
                failure = f;
            });
        thread->Send();
        // Cancel comes right after Send, before the silent server could answer; the failure still
        // names ntfy.
        thread->Cancel();
        QVERIFY(QTest::qWaitFor([&] { return done; }, 20000)); // the default limit is 30 s
        QVERIFY2(failure.startsWith(QLatin1String("ntfy: ")), qPrintable(failure));
    }

    void https_data()
    {
        QTest::addColumn<QString>("certName");
        QTest::addColumn<bool>("trustAuthority");
        QTest::addColumn<bool>("delivered");
        // Rows: with the test authority trusted the alert is delivered; left to the system's store
        // it is refused; a certificate for another name is refused even with the authority
        // trusted.
        QTest::newRow("trusted authority") << "server" << true << true;
        QTest::newRow("authority not in the system's store") << "server" << false << false;
        QTest::newRow("certificate for another name") << "other" << true << false;
    }

    void https()
    {
        QFETCH(QString, certName);
        QFETCH(bool, trustAuthority);
        QFETCH(bool, delivered);
        if (!m_haveCerts)
            QSKIP(qPrintable(m_certError));
        PushTestServer server;
        QString error;
        PushTestServer::Options serverOptions;
        serverOptions.certDir = m_certs.path();
        serverOptions.certName = certName;
        QVERIFY2(server.start(serverOptions, &error), qPrintable(error));
        // The server runs https because certDir is set.
        QVERIFY(server.url().startsWith(QLatin1String("https://")));
        TPushOptions options;
        // Without CaFile the client checks against the system's trust store, which the row expects
        // to lack the test authority.
        if (trustAuthority)
            options.CaFile = m_certs.path() + QStringLiteral("/ca.crt");
        const QString failure =
            TPushSender::Send(settingsFor(TPushService::Gotify, server.url()), unknownAlert(), options);
        QCOMPARE(failure.isEmpty(), delivered);
        // A refused handshake means the server read no request at all.
        QCOMPARE(server.requests().size(), delivered ? 1 : 0);
        if (!delivered)
            QVERIFY2(failure.startsWith(QLatin1String("Gotify: ")), qPrintable(failure));
    }

    // Only http and https: another scheme is refused before anything is sent.
    void otherSchemesRefused()
    {
        TSettings settings = settingsFor(TPushService::Webhook, QStringLiteral("file:///etc/passwd"));
        QVERIFY(!TPushSender::Send(settings, unknownAlert()).isEmpty());
        settings.WebhookURL = QStringLiteral("ftp://127.0.0.1:9/x");
        QVERIFY(!TPushSender::Send(settings, unknownAlert()).isEmpty());
    }
};

// Runs the tests with a core application only, without a GUI.
QTEST_GUILESS_MAIN(tst_PushSender)
#include "tst_pushsender.moc"
