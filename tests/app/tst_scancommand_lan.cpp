// `kestrone --scan` end to end, inside the test LAN's scanner namespace: the real program,
// the real probes, a real settings file, and a mail server and a push server on the namespace's
// loopback.
#include "../alert/PushTestServer.h"
#include "../mail/SmtpTestServer.h"
#include "LanTestMain.h"
#include "net/NetPlatform.h"
#include "net/VendorTable.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/resource.h>

namespace {

// The outcome of one run of the program. exitCode stays -1 and both outputs stay empty when the
// run did not finish in time.
struct Run
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// The MAC of a role with ":" replaced by "-", the form that the text output and the settings use
// unless MACDelim says otherwise. For example, "aa:bb" becomes "aa-bb".
QString macText(const QString &role)
{
    return TLanEnv::Get()
        .Value(QStringLiteral("KES_LAN_%1_MAC").arg(role))
        .replace(QLatin1Char(':'), QLatin1Char('-'));
}

// The dotted text of the role's IPv4 address, which is the first column of a row.
QString ipText(const QString &role)
{
    return FormatIPv4(TLanEnv::Get().Ip(role));
}

} // namespace

class TestScanCommandLan : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before each test function, and before each of its data rows, so every case starts with
    // a new empty directory and no settings file.
    void init();
    // Deleting the QTemporaryDir removes the directory and the settings file written in it.
    void cleanup() { delete dir; }
    void errorsExitTwo();
    void freshFileScansTheDefaultRoutesAdapter();
    void freshFileThenMarkedKnown_data();
    void freshFileThenMarkedKnown();
    void jsonRows();
    void alertMail();
    void refusedAlertMailIsAnError();
    void pushServices_data();
    void pushServices();
    void hostileWebPages();
    void privateAddressPolicy_data();
    void privateAddressPolicy();

private:
    // Always passes --scan and --config with the per-test settings file; extra is appended after
    // them.
    Run scan(const QStringList &extra = {});
    // The LAN's devices plus this computer, which is the set of hosts a scan of the LAN lists.
    QStringList roles() const;
    // A settings file: the LAN's adapter, the MAC form with ":", the alert e-mail to
    // ops@kes.test through server.
    bool writeMailConfig(const QString &server);
    // A settings file: the LAN's adapter, and the Push section's attributes as given.
    bool writePushConfig(const QString &pushAttributes);

    // Owned by the test: init creates it and cleanup deletes it.
    QTemporaryDir *dir = nullptr;
    QString config;
};

void TestScanCommandLan::init()
{
    dir = new QTemporaryDir;
    config = dir->filePath(QStringLiteral("Kestrone.cfg"));
}

QStringList TestScanCommandLan::roles() const
{
    QStringList all = TLanEnv::Get().Devices();
    all.append(QStringLiteral("SCANNER"));
    return all;
}

bool TestScanCommandLan::writeMailConfig(const QString &server)
{
    QFile file(config);
    // True only when the file opened and at least one byte was written; the file is truncated by
    // WriteOnly.
    return file.open(QIODevice::WriteOnly) &&
           file.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<CONFIG>\n"
                                     "  <General IfName=\"%1\" Language=\"English\"/>\n"
                                     "  <View MACDelim=\":\"/>\n"
                                     "  <Advanced EnableMail=\"True\" MailServer=\"%2\" "
                                     "Recipients=\"ops@kes.test\"/>\n"
                                     "</CONFIG>\n")
                          .arg(TLanEnv::Get().Value(QStringLiteral("KES_LAN_SCANNER_IF")), server)
                          .toUtf8()) > 0;
}

// pushAttributes is inserted as-is into the Push element, so callers must give complete, quoted
// XML attributes.
bool TestScanCommandLan::writePushConfig(const QString &pushAttributes)
{
    QFile file(config);
    return file.open(QIODevice::WriteOnly) &&
           file.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<CONFIG>\n"
                                     "  <General IfName=\"%1\" Language=\"English\"/>\n"
                                     "  <Push %2/>\n"
                                     "</CONFIG>\n")
                          .arg(TLanEnv::Get().Value(QStringLiteral("KES_LAN_SCANNER_IF")), pushAttributes)
                          .toUtf8()) > 0;
}

Run TestScanCommandLan::scan(const QStringList &extra)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir->filePath(QStringLiteral("xdg")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir->path());
    // A fixed locale, so the program's output does not depend on the caller's settings. The D-Bus
    // session address is removed so the run stays off the caller's session bus.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(KESTRONE_PROGRAM),
                  QStringList{QStringLiteral("--scan"), QStringLiteral("--config"), config} + extra);
    Run run;
    // On a 120 s timeout the result keeps exitCode -1 and no output, so a hung run fails the
    // caller's exit code check.
    if (!process.waitForFinished(120000))
        return run;
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

void TestScanCommandLan::errorsExitTwo()
{
    // wlan9 is an adapter name that the namespace does not have. The program must refuse the run
    // with exit code 2 and say so on standard error.
    Run run = scan({QStringLiteral("--interface"), QStringLiteral("wlan9")});
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains("Selected network adapter is unavailable: wlan9"), run.err.constData());
}

// No adapter chosen: --scan takes the one of the default route for this run, says so and stores
// nothing; --interfaces marks it.
void TestScanCommandLan::freshFileScansTheDefaultRoutesAdapter()
{
    const QString adapter = TLanEnv::Get().Value(QStringLiteral("KES_LAN_SCANNER_IF"));
    Run run = scan();
    // Exit code 1 means the scan found unknown devices. Here every device but the automatically
    // marked ones is unknown.
    QVERIFY2(run.exitCode == 1, run.err.constData()); // the LAN's devices are unknown
    QVERIFY2(run.err.contains(
                 QStringLiteral("scanning %1, the adapter of the default route").arg(adapter).toUtf8()),
             run.err.constData());
    QVERIFY(run.out.contains(ipText(QStringLiteral("GATEWAY")).toUtf8() + '\t'));
    QFile saved(config);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    // The adapter was only taken for this run, so the saved file must not name it in IfName.
    QVERIFY(!saved.readAll().contains(QStringLiteral("IfName=\"%1\"").arg(adapter).toUtf8()));

    QProcess interfaces;
    // Runs without --config and without the test's environment: listing the adapters needs no
    // settings file.
    interfaces.start(QStringLiteral(KESTRONE_PROGRAM), {QStringLiteral("--interfaces")});
    QVERIFY(interfaces.waitForFinished(30000));
    QCOMPARE(interfaces.exitCode(), 0);
    const QList<QByteArray> lines = interfaces.readAllStandardOutput().split('\n');
    QCOMPARE(lines.first(), QByteArray("Name\tDisplay name\tAddress\tDefault route"));
    bool listed = false;
    for (const QByteArray &line : lines) {
        const QList<QByteArray> fields = line.split('\t');
        // Only lines with exactly four fields count, so a blank final line or any other text is
        // skipped.
        if (fields.size() == 4 && fields[0] == adapter.toUtf8()) {
            listed = true;
            // The address field is the scanner's IP followed by "/" and, after it, the prefix
            // length.
            QVERIFY2(fields[2].startsWith(ipText(QStringLiteral("SCANNER")).toUtf8() + '/'),
                     line.constData());
            QCOMPARE(fields[3], QByteArray("yes"));
        }
    }
    QVERIFY(listed);
}

void TestScanCommandLan::freshFileThenMarkedKnown_data()
{
    // When true, the test seeds the settings file before the run; otherwise the file is created by
    // the program.
    QTest::addColumn<bool>("storesStandard"); // the file holds only FastSweep="False"
    QTest::addColumn<bool>("fast");           // --fast
    QTest::newRow("standard sweep stored") << true << false;
    // The --fast given on the command line must not overwrite the stored FastSweep="False".
    QTest::newRow("fast sweep for this run") << true << true;
    QTest::newRow("fast sweep by default") << false << false;
}

void TestScanCommandLan::freshFileThenMarkedKnown()
{
    QFETCH(bool, storesStandard);
    QFETCH(bool, fast);
    const TLanEnv &lan = TLanEnv::Get();
    if (storesStandard) {
        QFile seed(config);
        QVERIFY(seed.open(QIODevice::WriteOnly));
        seed.write("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<CONFIG>\n  <Advanced FastSweep=\"False\"/>\n"
                   "</CONFIG>\n");
    }
    QStringList iface = {QStringLiteral("--interface"), lan.Value(QStringLiteral("KES_LAN_SCANNER_IF"))};
    if (fast)
        iface.append(QStringLiteral("--fast"));
    Run run = scan(iface);
    QVERIFY2(run.exitCode == 1, run.err.constData());

    QList<QByteArray> lines = run.out.split('\n');
    // Every line ends in "\r\n". Splitting on '\n' leaves an empty last element, which is dropped,
    // and then each line loses its '\r'.
    QVERIFY(run.out.endsWith("\r\n"));
    lines.removeLast();
    for (QByteArray &line : lines) {
        QVERIFY(line.endsWith('\r'));
        line.chop(1);
    }
    // The header row and then its underline row, one "=" per character of each column name.
    QCOMPARE(lines.at(0), QByteArray("IP address\tMAC address\tRTT\tName\tInfo\tVendor"));
    QCOMPARE(lines.at(1), QByteArray("==========\t===========\t===\t====\t====\t======"));
    lines = lines.mid(2);

    // Exactly the LAN's hosts, sorted by IP address.
    QStringList expectedIps;
    QList<uint32_t> addresses;
    for (const QString &role : roles())
        addresses.append(lan.Ip(role));
    std::sort(addresses.begin(), addresses.end());
    for (uint32_t a : addresses)
        expectedIps.append(FormatIPv4(a));
    QStringList ips;
    QHash<QString, QStringList> rows;
    for (const QByteArray &line : lines) {
        const QStringList fields = QString::fromUtf8(line).split(QLatin1Char('\t'));
        // Six columns on every row: address, MAC, RTT, name, info and vendor.
        QCOMPARE(fields.size(), 6);
        ips.append(fields[0]);
        rows.insert(fields[0], fields);
    }
    // Compares order and membership at once: no host missing, none extra, none out of order.
    QCOMPARE(ips, expectedIps);

    for (const QString &role : roles()) {
        const QStringList fields = rows.value(ipText(role));
        QCOMPARE(fields[1], macText(role));
        QCOMPARE(fields[3], lan.Name(role));
        // QUIET's MAC is locally administered: no vendor, and the column says so.
        QCOMPARE(fields[5],
                 lan.Mac(role).IsPrivate() ? QStringLiteral("Private address") : VendorOf(lan.Mac(role)));
        // QUIET gives no round-trip time, so its RTT column is "---". Every other host shows a
        // number followed by " ms".
        if (role == QLatin1String("QUIET"))
            QCOMPARE(fields[2], QStringLiteral("---"));
        else
            QVERIFY2(fields[2].endsWith(QStringLiteral(" ms")),
                     qPrintable(role + QLatin1Char(' ') + fields[2]));
        if (role == QLatin1String("SLOW")) {
            // The number before the space. For example, "212 ms" gives 212, which must be at least
            // KES_LAN_SLOW_RTT_MS minus 5 and below 400.
            const int rtt = fields[2].section(QLatin1Char(' '), 0, 0).toInt();
            QVERIFY2(rtt >= lan.Number(QStringLiteral("KES_LAN_SLOW_RTT_MS")) - 5 && rtt < 400,
                     qPrintable(fields[2]));
        }
    }
    QCOMPARE(rows.value(ipText(QStringLiteral("SCANNER")))[4], QStringLiteral("This computer"));
    QCOMPARE(rows.value(ipText(QStringLiteral("GATEWAY")))[4], QStringLiteral("Internet gateway"));
    // The settings enable no page titles here, so the printer's info column is empty.
    QCOMPARE(rows.value(ipText(QStringLiteral("PRINTER")))[4], QString()); // titles are off by default

    // The cache was saved; the adapter and the sweep given for this run were not stored.
    QFile file(config);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QByteArray saved = file.readAll();
    file.close();
    // A seeded "False" survives the run, even with --fast. A fresh file gets the default
    // FastSweep="True" written.
    QVERIFY(saved.contains(storesStandard ? "FastSweep=\"False\"" : "FastSweep=\"True\""));
    // The saved cache holds one item for each host the scan listed.
    QVERIFY(saved.contains("Count=\"" + QByteArray::number(roles().size()) + "\""));
    QVERIFY(!saved.contains("IfName=\"eth0\""));
    // Only this computer and the gateway are marked known on a first scan, which is the same pair
    // that the JSON test checks below.
    QCOMPARE(saved.count("Known=\"True\""), 2);

    // Mark every device known by hand; the next run lists only known devices.
    saved.replace("Known=\"False\"", "Known=\"True\"");
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(saved);
    file.close();
    run = scan(iface);
    // With no unknown device left, the scan exits with 0.
    QVERIFY2(run.exitCode == 0, run.err.constData());
    QVERIFY(file.open(QIODevice::ReadOnly));
    saved = file.readAll();
    QCOMPARE(saved.count("Known=\"True\""), roles().size());
    // The automatic comments of this computer and the gateway are kept in the settings after the
    // second run.
    QVERIFY(saved.contains("Comment=\"This computer\""));
    QVERIFY(saved.contains("Comment=\"Internet gateway\""));
    QVERIFY(run.out.contains("\tThis computer\t"));
}

// --json: one document with the adapter and every row, each field typed; marks, comments and
// last-seen times from the saved cache.
void TestScanCommandLan::jsonRows()
{
    const TLanEnv &lan = TLanEnv::Get();
    const QString adapter = lan.Value(QStringLiteral("KES_LAN_SCANNER_IF"));
    const Run run = scan({QStringLiteral("--interface"), adapter, QStringLiteral("--json")});
    QVERIFY2(run.exitCode == 1, run.err.constData());
    QJsonParseError error;
    // A parse failure gives an empty object; the error check below then reports why.
    const QJsonObject report = QJsonDocument::fromJson(run.out, &error).object();
    QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));
    QCOMPARE(report.value(QStringLiteral("format")), QJsonValue(1));
    QCOMPARE(report.value(QStringLiteral("program")), QJsonValue(QStringLiteral("Kestrone")));
    QCOMPARE(report.value(QStringLiteral("version")), QJsonValue(QStringLiteral(KESTRONE_VERSION)));
    QCOMPARE(report.value(QStringLiteral("adapter")), QJsonValue(adapter));

    const QJsonArray devices = report.value(QStringLiteral("devices")).toArray();
    QList<uint32_t> addresses;
    for (const QString &role : roles())
        addresses.append(lan.Ip(role));
    std::sort(addresses.begin(), addresses.end());
    QCOMPARE(devices.size(), addresses.size());
    // lastSeen must lie within the past five minutes, up to now.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-300);
    for (int i = 0; i < devices.size(); ++i) {
        const QJsonObject device = devices[i].toObject();
        QString role;
        // Finds the role whose address sits at this position of the sorted list; each address
        // belongs to one role.
        for (const QString &r : roles()) {
            if (lan.Ip(r) == addresses[i])
                role = r;
        }
        QVERIFY(!role.isEmpty());
        QCOMPARE(device.value(QStringLiteral("address")), QJsonValue(FormatIPv4(addresses[i]))); // sorted
        QCOMPARE(device.value(QStringLiteral("mac")),
                 QJsonValue(macText(role).remove(QLatin1Char('-')).toUpper()));
        QCOMPARE(device.value(QStringLiteral("name")), QJsonValue(lan.Name(role)));
        // Every source's name as text; the reverse lookup's is the one this LAN gives.
        const QJsonObject names = device.value(QStringLiteral("names")).toObject();
        // QJsonObject::keys is sorted, so this also checks that there is no source beyond these
        // four.
        QCOMPARE(names.keys(), (QStringList{"dns", "mdns", "netbios", "upnp"}));
        for (const QJsonValue &name : names)
            QVERIFY(name.isString());
        QCOMPARE(names.value(QStringLiteral("dns")), QJsonValue(lan.Name(role)));
        QVERIFY(device.value(QStringLiteral("upnp")).toObject().value(QStringLiteral("model")).isString());
        QCOMPARE(device.value(QStringLiteral("vendor")), QJsonValue(VendorOf(lan.Mac(role))));
        QCOMPARE(device.value(QStringLiteral("private")), QJsonValue(lan.Mac(role).IsPrivate()));
        const QJsonValue rtt = device.value(QStringLiteral("rtt"));
        // QUIET's round-trip time is JSON null. Every other host has a number from 0 up to, but
        // not including, 400 ms.
        if (role == QLatin1String("QUIET"))
            QVERIFY(rtt.isNull());
        else
            QVERIFY2(rtt.isDouble() && rtt.toDouble() >= 0 && rtt.toDouble() < 400, qPrintable(role));
        // Only this computer and the gateway are known on a fresh file, and only they carry a
        // comment, which info repeats.
        const bool marked = role == QLatin1String("SCANNER") || role == QLatin1String("GATEWAY");
        QCOMPARE(device.value(QStringLiteral("known")), QJsonValue(marked));
        const QString comment = role == QLatin1String("SCANNER")   ? QStringLiteral("This computer")
                                : role == QLatin1String("GATEWAY") ? QStringLiteral("Internet gateway")
                                                                   : QString();
        QCOMPARE(device.value(QStringLiteral("comment")), QJsonValue(comment));
        QCOMPARE(device.value(QStringLiteral("info")), QJsonValue(comment));
        const QString lastSeen = device.value(QStringLiteral("lastSeen")).toString();
        const QDateTime seen = QDateTime::fromString(lastSeen, Qt::ISODate);
        QVERIFY2(seen.isValid() && seen >= before && seen <= QDateTime::currentDateTime(),
                 qPrintable(lastSeen));
        // Seconds and the UTC offset, always.
        QVERIFY2(
            QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d[+-]\\d\\d:\\d\\d$"))
                .match(lastSeen)
                .hasMatch(),
            qPrintable(lastSeen));
    }
}

void TestScanCommandLan::alertMail()
{
    const TLanEnv &lan = TLanEnv::Get();
    SmtpTestServer server;
    QString error;
    // Default options: the server accepts every recipient.
    QVERIFY2(server.start({}, &error), qPrintable(error));
    QVERIFY(writeMailConfig(server.serverText()));

    const Run run = scan();
    QVERIFY2(run.exitCode == 1, run.err.constData());
    const QList<QJsonObject> messages = server.eventsOf(QStringLiteral("message"));
    QCOMPARE(messages.size(), 1);
    const QByteArray data =
        QByteArray::fromBase64(messages.first().value(QStringLiteral("data")).toString().toLatin1());
    // The subject is MIME encoded-word base64 of UTF-8. The count is the LAN's devices minus the
    // gateway; for example, 6 devices give "Kestrone has found 5 unrecognised devices!".
    QVERIFY(data.contains("Subject: =?utf-8?B?" +
                          QByteArray("Kestrone has found " + QByteArray::number(lan.Devices().size() - 1) +
                                     " unrecognised devices!")
                              .toBase64() +
                          "?="));
    const QByteArray body =
        QByteArray::fromBase64(data.mid(data.indexOf("\r\n\r\n") + 4).replace("\r\n", ""));
    QList<QByteArray> bodyLines = body.split('\n');
    // The body ends with a line break, so the split leaves one empty element at the end.
    QCOMPARE(bodyLines.takeLast(), QByteArray());
    // Exactly the unknown devices: every LAN host but this computer and the gateway.
    QStringList expected;
    QList<uint32_t> addresses;
    // Devices() does not include SCANNER, so leaving out GATEWAY leaves exactly the unknown hosts.
    for (const QString &role : lan.Devices()) {
        if (role != QLatin1String("GATEWAY"))
            addresses.append(lan.Ip(role));
    }
    std::sort(addresses.begin(), addresses.end());
    for (uint32_t a : addresses) {
        for (const QString &role : lan.Devices()) {
            if (lan.Ip(role) == a)
                expected.append(ipText(role) + QLatin1Char('\t') +
                                lan.Value(QStringLiteral("KES_LAN_%1_MAC").arg(role)) + QLatin1Char('\t') +
                                lan.Name(role));
        }
    }
    QStringList got;
    for (QByteArray line : bodyLines) {
        QVERIFY(line.endsWith('\r'));
        line.chop(1);
        const QStringList fields = QString::fromUtf8(line).split(QLatin1Char('\t'));
        QCOMPARE(fields.size(), 4);
        // The third field is a time, so it is only checked for being present and left out of the
        // comparison.
        QVERIFY(!fields[2].isEmpty()); // the time the row was examined
        got.append(fields[0] + QLatin1Char('\t') + fields[1] + QLatin1Char('\t') + fields[3]);
    }
    QCOMPARE(got, expected);
}

// A mail server that refuses the recipient: the rows are printed and the file saved all the
// same, then the reason goes to standard error and the run exits with 2.
void TestScanCommandLan::refusedAlertMailIsAnError()
{
    SmtpTestServer::Options options;
    // The server answers RCPT TO for this address with a refusal. The program must report 550.
    options.refused = {QStringLiteral("ops@kes.test")};
    SmtpTestServer server;
    QString error;
    QVERIFY2(server.start(options, &error), qPrintable(error));
    QVERIFY(writeMailConfig(server.serverText()));
    // Opened only after the run, to read what the scan saved.
    QFile file(config);

    const Run run = scan();
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains("kestrone: E-mail sending failed: 550"), run.err.constData());
    QVERIFY(run.out.contains(ipText(QStringLiteral("GATEWAY")).toUtf8() + '\t'));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The cache was saved with every host despite the failed mail.
    QVERIFY(file.readAll().contains("Count=\"" + QByteArray::number(roles().size()) + "\""));
    // Nothing was delivered, since the only recipient was refused.
    QVERIFY(server.eventsOf(QStringLiteral("message")).isEmpty());
}

// --scan sends the alert to the push services of the settings file: the webhook gets every
// unknown device (every LAN host but this computer and the gateway); a refused token is an error
// like a refused e-mail, after the rows.
void TestScanCommandLan::pushServices_data()
{
    // Each row's %1 is replaced with the test server's URL.
    QTest::addColumn<QString>("attributes"); // %1: the server's URL
    // The HTTP status that the test server answers every request with.
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QByteArray>("error");
    QTest::newRow("webhook") << "WebhookEnabled=\"True\" WebhookURL=\"%1/hook\"" << 200 << 1
                             << "POST /hook HTTP/1.1" << QByteArray();
    QTest::newRow("Gotify refuses the token")
        << "GotifyEnabled=\"True\" GotifyServer=\"%1\" GotifyToken=\"wrong\"" << 401 << 2
        << "POST /message HTTP/1.1"
        << QByteArray(
               "kestrone: The alert could not be sent to a push service: Gotify: the server refused the "
               "access token (status 401)");
}

void TestScanCommandLan::pushServices()
{
    QFETCH(QString, attributes);
    QFETCH(int, status);
    QFETCH(int, exitCode);
    QFETCH(QString, line);
    QFETCH(QByteArray, error);
    const TLanEnv &lan = TLanEnv::Get();
    PushTestServer server;
    QString startError;
    // The server answers every request with the row's status.
    QVERIFY2(server.start(PushTestServer::Options::Answering(status), &startError), qPrintable(startError));
    QVERIFY(writePushConfig(attributes.arg(server.url())));

    const Run run = scan();
    QVERIFY2(run.exitCode == exitCode, run.err.constData());
    if (!error.isEmpty())
        QVERIFY2(run.err.contains(error), run.err.constData());
    QVERIFY(run.out.contains(ipText(QStringLiteral("GATEWAY")).toUtf8() + '\t'));
    // Waits while the event loop runs until the server has recorded one request.
    QTRY_COMPARE(server.requests().size(), 1);
    const PushTestServer::TRequest request = server.requests().first();
    QCOMPARE(request.line, line);
    // Only the webhook's answer is a success; the Gotify row stops after checking the request
    // line.
    if (status != 200)
        return;
    const QJsonObject body = QJsonDocument::fromJson(request.body.toUtf8()).object();
    QCOMPARE(body.value(QStringLiteral("event")).toString(), QStringLiteral("unknown"));
    QStringList expected;
    for (const QString &role : lan.Devices()) {
        if (role != QLatin1String("GATEWAY"))
            expected << ipText(role) + QLatin1Char(' ') + macText(role).remove(QLatin1Char('-')).toUpper();
    }
    QStringList got;
    for (const QJsonValue &device : body.value(QStringLiteral("devices")).toArray()) {
        const QJsonObject d = device.toObject();
        QVERIFY(!d.value(QStringLiteral("known")).toBool());
        QCOMPARE(d.value(QStringLiteral("event")).toString(), QStringLiteral("unknown"));
        got << d.value(QStringLiteral("address")).toString() + QLatin1Char(' ') +
                   d.value(QStringLiteral("mac")).toString();
    }
    // Both lists are sorted because the order of the devices in the body is not asserted.
    expected.sort();
    got.sort();
    QCOMPARE(got, expected);
}

void TestScanCommandLan::hostileWebPages()
{
    // Devices choose their own pages: a title of 2 MiB of line breaks, a reply without a status
    // line, a reply that ends early with a reset.  Each row stays one row, the part that arrived
    // is searched, and what is stored as a comment stays bounded.
    const TLanEnv &lan = TLanEnv::Get();
    const TLanVariant hostile(QStringLiteral("lan-hostile"));
    // The test goes on only when the "lan-hostile" variant of the LAN is in place.
    QVERIFY(hostile.ok);
    QFile file(config);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<CONFIG>\n"
                              "  <General IfName=\"%1\" Language=\"English\"/>\n"
                              "  <Advanced GetPageTitle=\"True\"/>\n"
                              "</CONFIG>\n")
                   .arg(lan.Value(QStringLiteral("KES_LAN_SCANNER_IF")))
                   .toUtf8());
    file.close();

    const Run run = scan();
    QVERIFY2(run.exitCode == 1, run.err.constData());
    rusage usage{};
    // RUSAGE_CHILDREN covers the children that have finished and been waited for, the scan among
    // them. ru_maxrss is their peak memory on Linux, in KiB.
    getrusage(RUSAGE_CHILDREN, &usage);
    QHash<QString, QStringList> rows;
    const QList<QByteArray> lines = run.out.split('\n');
    // Drops the header, the underline and the empty element after the last "\r\n". For example, 10
    // elements give 7 device rows, from index 2 to 8.
    for (QByteArray line : lines.mid(2, lines.size() - 3)) {
        QVERIFY(line.endsWith('\r'));
        line.chop(1);
        const QStringList fields = QString::fromUtf8(line).split(QLatin1Char('\t'));
        QCOMPARE(fields.size(), 6);
        rows.insert(fields[0], fields);
    }
    const QString printerRole = QStringLiteral("PRINTER");
    // Even the reply without a status line and the one cut off by a reset give the title from the
    // part that arrived.
    QCOMPARE(rows.value(ipText(printerRole)).value(4), lan.Title(printerRole));
    for (const QString &role : {QStringLiteral("OLDHTTP"), QStringLiteral("CUTOFF")})
        QCOMPARE(rows.value(ipText(role)).value(4), lan.Title(role));
    const QString huge = rows.value(ipText(QStringLiteral("HUGETITLE"))).value(4);
    QVERIFY2(huge.startsWith(lan.Title(QStringLiteral("HUGETITLE"))), qPrintable(huge.left(80)));
    // The 2 MiB title is cut to at most MaxTitleLength characters, and the row still splits into
    // six fields.
    QVERIFY(huge.size() <= TPlatformPing::MaxTitleLength);

    // The stored comment is the title as it came (line breaks kept), bounded in the file too.
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray saved = file.readAll();
    // The settings file must stay below 64 KiB even though one device sent a 2 MiB title.
    QVERIFY2(saved.size() < 64 * 1024, QByteArray::number(saved.size()).constData());
    QVERIFY(saved.contains("Comment=\"Old Box\""));
    QVERIFY(saved.contains("Comment=\"Cut Off\""));
    // Informational output only; nothing is asserted on memory.
    std::printf("hostile pages: settings file %lld bytes, peak memory of the scan %ld KiB\n",
                qlonglong(saved.size()), usage.ru_maxrss);
}

void TestScanCommandLan::privateAddressPolicy_data()
{
    // 0 alerts on the device, 1 lists it without an alert, 2 ignores it.
    QTest::addColumn<int>("policy"); // History/PrivateUnknown
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("listed");     // QUIET is a row of the output
    QTest::addColumn<bool>("alerted");    // the alert e-mail names it
    QTest::addColumn<bool>("remembered"); // the settings file and the history hold it
    QTest::newRow("alert as today") << 0 << 1 << true << true << true;
    QTest::newRow("list without an alert") << 1 << 0 << true << false << true;
    QTest::newRow("ignore") << 2 << 0 << false << false << false;
}

// Every device of the LAN is marked known but QUIET, whose MAC is locally administered: the
// policy for unknown private addresses decides the exit code, its row, the alert and whether the
// settings file and the history remember it.  A known private address is never passed by.
void TestScanCommandLan::privateAddressPolicy()
{
    QFETCH(int, policy);
    QFETCH(int, exitCode);
    QFETCH(bool, listed);
    QFETCH(bool, alerted);
    QFETCH(bool, remembered);
    const TLanEnv &lan = TLanEnv::Get();
    const QString quiet = QStringLiteral("QUIET");
    // The rest of the test relies on QUIET's MAC being locally administered.
    QVERIFY(lan.Mac(quiet).IsPrivate());
    SmtpTestServer server;
    QString error;
    QVERIFY2(server.start({}, &error), qPrintable(error));

    QString items;
    int count = 0;
    // A known item for every host but QUIET, numbered Item0, Item1, and so on. count ends as the
    // number of items written.
    for (const QString &role : roles()) {
        if (role != quiet)
            items += QStringLiteral("    <Item%1 Known=\"True\" HWAddr=\"%2\" Comment=\"\"/>\n")
                         .arg(count++)
                         .arg(FormatHWAddr(lan.Mac(role)));
    }
    QFile file(config);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The first arg fills %1 and %2. Each later arg fills the lowest marker left: %3, %4, then %5.
    file.write(
        QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<CONFIG>\n"
                       "  <General IfName=\"%1\" Language=\"English\"/>\n"
                       "  <Advanced EnableMail=\"True\" MailServer=\"%2\" Recipients=\"ops@kes.test\"/>\n"
                       "  <History PrivateUnknown=\"%3\"/>\n"
                       "  <Cache Count=\"%4\">\n%5  </Cache>\n"
                       "</CONFIG>\n")
            .arg(lan.Value(QStringLiteral("KES_LAN_SCANNER_IF")), server.serverText())
            .arg(policy)
            .arg(count)
            .arg(items)
            .toUtf8());
    file.close();

    const Run run = scan();
    QVERIFY2(run.exitCode == exitCode, run.err.constData());
    const QByteArray quietMac = macText(quiet).toUtf8();
    // QUIET's row is found by its MAC between tabs. The MAC in "-" form is the text output's
    // default.
    QCOMPARE(run.out.contains('\t' + quietMac + '\t'), listed);
    // The other devices are listed whatever the policy.
    QVERIFY(run.out.contains('\t' + macText(QStringLiteral("PLAIN")).toUtf8() + '\t'));
    const QList<QJsonObject> messages = server.eventsOf(QStringLiteral("message"));
    QCOMPARE(messages.size(), alerted ? 1 : 0);
    if (alerted) {
        const QByteArray data =
            QByteArray::fromBase64(messages.first().value(QStringLiteral("data")).toString().toLatin1());
        const QByteArray body =
            QByteArray::fromBase64(data.mid(data.indexOf("\r\n\r\n") + 4).replace("\r\n", ""));
        // The mail names QUIET by the "-" form, which the settings file holds here because no
        // MACDelim is given.
        QVERIFY2(body.contains(quietMac), body.constData()); // the MAC form the settings hold: "-"
    }

    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray saved = file.readAll();
    file.close();
    QCOMPARE(saved.contains("HWAddr=\"" + FormatHWAddr(lan.Mac(quiet)).toUtf8() + "\""), remembered);
    // The cache grows by one only when QUIET is remembered.
    QCOMPARE(saved.contains("Count=\"" + QByteArray::number(count + (remembered ? 1 : 0)) + "\""), true);
    QVERIFY(saved.contains("PrivateUnknown=\"" + QByteArray::number(policy) + "\""));

    // The history: QUIET's "new" event where it is remembered, nothing of it where ignored.
    QProcess events;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir->filePath(QStringLiteral("xdg")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir->path());
    events.setProcessEnvironment(env);
    events.start(QStringLiteral(KESTRONE_PROGRAM),
                 {QStringLiteral("--events"), QStringLiteral("--config"), config});
    QVERIFY(events.waitForFinished(30000));
    QCOMPARE(events.exitCode(), 0);
    const QByteArray listing = events.readAllStandardOutput();
    // PLAIN is always recorded as new, so a missing line for QUIET comes from the policy, not from
    // an empty history.
    QVERIFY2(listing.contains("\tnew\t" + FormatHWAddr(lan.Mac(QStringLiteral("PLAIN"))).toUtf8()),
             listing.constData());
    QCOMPARE(listing.contains("\tnew\t" + FormatHWAddr(lan.Mac(quiet)).toUtf8()), remembered);
}

KES_LAN_TEST_MAIN(TestScanCommandLan)
#include "tst_scancommand_lan.moc"
