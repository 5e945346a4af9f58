// The sweeps of the test LAN's subnet through the scan cycle, with the real probes: the fast
// sweep, with ARP (the test runs as root) and without (CAP_NET_RAW dropped), must list the same
// devices as the standard one, field by field, with round-trip times within the LAN's
// tolerance, and count every address in the progress.

#include "LanTestMain.h"
#include "WithoutNetRaw.h"
#include "net/IPv4.h"
#include "scan/ScanCycle.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QtTest>

namespace {

enum class TSweep
{
    Standard,
    FastEcho, // the fast sweep without CAP_NET_RAW: echo requests only
    FastArp   // the fast sweep with it: ARP for the subnet
};

const char *nameOf(TSweep sweep)
{
    return sweep == TSweep::Standard ? "standard" : sweep == TSweep::FastEcho ? "fast (echo)" : "fast (ARP)";
}

// A row with its texts as shown.
struct TShownRow
{
    TDeviceModel::Row Row;
    QStringList Texts;
};

struct TSweepRun
{
    QList<TShownRow> rows;       // sorted by IP address
    int progressSeen = 0;        // the highest progress position reported
    int packetSocketsDuring = 0; // the most packet sockets open while results came
    int packetSocketsAfter = -1; // those open once the scan had finished
    bool capabilityDropped = false;
    qint64 ms = 0;
};

// Packet sockets open in this namespace (only the test runs in the scanner's).
int packetSockets()
{
    QFile file(QStringLiteral("/proc/self/net/packet"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    return int(file.readAll().count('\n')) - 1;
}

TSweepRun runSweep(TSweep sweep, bool titles)
{
    const TLanEnv &lan = TLanEnv::Get();
    std::optional<TWithoutNetRaw> withoutNetRaw;
    TSweepRun run;
    if (sweep == TSweep::FastEcho) {
        withoutNetRaw.emplace();
        run.capabilityDropped = withoutNetRaw->IsDropped();
    }
    TSettings settings;
    settings.IfName = lan.Value(QStringLiteral("KES_LAN_SCANNER_IF"));
    settings.MaxThreads = 32;
    settings.RescanFreq = 0;
    settings.GetPageTitle = titles;
    settings.FastSweep = sweep != TSweep::Standard;
    TDeviceList cache;
    TDeviceModel model;
    TScanCycle cycle(settings, cache, model, PlatformProbes());

    QObject::connect(&cycle, &TScanCycle::progressChanged, [&] {
        run.progressSeen = std::max(run.progressSeen, cycle.ProgressPosition());
        if (cycle.IsScanning())
            run.packetSocketsDuring = std::max(run.packetSocketsDuring, packetSockets());
    });
    QSignalSpy finished(&cycle, &TScanCycle::scanFinished);
    QElapsedTimer timer;
    timer.start();
    if (!cycle.StartScan(false))
        return run;
    if (!finished.wait(180'000))
        return run;
    run.ms = timer.elapsed();
    run.packetSocketsAfter = packetSockets();
    for (int i = 0; i < model.Count(); ++i)
        run.rows.append({model.RowAt(i), model.RowTexts(i)});
    std::sort(run.rows.begin(), run.rows.end(), [](const TShownRow &a, const TShownRow &b) {
        return TDeviceModel::CompareRows(a.Row, b.Row, TDeviceModel::ColIPAddress) < 0;
    });
    return run;
}

// The milliseconds of an RTT text ("12 ms"); -1 for "---".
int rttOf(const QString &text)
{
    return text == QLatin1String("---") ? -1 : text.section(QLatin1Char(' '), 0, 0).toInt();
}

// Compares two sweeps' rows field by field; the round trips within the LAN's tolerance.
void compareRows(const TSweepRun &a, const TSweepRun &b)
{
    QCOMPARE(b.rows.size(), a.rows.size());
    const int tolerance = TLanEnv::Get().Number(QStringLiteral("KES_LAN_RTT_TOLERANCE_MS"));
    QVERIFY(tolerance > 0);
    for (int i = 0; i < a.rows.size(); ++i) {
        const TShownRow &x = a.rows[i];
        const TShownRow &y = b.rows[i];
        const QString where = x.Texts[TDeviceModel::ColIPAddress];
        QCOMPARE(y.Row.Entry.HWAddr, x.Row.Entry.HWAddr);
        QCOMPARE(y.Row.ImageIndex, x.Row.ImageIndex);
        for (int column = 0; column < TDeviceModel::ColumnCount; ++column) {
            const QString message =
                where + QLatin1String(": ") + x.Texts[column] + QLatin1String(" / ") + y.Texts[column];
            if (column == TDeviceModel::ColRTT) {
                const int rttX = rttOf(x.Texts[column]);
                const int rttY = rttOf(y.Texts[column]);
                QVERIFY2((rttX < 0) == (rttY < 0) && std::abs(rttX - rttY) <= tolerance, qPrintable(message));
            } else {
                QVERIFY2(y.Texts[column] == x.Texts[column], qPrintable(message));
            }
        }
    }
}

// What each sweep must show besides its rows: every address counted, and a packet socket open
// exactly while the ARP sweep runs.
void checkRun(TSweep sweep, const TSweepRun &run, int addresses)
{
    QCOMPARE(run.progressSeen, addresses);
    QCOMPARE(run.packetSocketsAfter, 0);
    if (sweep == TSweep::FastEcho)
        QVERIFY(run.capabilityDropped);
    QCOMPARE(run.packetSocketsDuring > 0, sweep == TSweep::FastArp);
}

} // namespace

class TestFastSweepLan : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void sameRows_data();
    void sameRows();
    void edgeAddressesOfAWiderSubnet();
};

void TestFastSweepLan::initTestCase()
{
    // The round trips are compared with every neighbour resolved: on a LAN just brought up, the
    // first request to the delayed host also waits for its address resolution, delayed as well.
    runSweep(TSweep::FastEcho, false);
}

void TestFastSweepLan::sameRows_data()
{
    QTest::addColumn<bool>("titles");
    QTest::newRow("names only") << false;
    QTest::newRow("with page titles") << true;
}

void TestFastSweepLan::sameRows()
{
    QFETCH(bool, titles);
    const TLanEnv &lan = TLanEnv::Get();
    // A stalled page costs a lookup the idle limit: shortened here.
    const auto saved = TPlatformPing::HttpLimits();
    auto limits = saved;
    limits.IdleTimeoutMs = 2000;
    limits.TotalTimeoutMs = 10'000;
    TPlatformPing::SetHttpLimitsForTest(limits);
    const TSweepRun standard = runSweep(TSweep::Standard, titles);
    const TSweepRun fast = runSweep(TSweep::FastEcho, titles);
    const TSweepRun arp = runSweep(TSweep::FastArp, titles);
    TPlatformPing::SetHttpLimitsForTest(saved);
    qInfo("standard sweep %lld ms, fast sweep %lld ms, with ARP %lld ms", standard.ms, fast.ms, arp.ms);

    // Every device of the LAN and this computer.
    QCOMPARE(standard.rows.size(), lan.Devices().size() + 1);
    for (const auto &[sweep, run] : {std::pair{TSweep::Standard, &standard},
                                     std::pair{TSweep::FastEcho, &fast}, std::pair{TSweep::FastArp, &arp}}) {
        qInfo("%s", nameOf(sweep));
        checkRun(sweep, *run, 254);
        if (QTest::currentTestFailed())
            return;
    }
    compareRows(standard, fast);
    if (QTest::currentTestFailed())
        return;
    compareRows(standard, arp);
    if (QTest::currentTestFailed())
        return;
    // The device that ignores echo is found through the neighbour table, or by its ARP reply.
    const QString quiet = FormatIPv4(lan.Ip(QStringLiteral("QUIET")));
    const auto isQuiet = [&](const TShownRow &row) {
        return row.Texts[TDeviceModel::ColIPAddress] == quiet && row.Texts[TDeviceModel::ColRTT] == "---";
    };
    QVERIFY(std::any_of(fast.rows.begin(), fast.rows.end(), isQuiet));
    QVERIFY(std::any_of(arp.rows.begin(), arp.rows.end(), isQuiet));
}

void TestFastSweepLan::edgeAddressesOfAWiderSubnet()
{
    // In a /22, x.x.0.255 and x.x.1.0 are host addresses like any other: every sweep lists the
    // devices there; only the subnet's own network and broadcast address are left out.
    const TLanEnv &lan = TLanEnv::Get();
    const TLanVariant edge(QStringLiteral("lan-edge"));
    QVERIFY(edge.ok);
    const QStringList roles =
        lan.Value(QStringLiteral("KES_LAN_EDGE_DEVICES")).split(u' ', Qt::SkipEmptyParts);
    QCOMPARE(roles.size(), 2);
    const int prefix = lan.Number(QStringLiteral("KES_LAN_EDGE_PREFIX"));
    // The new address of the scanner took the neighbour table with it: resolved again before
    // round trips are compared (see initTestCase).
    runSweep(TSweep::FastArp, false);
    QList<TSweepRun> runs;
    for (const TSweep sweep : {TSweep::Standard, TSweep::FastEcho, TSweep::FastArp}) {
        const TSweepRun run = runSweep(sweep, false);
        qInfo("%s sweep of the /%d: %lld ms", nameOf(sweep), prefix, run.ms);
        checkRun(sweep, run, (1 << (32 - prefix)) - 2);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(run.rows.size(), lan.Devices().size() + 1 + roles.size());
        for (const QString &role : roles) {
            const QString ip = FormatIPv4(lan.Ip(role));
            const auto row = std::find_if(run.rows.begin(), run.rows.end(), [&](const TShownRow &r) {
                return r.Texts[TDeviceModel::ColIPAddress] == ip;
            });
            QVERIFY2(row != run.rows.end(), qPrintable(ip));
            QCOMPARE(row->Row.Entry.HWAddr, lan.Mac(role));
            QVERIFY(row->Texts[TDeviceModel::ColRTT] != QLatin1String("---"));
        }
        runs.append(run);
    }
    compareRows(runs[0], runs[1]);
    if (QTest::currentTestFailed())
        return;
    compareRows(runs[1], runs[2]);
}

KES_LAN_TEST_MAIN(TestFastSweepLan)
#include "tst_fastsweep_lan.moc"
