// Both sweeps of the test LAN's subnet through the scan cycle, with the real probes: the fast
// sweep must list the same devices as the standard one, field by field, with round-trip times
// within the LAN's tolerance, and count every address in the progress.

#include "LanTestMain.h"
#include "net/IPv4.h"
#include "scan/ScanCycle.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

namespace {

// A row with its texts as shown.
struct TShownRow
{
    TDeviceModel::Row Row;
    QStringList Texts;
};

struct TSweepRun
{
    QList<TShownRow> rows; // sorted by IP address
    int progressSeen = 0;  // the highest progress position reported
    qint64 ms = 0;
};

TSweepRun runSweep(bool fast, bool titles)
{
    const TLanEnv &lan = TLanEnv::Get();
    TSettings settings;
    settings.IfName = lan.Value(QStringLiteral("KES_LAN_SCANNER_IF"));
    settings.MaxThreads = 32;
    settings.RescanFreq = 0;
    settings.GetPageTitle = titles;
    settings.FastSweep = fast;
    TDeviceList cache;
    TDeviceModel model;
    TScanCycle cycle(settings, cache, model, PlatformProbes());

    TSweepRun run;
    QObject::connect(&cycle, &TScanCycle::progressChanged,
                     [&] { run.progressSeen = std::max(run.progressSeen, cycle.ProgressPosition()); });
    QSignalSpy finished(&cycle, &TScanCycle::scanFinished);
    QElapsedTimer timer;
    timer.start();
    if (!cycle.StartScan(false))
        return run;
    if (!finished.wait(180'000))
        return run;
    run.ms = timer.elapsed();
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

} // namespace

class TestFastSweepLan : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void sameRows_data();
    void sameRows();
};

void TestFastSweepLan::initTestCase()
{
    // The round trips are compared with every neighbour resolved: on a LAN just brought up, the
    // first request to the delayed host also waits for its address resolution, delayed as well.
    runSweep(true, false);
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
    const TSweepRun standard = runSweep(false, titles);
    const TSweepRun fast = runSweep(true, titles);
    TPlatformPing::SetHttpLimitsForTest(saved);
    qInfo("standard sweep %lld ms, fast sweep %lld ms", standard.ms, fast.ms);

    // Every device of the LAN and this computer.
    QCOMPARE(standard.rows.size(), lan.Devices().size() + 1);
    QCOMPARE(fast.rows.size(), standard.rows.size());
    QCOMPARE(standard.progressSeen, 254);
    QCOMPARE(fast.progressSeen, 254);

    const int tolerance = lan.Number(QStringLiteral("KES_LAN_RTT_TOLERANCE_MS"));
    QVERIFY(tolerance > 0);
    for (int i = 0; i < standard.rows.size(); ++i) {
        const TShownRow &a = standard.rows[i];
        const TShownRow &b = fast.rows[i];
        const QString where = a.Texts[TDeviceModel::ColIPAddress];
        QCOMPARE(b.Row.Entry.HWAddr, a.Row.Entry.HWAddr);
        QCOMPARE(b.Row.ImageIndex, a.Row.ImageIndex);
        for (int column = 0; column < TDeviceModel::ColumnCount; ++column) {
            if (column == TDeviceModel::ColRTT) {
                const int rttA = rttOf(a.Texts[column]);
                const int rttB = rttOf(b.Texts[column]);
                QVERIFY2((rttA < 0) == (rttB < 0) && std::abs(rttA - rttB) <= tolerance,
                         qPrintable(where + QLatin1String(": ") + a.Texts[column] + QLatin1String(" / ") +
                                    b.Texts[column]));
            } else {
                QVERIFY2(b.Texts[column] == a.Texts[column],
                         qPrintable(where + QLatin1String(": ") + a.Texts[column] + QLatin1String(" / ") +
                                    b.Texts[column]));
            }
        }
    }
    // The device that ignores echo is found through the neighbour table by both.
    const QString quiet = FormatIPv4(lan.Ip(QStringLiteral("QUIET")));
    const auto isQuiet = [&](const TShownRow &row) {
        return row.Texts[TDeviceModel::ColIPAddress] == quiet && row.Texts[TDeviceModel::ColRTT] == "---";
    };
    QVERIFY(std::any_of(fast.rows.begin(), fast.rows.end(), isQuiet));
}

KES_LAN_TEST_MAIN(TestFastSweepLan)
#include "tst_fastsweep_lan.moc"
