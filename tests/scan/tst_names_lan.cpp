// The name sources in the test LAN, through the scan cycle with the real probes: the name
// responders (lan-names) each give the names of the sources they answer, the late one and the
// answers about other addresses count for nothing, and the devices without responders keep
// their reverse-DNS names.  Prints how long the scans took with and without the sources.

#include "LanTestMain.h"
#include "net/IPv4.h"
#include "scan/NameStage.h"
#include "scan/ScanCycle.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

namespace {

struct TScanRun
{
    QHash<uint32_t, TDeviceModel::Row> rows; // by address
    qint64 ms = 0;
};

} // namespace

class TestNamesLan : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void everySourceGivesItsNames();

private:
    static TScanRun scan(TScanCycle &cycle, TDeviceModel &model);
    std::unique_ptr<TLanVariant> m_names;
};

void TestNamesLan::initTestCase()
{
    m_names = std::make_unique<TLanVariant>(QStringLiteral("lan-names"));
    QVERIFY(m_names->ok);
}

void TestNamesLan::cleanupTestCase()
{
    m_names.reset();
}

TScanRun TestNamesLan::scan(TScanCycle &cycle, TDeviceModel &model)
{
    TScanRun run;
    QSignalSpy finished(&cycle, &TScanCycle::scanFinished);
    QElapsedTimer clock;
    clock.start();
    if (!cycle.StartScan(false) || !finished.wait(60000))
        return run;
    run.ms = clock.elapsed();
    for (int i = 0; i < model.Count(); ++i)
        run.rows.insert(model.RowAt(i).IPAddr, model.RowAt(i));
    return run;
}

// The name stage's time limit here: below the late device's delay (KES_LAN_NAMES_LATE_S).
constexpr int NameLimitMs = 2500;

void TestNamesLan::everySourceGivesItsNames()
{
    const TLanEnv &lan = TLanEnv::Get();
    TSettings settings;
    settings.IfName = lan.Value(QStringLiteral("KES_LAN_SCANNER_IF"));
    settings.MaxThreads = 32;
    settings.RescanFreq = 0;
    settings.FastSweep = true;
    TDeviceList cache;
    TDeviceModel model;
    TScanCycle cycle(settings, cache, model, PlatformProbes());
    // The responders are small scripts that a loaded machine (a CI run) may schedule late: they
    // get more than the usual second.  The late device still answers only after this limit.
    cycle.NameStage().SetTimeoutMs(NameLimitMs);

    settings.MdnsNames = settings.NetBiosNames = settings.UpnpNames = false;
    const TScanRun without = scan(cycle, model);
    settings.MdnsNames = settings.NetBiosNames = settings.UpnpNames = true;
    const TScanRun first = scan(cycle, model);
    const TScanRun again = scan(cycle, model);
    QVERIFY(!first.rows.isEmpty());
    // Every responder was found by the sweeps, so a missing name below is the sources' fault.
    for (const char *role : {"MDNSONLY", "NBONLY", "SSDPONLY", "ALLNAMES", "LATENAMES"}) {
        QVERIFY2(without.rows.contains(lan.Ip(role)), role);
        QVERIFY2(first.rows.contains(lan.Ip(role)), role);
    }

    const auto names = [&](const QString &role) {
        const TDeviceModel::Row row = first.rows.value(lan.Ip(role));
        return QStringList{row.Name,       row.Names.Dns,       row.Names.Mdns,     row.Names.NetBios,
                           row.Names.Upnp, row.Names.UpnpModel, row.Names.UpnpMaker};
    };
    const auto upnp = [&](const QString &role) {
        return lan.Value(QStringLiteral("KES_LAN_%1_UPNP").arg(role)).split(QLatin1Char('|'));
    };
    const QString kitchen = lan.Value(QStringLiteral("KES_LAN_MDNSONLY_MDNS"));
    const QString office = lan.Value(QStringLiteral("KES_LAN_NBONLY_NETBIOS"));
    const QStringList tv = upnp(QStringLiteral("SSDPONLY"));
    const QStringList nas = upnp(QStringLiteral("ALLNAMES"));
    const QString nasMdns = lan.Value(QStringLiteral("KES_LAN_ALLNAMES_MDNS"));
    const QString nasNetBios = lan.Value(QStringLiteral("KES_LAN_ALLNAMES_NETBIOS"));

    // Name, DNS, mDNS, NetBIOS, UPnP name, model, maker.
    QCOMPARE(names(QStringLiteral("MDNSONLY")), QStringList({kitchen, "", kitchen, "", "", "", ""}));
    // ALLNAMES's answers about this address (an mDNS record, an SSDP location) are ignored.
    QCOMPARE(names(QStringLiteral("NBONLY")), QStringList({office, "", "", office, "", "", ""}));
    QCOMPARE(names(QStringLiteral("SSDPONLY")), QStringList({tv[0], "", "", "", tv[0], tv[2], tv[1]}));
    QCOMPARE(names(QStringLiteral("ALLNAMES")),
             QStringList({nasMdns, "", nasMdns, nasNetBios, nas[0], nas[2], nas[1]}));
    QCOMPARE(names(QStringLiteral("LATENAMES")), QStringList({"", "", "", "", "", "", ""}));
    // The reverse-DNS name stays first.
    const QString printer = lan.Name(QStringLiteral("PRINTER"));
    QCOMPARE(names(QStringLiteral("PRINTER")), QStringList({printer, printer, "", "", "", "", ""}));
    // The names without the sources: only the resolver's.
    QCOMPARE(without.rows.value(lan.Ip(QStringLiteral("MDNSONLY"))).Name, QString());
    QCOMPARE(without.rows.size(), first.rows.size());
    // The next scan asks only the devices that answered, and finds the same names.
    for (const char *role : {"MDNSONLY", "NBONLY", "SSDPONLY", "ALLNAMES", "LATENAMES"})
        QCOMPARE(again.rows.value(lan.Ip(role)).Names, first.rows.value(lan.Ip(role)).Names);

    qInfo("scan of the /24 (%lld devices, names within %d ms): without the name sources %lld ms, with "
          "them %lld ms, again (silent devices remembered) %lld ms",
          qlonglong(first.rows.size()), NameLimitMs, without.ms, first.ms, again.ms);
}

KES_LAN_TEST_MAIN(TestNamesLan)
#include "tst_names_lan.moc"
