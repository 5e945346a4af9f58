// The history end to end in the test LAN: `kestrone --scan` records the real network while a
// watched device is unplugged and plugged back and the gateway's address answers with another
// MAC; `kestrone --events --json` shows what happened.
#include "LanTestMain.h"
#include "net/IPv4.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The MAC the gateway's interface takes in the last step; the "mac-changed" event must report it
// with its colons removed.
const char *const SpoofedGatewayMac = "02:4B:45:47:57:01";

// Reads a variable of the test LAN's environment by name, for example "KES_LAN_SCANNER_IF" for the
// scanner's adapter.
QString env(const char *key)
{
    return TLanEnv::Get().Value(QLatin1String(key));
}

// The MAC that the environment gives for a role, with every ":" removed: the form the JSON events
// carry. For example, role "PLAIN" reads KES_LAN_PLAIN_MAC.
QString plainMac(const QString &role)
{
    return TLanEnv::Get().Value(QStringLiteral("KES_LAN_%1_MAC").arg(role)).remove(QLatin1Char(':'));
}

// ip(8) in the test LAN; false when it failed.
bool ip(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("ip"), arguments);
    // Success needs all three: the process finished within 10 s, it was not killed or crashed, and
    // it exited with 0.
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// Forgets every neighbour of the scanner, so that the next scan asks again.
void flushNeighbours()
{
    // The result is not checked, so a failed flush does not stop the test by itself.
    ip({"neigh", "flush", "dev", env("KES_LAN_SCANNER_IF")});
}

} // namespace

class TestHistoryLan : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void goneBackAndAnotherGatewayMac();

private:
    // Returns the program's standard output. When the run does not finish within 120 s, the result
    // is empty and *exitCode keeps the value it had.
    QByteArray kestrone(const QStringList &arguments, int *exitCode = nullptr);
    // Shared by every run of the test, so each scan and the final events listing see the same
    // settings file and the same history.
    QTemporaryDir m_dir;
};

QByteArray TestHistoryLan::kestrone(const QStringList &arguments, int *exitCode)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The config, data and runtime directories all point into m_dir, so the history builds up
    // there and nothing of the user's own is read or written.
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("xdg")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), m_dir.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path());
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    process.setProcessEnvironment(environment);
    process.start(
        QStringLiteral(KESTRONE_PROGRAM),
        arguments + QStringList{QStringLiteral("--config"), m_dir.filePath(QStringLiteral("Kestrone.cfg"))});
    if (!process.waitForFinished(120000))
        return {};
    if (exitCode)
        *exitCode = process.exitCode();
    return process.readAllStandardOutput();
}

void TestHistoryLan::goneBackAndAnotherGatewayMac()
{
    const QStringList scan = {"--scan", "--interface", env("KES_LAN_SCANNER_IF")};
    const QString bridge = env("KES_LAN_BRIDGE_NS");
    // Whatever happens, the LAN is left as it was found.
    const auto restore = qScopeGuard([&] {
        ip({"-n", bridge, "link", "set", "p-plain", "up"});
        ip({"-n", env("KES_LAN_GATEWAY_NS"), "link", "set", "eth0", "address", env("KES_LAN_GATEWAY_MAC")});
        flushNeighbours();
    });

    int exitCode = -1;
    kestrone(scan, &exitCode);
    // The first scan marks every device new and unknown, which the program reports with exit code
    // 1.
    QCOMPARE(exitCode, 1); // everything is new and unknown
    // --watch takes PLAIN's MAC without colons; the gone and back events below are expected for
    // this device.
    kestrone({"--watch", plainMac("PLAIN")}, &exitCode);
    QCOMPARE(exitCode, 0);

    // Unplugged for two scans: gone once; plugged back: back once.
    QVERIFY(ip({"-n", bridge, "link", "set", "p-plain", "down"}));
    // Each scan after a flush must not find PLAIN: its address followed by a tab, the start of its
    // row, is absent from the output.
    for (int i = 0; i < 3; ++i) {
        flushNeighbours();
        QVERIFY(!kestrone(scan).contains(FormatIPv4(TLanEnv::Get().Ip("PLAIN")).toUtf8() + '\t'));
    }
    QVERIFY(ip({"-n", bridge, "link", "set", "p-plain", "up"}));
    flushNeighbours();
    QVERIFY(kestrone(scan).contains(FormatIPv4(TLanEnv::Get().Ip("PLAIN")).toUtf8() + '\t'));
    // The later assertions expect exactly one "back" event, so this second scan while plugged must
    // not add another.
    kestrone(scan);

    // The gateway's address answers with another MAC.
    QVERIFY(ip({"-n", env("KES_LAN_GATEWAY_NS"), "link", "set", "eth0", "address", SpoofedGatewayMac}));
    // After the flush, the next scan has to ask for the gateway's address again and so learns the
    // new MAC.
    flushNeighbours();
    kestrone(scan);

    const QJsonObject document =
        QJsonDocument::fromJson(kestrone({"--events", "--json"}, &exitCode)).object();
    QCOMPARE(exitCode, 0);
    QCOMPARE(document.value("format").toInt(), 1);
    QList<QJsonObject> gone, back, changed;
    for (const QJsonValue &value : document.value("events").toArray()) {
        const QJsonObject e = value.toObject();
        // Every event, of whatever kind, must carry a time that parses as ISO 8601.
        QVERIFY(QDateTime::fromString(e.value("time").toString(), Qt::ISODate).isValid());
        const QString kind = e.value("kind").toString();
        if (kind == "gone")
            gone << e;
        else if (kind == "back")
            back << e;
        else if (kind == "mac-changed")
            changed << e;
    }
    QCOMPARE(gone.size(), 1);
    QCOMPARE(back.size(), 1);
    for (const QJsonObject &e : {gone[0], back[0]}) {
        QCOMPARE(e.value("mac").toString(), plainMac("PLAIN"));
        QCOMPARE(e.value("address").toString(), FormatIPv4(TLanEnv::Get().Ip("PLAIN")));
        QCOMPARE(e.value("name").toString(), env("KES_LAN_PLAIN_NAME"));
        QCOMPARE(e.value("gateway").toBool(), false);
    }
    // The ISO texts are compared as strings, which orders them by time as long as both share the
    // same form and offset.
    QVERIFY(gone[0].value("time").toString() < back[0].value("time").toString());
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed[0].value("mac").toString(), QString(SpoofedGatewayMac).remove(':'));
    // previousMac is the gateway's real MAC from the environment, in the same form without colons.
    QCOMPARE(changed[0].value("previousMac").toString(), plainMac("GATEWAY"));
    QCOMPARE(changed[0].value("address").toString(), FormatIPv4(TLanEnv::Get().Ip("GATEWAY")));
    QCOMPARE(changed[0].value("gateway").toBool(), true);
}

KES_LAN_TEST_MAIN(TestHistoryLan)
#include "tst_history_lan.moc"
