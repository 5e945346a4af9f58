// The scan cycle and the result merge, driven by probes that answer from a table.
#include "FakeProbes.h"
#include "lang/LangClass.h"
#include "scan/NameStage.h"
#include "scan/ScanCycle.h"
#include "thread/HandBackThread.h"

#include <QSignalSpy>
#include <QtTest>
#include <ctime>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

const THWAddr ownMac = fakeMac(0x02, 0x00, 0x00, 0x00, 0x00, 0x10);
const THWAddr gatewayMac = fakeMac(0x00, 0x1A, 0x2B, 0x00, 0x00, 0x01);
// This prefix is why the vendor column is filled for the printer in mergesDevices.
const THWAddr printerMac = fakeMac(0x00, 0x00, 0x48, 0x00, 0x00, 0x20); // a registered prefix
// Reported only through its neighbour entry, because the host at .30 does not answer the echo.
const THWAddr silentMac = fakeMac(0x00, 0x1A, 0x2B, 0x00, 0x00, 0x30);

QDateTime pinned()
{
    // Every test starts from this moment. The 350 milliseconds let endOrder and schedule check
    // that rescheduling zeroes the seconds but keeps the milliseconds.
    return QDateTime(QDate(2026, 3, 10), QTime(14, 7, 42, 350));
}

} // namespace

// Runs TScanCycle against a FakeNetwork. The network's hosts, echoes, neighbour entries, page
// titles and name answers come from tables that init sets and each test changes. The fake's
// counters (echoes, fetches, lookups, peak running) show what the cycle asked for.
class TestScanCycle : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void queuesTheSubnet_data();
    void queuesTheSubnet();
    void mergesDevices();
    void knownMarksAreLeftAsTheUserHasThem();
    void pageTitleOnlyForUnmarkedWithoutComment();
    void hiddenCharactersLeaveNamesAndTitles_data();
    void hiddenCharactersLeaveNamesAndTitles();
    void twoAddressesOneMac();
    void maxThreadsBounds_data();
    void maxThreadsBounds();
    void stopWhileScanning();
    void endOrder();
    void missingAdapter();
    void schedule();
    void emptyAddressSet();
    void fastSweepMergesAlike();
    void fastSweepBoundsLookups();
    void fastSweepStops();
    void fastSweepFallsBackWithoutEchoSweep();
    void fastSweepLookupStartFails();
    void workerStartFails_data();
    void hugeMaxThreadsIsCapped();
    void descriptorShortageDoesNotAbort();
    void intervalHoldsAcrossClockChanges_data();
    void intervalHoldsAcrossClockChanges();
    void workerStartFails();
    void namesFromTheSources_data();
    void namesFromTheSources();
    void silentSourcesRestForAWhile();
    void sourcesSwitchedOff();
    void stopDuringNames();

private:
    // Starts one scan and waits for scanFinished. Returns false if StartScan refuses or if the
    // scan does not end within timeoutMs.
    bool runScan(int timeoutMs = 20000);

    // init creates these five objects and cleanup deletes them, once for each test function.
    FakeNetwork *net = nullptr;
    TDeviceList *cache = nullptr;
    TDeviceModel *model = nullptr;
    TSettings *settings = nullptr;
    TScanCycle *cycle = nullptr;
    // The messages of startFailed, in the order they came.
    QStringList errors;
    // The order of the owner's end-of-scan steps, recorded as "save" and "alert".
    QStringList events;
    // The single scanEnded connection calls these members, so a test can replace them before
    // scanning to look at the state at each step.
    std::function<void()> onSave;
    std::function<void()> onAlert;
};

void TestScanCycle::init()
{
    // The clock is pinned before the cycle is built, so every time the scan stores (last seen,
    // next rescan) is the known pinned value.
    Clock::setNow(pinned());
    net = new FakeNetwork;
    // A /24 with this computer at .10, so 254 addresses are swept.
    net->adapters.append(fakeAdapter(QStringLiteral("eth0"), QStringLiteral("192.168.1.10"),
                                     QStringLiteral("255.255.255.0"), ownMac));
    net->hasGateway = true;
    net->gateway = ParseIPv4Net(QStringLiteral("192.168.1.1"));
    // The host fields as used here are the MAC, whether the host answers the echo, the RTT in ms,
    // the reverse-DNS name and the page body.
    net->addHost(QStringLiteral("192.168.1.1"), {gatewayMac, true, 1, QStringLiteral("router"), {}});
    // The title has padding spaces and an upper-case tag, yet the stored comment becomes "Printer
    // Setup".
    net->addHost(QStringLiteral("192.168.1.20"), {printerMac, true, 12, QStringLiteral("printer.lan"),
                                                  "<html><TITLE> Printer Setup </TITLE>"});
    // It never answers the echo, so its page is never fetched. It is found only through its
    // neighbour entry.
    net->addHost(QStringLiteral("192.168.1.30"), {silentMac, false, 0, {}, "<title>never fetched</title>"});
    // Answers the echo but leaves no neighbour entry (as a routed address would).
    net->addHost(QStringLiteral("192.168.1.40"), {THWAddr(), true, 5, {}, {}});
    // A broadcast MAC from the neighbour table is no device.
    net->addHost(QStringLiteral("192.168.1.50"), {fakeMac(255, 255, 255, 255, 255, 255), true, 5, {}, {}});

    // The cycle is built on references to these objects, so cleanup deletes the cycle before them.
    cache = new TDeviceList;
    model = new TDeviceModel;
    settings = new TSettings;
    cycle = new TScanCycle(*settings, *cache, *model, *net);
    settings->IfName = QStringLiteral("ETH0"); // letter case is ignored
    // At most 32 workers, so a full /24 scan ends quickly.
    settings->MaxThreads = 32;
    errors.clear();
    events.clear();
    // Failures to start are kept so their wording can be compared.
    connect(cycle, &TScanCycle::startFailed, this,
            [this](const QString &message) { errors.append(message); });
    // The owner's part of a scan's end: the save, then the alert.
    onSave = [this] {
        events.append(QStringLiteral("save"));
    };
    onAlert = [this] {
        events.append(QStringLiteral("alert"));
    };
    // The lambda calls onSave and onAlert as they are when the signal arrives, not as they were at
    // connect time.
    connect(cycle, &TScanCycle::scanEnded, this, [this] {
        onSave();
        onAlert();
    });
}

void TestScanCycle::cleanup()
{
    // The cycle goes first, because it was built on the four objects deleted after it.
    delete cycle;
    delete settings;
    delete model;
    delete cache;
    delete net;
    // Undoes the pinned time and any thread-start failures left over, so no test leaks into the
    // next.
    Clock::reset();
    HandBackThreadTesting::failNextStarts(0);
}

bool TestScanCycle::runScan(int timeoutMs)
{
    // The spy is created before StartScan, so a finish cannot pass unrecorded.
    QSignalSpy finished(cycle, &TScanCycle::scanFinished);
    if (!cycle->StartScan(false))
        return false;
    return finished.wait(timeoutMs);
}

void TestScanCycle::queuesTheSubnet_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("ranges");
    // queued is how many addresses get an echo. progressMaximum is the size of the adapter's whole
    // subnet, even when custom ranges pick fewer addresses.
    QTest::addColumn<int>("queued");
    QTest::addColumn<int>("progressMaximum");
    QTest::addColumn<QStringList>("probed");  // devices there are listed
    QTest::addColumn<QStringList>("skipped"); // devices there are not
    // 256 addresses minus the network .0 and the broadcast .255 gives 254.
    QTest::newRow("/24") << "192.168.1.10"
                         << "255.255.255.0"
                         << "" << 254 << 256 << QStringList{"192.168.1.1", "192.168.1.254"}
                         << QStringList{"192.168.1.0", "192.168.1.255"};
    QTest::newRow("/30 keeps all four")
        << "10.0.0.5"
        << "255.255.255.252"
        << "" << 4 << 4 << QStringList{"10.0.0.4", "10.0.0.7"} << QStringList{"10.0.0.3", "10.0.0.8"};
    QTest::newRow("/30 at .0 leaves out its network address")
        << "10.0.0.1"
        << "255.255.255.252"
        << "" << 3 << 4 << QStringList{"10.0.0.1", "10.0.0.3"} << QStringList{"10.0.0.0"};
    QTest::newRow("/25 low keeps .127")
        << "10.0.0.5"
        << "255.255.255.128"
        << "" << 127 << 128 << QStringList{"10.0.0.1", "10.0.0.127"} << QStringList{"10.0.0.0", "10.0.0.128"};
    QTest::newRow("/25 high keeps .128") << "10.0.0.200"
                                         << "255.255.255.128"
                                         << "" << 127 << 128 << QStringList{"10.0.0.128", "10.0.0.254"}
                                         << QStringList{"10.0.0.127", "10.0.0.255"};
    QTest::newRow("/23 keeps x.x.0.255 and x.x.1.0")
        << "10.0.1.10"
        << "255.255.254.0"
        << "" << 510 << 512 << QStringList{"10.0.0.255", "10.0.1.0"} << QStringList{"10.0.0.0", "10.0.1.255"};
    QTest::newRow("/22") << "172.16.5.10"
                         << "255.255.252.0"
                         << "" << 1022 << 1024 << QStringList{"172.16.4.1",   "172.16.4.255", "172.16.5.0",
                                                              "172.16.6.255", "172.16.7.0",   "172.16.7.254"}
                         << QStringList{"172.16.4.0", "172.16.7.255", "172.16.8.0"};
    QTest::newRow("/20") << "198.18.1.10"
                         << "255.255.240.0"
                         << "" << 4094 << 4096
                         << QStringList{"198.18.0.255", "198.18.1.0", "198.18.14.0", "198.18.15.254"}
                         << QStringList{"198.18.0.0", "198.18.15.255"};
    QTest::newRow("custom range skips .255 and .0, progress stays the subnet's")
        << "192.168.1.10"
        << "255.255.255.0"
        << "10.0.0.250-10.0.1.5" << 10 << 256 << QStringList{"10.0.0.254", "10.0.1.1"}
        << QStringList{"10.0.0.255", "10.0.1.0"};
    QTest::newRow("custom range inside a /22 still skips .255 and .0")
        << "172.16.5.10"
        << "255.255.252.0"
        << "172.16.4.250-172.16.5.5" << 10 << 1024 << QStringList{"172.16.4.254", "172.16.5.1"}
        << QStringList{"172.16.4.255", "172.16.5.0"};
    QTest::newRow("two custom ranges")
        << "192.168.1.10"
        << "255.255.255.0"
        << "10.0.0.1,10.0.0.9-10.0.0.20" << 13 << 256 << QStringList{} << QStringList{};
}

void TestScanCycle::queuesTheSubnet()
{
    QFETCH(QString, address);
    QFETCH(QString, mask);
    QFETCH(QString, ranges);
    QFETCH(int, queued);
    QFETCH(int, progressMaximum);
    QFETCH(QStringList, probed);
    QFETCH(QStringList, skipped);
    // The row's adapter replaces this computer's adapter, and the hosts from init are removed.
    net->adapters = {fakeAdapter(QStringLiteral("eth0"), address, mask, ownMac)};
    net->hosts.clear();
    // Each listed or unlisted address gets its own answering host with a distinct MAC, so the
    // model shows exactly which addresses were swept.
    int device = 0x40;
    for (const QString &host : probed + skipped)
        net->addHost(host, {fakeMac(0x00, 0x1A, 0x2B, 0x00, 0x00, ++device), true, 1, {}, {}});
    // An empty text leaves the sweep to the adapter's subnet.
    settings->CustomRanges.FromText(ranges);
    // No echo delay and one batch of 256, so both modes end quickly.
    net->echoDelayMs = 0;
    net->sweepBatch = 256;

    // Both sweeps take the same queue.
    for (const bool fast : {false, true}) {
        // FastSweep is only used when the probes offer an echo sweep, so the two are set together.
        settings->FastSweep = fast;
        net->echoSweep = fast;
        // Reset on each pass, because the count is compared with the queue for each mode.
        net->echoes = 0;
        QSignalSpy finished(cycle, &TScanCycle::scanFinished);
        QVERIFY(cycle->StartScan(false));
        QVERIFY(cycle->IsScanning()); // running from the first step, before any worker started
        // QueuedCount is checked only in the worker mode.
        if (!fast)
            QCOMPARE(cycle->QueuedCount(), quint64(queued));
        QCOMPARE(cycle->ProgressMaximum(), progressMaximum);
        QVERIFY(!cycle->StartScan(false)); // no second scan during the ramp
        QVERIFY(finished.wait(60000));
        // Each queued address got exactly one echo, in either mode.
        QCOMPARE(net->echoes.load(), queued);
        QVERIFY(!cycle->IsScanning());
        // The progress position returns to 0 once the scan is over.
        QCOMPARE(cycle->ProgressPosition(), 0);
        QStringList listed;
        for (int i = 0; i < model->Count(); ++i)
            listed.append(model->Text(i, TDeviceModel::ColIPAddress));
        for (const QString &host : probed)
            QVERIFY2(listed.contains(host), qPrintable(host));
        for (const QString &host : skipped)
            QVERIFY2(!listed.contains(host), qPrintable(host));
    }
}

void TestScanCycle::mergesDevices()
{
    // Page titles are fetched in this test, and the MAC column puts ':' between bytes.
    settings->GetPageTitle = true;
    settings->MACDelimiter = QLatin1Char(':');
    QVERIFY(runScan());

    // Rows are sorted by IP address at the end of the scan.
    QStringList ips;
    for (int i = 0; i < model->Count(); ++i)
        ips.append(model->Text(i, TDeviceModel::ColIPAddress));
    // .40 (no neighbour MAC) and .50 (broadcast MAC) answered the echo but are not listed.
    QCOMPARE(ips, QStringList({"192.168.1.1", "192.168.1.10", "192.168.1.20", "192.168.1.30"}));

    const auto &gw = model->RowAt(0);
    QCOMPARE(model->Text(0, TDeviceModel::ColMACAddress), QStringLiteral("00:1A:2B:00:00:01"));
    QCOMPARE(model->Text(0, TDeviceModel::ColRTT), QStringLiteral("1 ms"));
    QCOMPARE(model->Text(0, TDeviceModel::ColName), QStringLiteral("router"));
    // The gateway gets its label and is marked known on its first scan.
    QCOMPARE(model->Text(0, TDeviceModel::ColInfo), QStringLiteral("Internet gateway"));
    QCOMPARE(gw.ImageIndex, int(TDeviceModel::ImageKnown));

    // This computer: the adapter's MAC, whatever the probes found for its address.
    const auto &self = model->RowAt(1);
    // Row 1 is .10, this computer.
    QVERIFY(SameHWAddr(self.Entry.HWAddr, ownMac));
    QCOMPARE(model->Text(1, TDeviceModel::ColRTT), QStringLiteral("---"));
    QCOMPARE(model->Text(1, TDeviceModel::ColInfo), QStringLiteral("This computer"));
    QCOMPARE(self.ImageIndex, int(TDeviceModel::ImageKnown));

    const auto &printer = model->RowAt(2);
    // The trimmed page title becomes the info text, and the printer stays unmarked.
    QCOMPARE(model->Text(2, TDeviceModel::ColInfo), QStringLiteral("Printer Setup"));
    QCOMPARE(printer.ImageIndex, int(TDeviceModel::ImageUnknown));
    // Filled because the printer's MAC prefix is registered.
    QVERIFY(!model->Text(2, TDeviceModel::ColVendor).isEmpty());

    // Echo-silent device found by its neighbour entry: no RTT, no title fetched.
    const auto &silent = model->RowAt(3);
    QVERIFY(!silent.RTT);
    QCOMPARE(model->Text(3, TDeviceModel::ColRTT), QStringLiteral("---"));
    QCOMPARE(model->Text(3, TDeviceModel::ColInfo), QString());
    QCOMPARE(net->fetches.load(), 4); // every address that answered the echo: .1, .20, .40, .50

    // One cache record for each listed MAC (this computer, gateway, printer and silent device),
    // with only the first two marked known.
    QCOMPARE(cache->Count(), 4);
    QVERIFY(cache->IsKnown(ownMac));
    QVERIFY(cache->IsKnown(gatewayMac));
    QVERIFY(!cache->IsKnown(printerMac));
    // Last seen is the pinned now.
    QCOMPARE(cache->GetLastSeen(printerMac), Now());
}

void TestScanCycle::knownMarksAreLeftAsTheUserHasThem()
{
    // The user later unmarked the gateway, renamed this computer.
    cache->SetKnown(gatewayMac, false);
    // On a fresh cache a scan marks the gateway and this computer known. Records that the user has
    // already set keep their marks and comments.
    cache->SetComment(gatewayMac, QStringLiteral("old router"));
    cache->SetKnown(ownMac, false);
    cache->SetComment(ownMac, QString());
    QVERIFY(runScan());
    QVERIFY(!cache->IsKnown(gatewayMac));
    QCOMPARE(cache->GetComment(gatewayMac), QStringLiteral("old router"));
    QVERIFY(!cache->IsKnown(ownMac));
    QCOMPARE(cache->GetComment(ownMac), QString());
}

void TestScanCycle::pageTitleOnlyForUnmarkedWithoutComment()
{
    settings->GetPageTitle = true;
    // The gateway's page now has a title, yet its comment stays because the gateway is known.
    net->hosts[ParseIPv4(QStringLiteral("192.168.1.1"))].page = "<title>Router admin</title>";
    // A user comment blocks the title from replacing it.
    cache->SetComment(printerMac, QStringLiteral("mine"));
    QVERIFY(runScan());
    QCOMPARE(cache->GetComment(printerMac), QStringLiteral("mine"));
    QCOMPARE(cache->GetComment(gatewayMac), QStringLiteral("Internet gateway")); // known: untouched

    // A different title later does not replace a title taken before.
    cache->SetComment(printerMac, QString());
    // With the comment cleared, the next scan takes the title.
    QVERIFY(runScan());
    QCOMPARE(cache->GetComment(printerMac), QStringLiteral("Printer Setup"));
    net->hosts[ParseIPv4(QStringLiteral("192.168.1.20"))].page = "<title>Other</title>";
    // A changed title is not taken, because the comment is no longer empty.
    QVERIFY(runScan());
    QCOMPARE(cache->GetComment(printerMac), QStringLiteral("Printer Setup"));

    settings->GetPageTitle = false;
    // With titles switched off, no page is fetched at all.
    const int fetches = net->fetches.load();
    QVERIFY(runScan());
    QCOMPARE(net->fetches.load(), fetches);
}

void TestScanCycle::hiddenCharactersLeaveNamesAndTitles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("title"); // as the page holds it (UTF-8)
    QTest::addColumn<QString>("expected"); // the name and the stored comment
    // Bidirectional overrides, isolates and marks, the zero-width space and the byte-order mark
    // are removed from names and titles. The zero-width non-joiner, which Persian spelling needs,
    // is kept.
    QTest::newRow("right-to-left override")
        << QString::fromUtf8("\u202Eretnirp") << QByteArray("\u202Eretnirp") << QStringLiteral("retnirp");
    QTest::newRow("isolates and marks") << QString::fromUtf8("\u2067a\u2069\u200Eb\u200F")
                                        << QByteArray("\u2067a\u2069\u200Eb\u200F") << QStringLiteral("ab");
    QTest::newRow("zero-width space and byte-order mark")
        << QString::fromUtf8("pr\u200Bin\uFEFFter") << QByteArray("pr\u200Bin\uFEFFter")
        << QStringLiteral("printer");
    QTest::newRow("Persian non-joiner kept")
        << QString::fromUtf8("\u0645\u06CC\u200C\u0631") << QByteArray("\u0645\u06CC\u200C\u0631")
        << QString::fromUtf8("\u0645\u06CC\u200C\u0631");
}

void TestScanCycle::hiddenCharactersLeaveNamesAndTitles()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, title);
    QFETCH(QString, expected);
    settings->GetPageTitle = true;
    // Replaces the printer host with one whose reverse-DNS name and page title carry the same
    // characters.
    net->addHost(QStringLiteral("192.168.1.20"),
                 {printerMac, true, 12, name, "<title>" + title + "</title>"});
    QVERIFY(runScan());
    int row = 0;
    // Rows are ordered by address, so the printer's row is found by its MAC.
    while (row < model->Count() && !SameHWAddr(model->RowAt(row).Entry.HWAddr, printerMac))
        ++row;
    QVERIFY(row < model->Count());
    QCOMPARE(model->RowAt(row).Name, expected); // as stored in the row
    // The cleaned text shows up as the name, as the cache comment and in the info column.
    QCOMPARE(cache->GetComment(printerMac), expected);
    QCOMPARE(model->Text(row, TDeviceModel::ColInfo), expected);
}

void TestScanCycle::twoAddressesOneMac()
{
    // A second address that reports the printer's MAC.
    net->addHost(QStringLiteral("192.168.1.21"), {printerMac, true, 4, {}, {}});
    cache->SetComment(printerMac, QStringLiteral("shared"));
    QVERIFY(runScan());
    int rows = 0;
    for (int i = 0; i < model->Count(); ++i) {
        if (SameHWAddr(model->RowAt(i).Entry.HWAddr, printerMac)) {
            ++rows;
            // Both rows show the comment of the one MAC record.
            QCOMPARE(model->Text(i, TDeviceModel::ColInfo), QStringLiteral("shared"));
        }
    }
    QCOMPARE(rows, 2);
    int records = 0;
    for (const TDeviceItem &item : *cache)
        records += SameHWAddr(item.HWAddr, printerMac) ? 1 : 0;
    // The cache keeps one record per MAC, not one per address.
    QCOMPARE(records, 1);
}

void TestScanCycle::maxThreadsBounds_data()
{
    QTest::addColumn<int>("maxThreads");
    QTest::addColumn<int>("expectedMax");
    QTest::addColumn<int>("echoMs"); // long enough for the ramp's starts to overlap
    // The peak number of concurrent echoes equals MaxThreads. Zero and negative values are treated
    // as 1, so the scan still ends.
    QTest::newRow("one") << 1 << 1 << 30;
    QTest::newRow("four") << 4 << 4 << 800;
    QTest::newRow("zero still ends") << 0 << 1 << 30;
    QTest::newRow("negative still ends") << -5 << 1 << 30;
}

void TestScanCycle::maxThreadsBounds()
{
    QFETCH(int, maxThreads);
    QFETCH(int, expectedMax);
    QFETCH(int, echoMs);
    net->adapters = {fakeAdapter(QStringLiteral("eth0"), QStringLiteral("10.0.0.5"),
                                 QStringLiteral("255.255.255.248"), ownMac)};
    net->echoDelayMs = echoMs;
    settings->MaxThreads = maxThreads;
    QVERIFY(runScan());
    QCOMPARE(net->echoes.load(), 7); // .1 to .7
    // maxRunning is the fake's highest count of echoes in flight at the same time.
    QCOMPARE(net->maxRunning.load(), expectedMax);
}

void TestScanCycle::stopWhileScanning()
{
    net->echoDelayMs = 40;
    // Two workers with 40 ms echoes make the /24 take long enough to stop it midway.
    settings->MaxThreads = 2;
    QSignalSpy finished(cycle, &TScanCycle::scanFinished);
    QVERIFY(cycle->StartScan(false));
    // Waits until a worker is running, so the stop arrives mid-scan.
    QTRY_VERIFY(cycle->RunningCount() > 0);
    cycle->ScanNowExecute(); // "Stop Now"
    // While the stop is pending, the button is disabled and the scan still counts as running.
    QVERIFY(cycle->IsStopRequested());
    QVERIFY(!cycle->ScanNowEnabled());
    QCOMPARE(cycle->StatusTexts().at(0), QStringLiteral("Stopping..."));
    QVERIFY(cycle->IsScanning());
    QVERIFY(finished.wait(10000));
    // After the end, the stop flag is cleared and the button is enabled again.
    QVERIFY(!cycle->IsStopRequested());
    QVERIFY(cycle->ScanNowEnabled());
    // Fewer than the 254 addresses were asked.
    QVERIFY(net->echoes.load() < 254);
    QCOMPARE(events, QStringList({"save", "alert"})); // the end is handled like a finished scan
    QCOMPARE(cycle->StatusTexts().at(0), QStringLiteral("Idle"));
}

void TestScanCycle::endOrder()
{
    // A 30-minute interval, so the end of the scan schedules the next one.
    settings->RescanFreq = 30;
    // -1 means the save has not been called.
    TDateTime savedNext = -1;
    onSave = [&] {
        savedNext = settings->NextRescan;
        events.append(QStringLiteral("save"));
    };
    QVector<bool> sortedWhenAlerting;
    onAlert = [&] {
        // Records whether sorting is back on in the model when the alert comes.
        sortedWhenAlerting.append(model->SortingEnabled());
        events.append(QStringLiteral("alert"));
    };
    QSignalSpy state(cycle, &TScanCycle::scanStateChanged);
    QVERIFY(runScan());
    QCOMPARE(events, QStringList({"save", "alert"}));
    QCOMPARE(savedNext, TDateTime(0)); // the save at the end still holds the previous schedule
    // Sorting is on again before the alert.
    QCOMPARE(sortedWhenAlerting, QVector<bool>({true}));
    // scanStateChanged fires once with true at the start and once with false at the end.
    QCOMPARE(state.size(), 2);
    QCOMPARE(state.at(0).at(0).toBool(), true);
    QCOMPARE(state.at(1).at(0).toBool(), false);
    // 14:07:42.350 + 30 minutes, seconds zeroed, milliseconds kept.
    QCOMPARE(DateTimeToQt(settings->NextRescan), QDateTime(QDate(2026, 3, 10), QTime(14, 37, 0, 350)));
}

void TestScanCycle::missingAdapter()
{
    // An adapter name that the fake does not have.
    settings->IfName = QStringLiteral("wlan9");
    // A stale row, which the failed start clears.
    model->AppendRow(TDeviceModel::Row());
    // A scan the user starts with a missing adapter fails at once, emits startFailed and clears
    // the list.
    QVERIFY(!cycle->StartScan(false));
    QCOMPARE(errors, QStringList({"Selected network adapter is unavailable: wlan9"}));
    QCOMPARE(model->Count(), 0);

    settings->IfName.clear();
    QVERIFY(!cycle->StartScan(false));
    QCOMPARE(errors.last(), QStringLiteral("No network adapter is chosen"));

    // Scheduled: silent, the schedule stays, every tick tries again.
    errors.clear();
    settings->IfName = QStringLiteral("wlan9");
    // Due a minute ago.
    settings->NextRescan = DateTimeFromQt(pinned().addSecs(-60));
    const TDateTime due = settings->NextRescan;
    // Two ticks while the adapter is missing: neither one reports an error or moves the schedule.
    cycle->TimerTick();
    cycle->TimerTick();
    QVERIFY(errors.isEmpty());
    QCOMPARE(settings->NextRescan, due);
    QVERIFY(!cycle->IsScanning());
    // The third status text shows the chosen adapter name.
    QCOMPARE(cycle->StatusTexts().at(2), QStringLiteral("wlan9"));

    // The adapter is back: the next tick starts the scan.
    settings->IfName = QStringLiteral("eth0");
    QSignalSpy finished(cycle, &TScanCycle::scanFinished);
    // The due time has not moved, so the first tick with eth0 back starts the scan.
    cycle->TimerTick();
    QVERIFY(cycle->IsScanning());
    QVERIFY(finished.wait(20000));

    // An adapter without an address has no subnet: it is not swept.
    net->adapters = {
        fakeAdapter(QStringLiteral("eth0"), QStringLiteral("0.0.0.0"), QStringLiteral("0.0.0.0"), ownMac)};
    QVERIFY(!cycle->StartScan(false));
    QCOMPARE(errors.last(), QStringLiteral("Selected network adapter is unavailable: eth0"));
}

void TestScanCycle::schedule()
{
    // First run: never scheduled.
    QCOMPARE(cycle->StatusTexts().at(1), QStringLiteral("Not scheduled"));
    // NextRescan is 0 on fresh settings, so a tick does nothing.
    cycle->TimerTick();
    QVERIFY(!cycle->IsScanning());

    // RescanFreq 0: a time is set, yet nothing is scheduled.
    settings->RescanFreq = 0;
    // Even with RescanFreq 0 a time is stored. IsScheduled is still false, and a tick a day later
    // still does nothing.
    cycle->ScheduleNextScan();
    QVERIFY(settings->NextRescan != 0);
    QVERIFY(!cycle->IsScheduled());
    Clock::setNow(pinned().addDays(1));
    cycle->TimerTick();
    QVERIFY(!cycle->IsScanning());
    QCOMPARE(cycle->StatusTexts().at(1), QStringLiteral("Not scheduled"));

    // Due while a dialog is open: dropped, a whole interval later instead.
    Clock::setNow(pinned());
    settings->RescanFreq = 30;
    // Due one second ago.
    settings->NextRescan = DateTimeFromQt(pinned().addSecs(-1));
    {
        // No scheduled scan runs while any TScheduleHold exists. Releasing the inner hold does not
        // lift the outer one.
        const TScheduleHold dialog(*cycle);
        {
            const TScheduleHold nested(*cycle); // holds nest
        }
        QVERIFY(!cycle->ScheduleAllowed());
        // The due tick under the hold starts nothing and moves the time a whole interval on.
        // 14:07:42.350 plus 30 minutes is 14:37:42.350, and with the seconds zeroed that gives
        // 14:37:00.350.
        cycle->TimerTick();
        QVERIFY(!cycle->IsScanning());
        QCOMPARE(DateTimeToQt(settings->NextRescan), QDateTime(QDate(2026, 3, 10), QTime(14, 37, 0, 350)));
        QVERIFY(cycle->StatusTexts().at(1).startsWith(QStringLiteral("Next scan at ")));
    }

    // A stored time in the past: the first tick starts a scan.
    QVERIFY(cycle->ScheduleAllowed());
    // Three days overdue, so the tick starts a scan at once.
    settings->NextRescan = DateTimeFromQt(pinned().addDays(-3));
    QSignalSpy finished(cycle, &TScanCycle::scanFinished);
    cycle->TimerTick();
    QVERIFY(cycle->IsScanning());
    QVERIFY(finished.wait(20000));
}

void TestScanCycle::emptyAddressSet()
{
    settings->CustomRanges.FromText(QStringLiteral("10.0.0.0"));
    QVERIFY(runScan(5000));
    QCOMPARE(events, QStringList({"save", "alert"})); // ends once, at once
    // No echo at all.
    QCOMPARE(net->echoes.load(), 0);
    QTest::qWait(1200); // the rest of the ramp must not end the scan again
    QCOMPARE(events, QStringList({"save", "alert"}));
}

void TestScanCycle::hugeMaxThreadsIsCapped()
{
    net->adapters = {fakeAdapter(QStringLiteral("eth0"), QStringLiteral("10.0.0.5"),
                                 QStringLiteral("255.255.255.192"), ownMac)};
    net->echoDelayMs = 1500; // long enough for the whole ramp to overlap
    settings->MaxThreads = 5000;
    QVERIFY(runScan());
    QCOMPARE(net->echoes.load(), 63); // .1 to .63
    // The peak stays at TScanCycle::MaxWorkers even though 5000 was asked.
    QCOMPARE(net->maxRunning.load(), TScanCycle::MaxWorkers);
    QCOMPARE(settings->MaxThreads, 5000); // the stored value stays
}

void TestScanCycle::descriptorShortageDoesNotAbort()
{
    // Only a few descriptors above those in use: every worker thread's event dispatcher takes
    // one, and at the limit its creation would abort the process.
    rlimit old{};
    // Keeps the current limits so they can be restored.
    QVERIFY(getrlimit(RLIMIT_NOFILE, &old) == 0);
    // Finds the lowest free descriptor number by opening and closing /dev/null.
    const int next = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    QVERIFY(next >= 0);
    ::close(next);
    rlimit tight = old;
    // A soft limit 24 above that leaves room for only a few more descriptors.
    tight.rlim_cur = rlim_t(next) + 24;
    QVERIFY(setrlimit(RLIMIT_NOFILE, &tight) == 0);
    // Restores the old limit however the test exits.
    const auto restore = qScopeGuard([&] { setrlimit(RLIMIT_NOFILE, &old); });

    net->adapters = {fakeAdapter(QStringLiteral("eth0"), QStringLiteral("10.0.0.5"),
                                 QStringLiteral("255.255.255.192"), ownMac)};
    net->echoDelayMs = 300;
    settings->MaxThreads = 32;
    QVERIFY(runScan(30000)); // ends, and the process is still there
    // The peak stays below the 32 asked.
    QVERIFY(net->maxRunning.load() < 32);
    QCOMPARE(events, QStringList({"save", "alert"}));
}

void TestScanCycle::workerStartFails_data()
{
    QTest::addColumn<int>("maxThreads");
    QTest::addColumn<int>("failing");
    QTest::addColumn<int>("probed");
    // Every start fails, so nothing is probed.
    QTest::newRow("every start") << 4 << 1000 << 0;
    // One slot and 3 failing starts: 7 - 3 = 4 addresses are asked, so a failed start's address is
    // not asked later.
    QTest::newRow("some starts, one slot") << 1 << 3 << 4;
    // Three slots and 2 failing starts: 7 - 2 = 5.
    QTest::newRow("some starts, several slots") << 3 << 2 << 5;
}

void TestScanCycle::workerStartFails()
{
    QFETCH(int, maxThreads);
    QFETCH(int, failing);
    QFETCH(int, probed);
    net->adapters = {fakeAdapter(QStringLiteral("eth0"), QStringLiteral("10.0.0.5"),
                                 QStringLiteral("255.255.255.248"), ownMac)};
    net->echoDelayMs = 20;
    settings->MaxThreads = maxThreads;
    // The next 'failing' thread starts fail, and cleanup resets the count.
    HandBackThreadTesting::failNextStarts(failing);
    int highest = 0;
    connect(cycle, &TScanCycle::progressChanged, this,
            [&] { highest = qMax(highest, cycle->ProgressPosition()); });
    QVERIFY(runScan(10000)); // the scan ends all the same
    QCOMPARE(net->echoes.load(), probed);
    QCOMPARE(highest, 7); // every address counted, started or not
    QCOMPARE(events, QStringList({"save", "alert"}));
    QVERIFY(!cycle->IsScanning());
}

void TestScanCycle::intervalHoldsAcrossClockChanges_data()
{
    QTest::addColumn<QDateTime>("endUtc"); // a scan ends ten minutes before the change
    QTest::newRow("clocks go forward") << QDateTime(QDate(2026, 3, 29), QTime(0, 50), Qt::UTC);
    QTest::newRow("clocks go back") << QDateTime(QDate(2026, 10, 25), QTime(0, 50), Qt::UTC);
}

void TestScanCycle::intervalHoldsAcrossClockChanges()
{
    QFETCH(QDateTime, endUtc);
    // The old TZ is kept and put back by the scope guard. tzset after each change makes the C
    // library's local time follow it.
    const QByteArray oldTz = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    tzset();
    const auto restore = qScopeGuard([&] {
        if (oldTz.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", oldTz);
        tzset();
    });
    net->adapters = {fakeAdapter(QStringLiteral("eth0"), QStringLiteral("10.0.0.5"),
                                 QStringLiteral("255.255.255.252"), ownMac)};
    net->echoDelayMs = 0;
    settings->RescanFreq = 30;
    // The pinned clock holds local time, so each step converts the UTC moment to Berlin's local
    // time.
    Clock::setNow(endUtc.toLocalTime());
    QVERIFY(runScan());
    QVERIFY(cycle->IsScheduled());

    // Every minute of real time until the interval is over: nothing is due.
    for (int minute = 1; minute <= 29; ++minute) {
        // The clock change falls ten minutes in. A due time kept as local clock time would come
        // early when the clocks go forward and an hour late when they go back.
        Clock::setNow(endUtc.addSecs(minute * 60).toLocalTime());
        cycle->TimerTick();
        QVERIFY2(!cycle->IsScanning(), qPrintable(QStringLiteral("due after %1 minutes").arg(minute)));
    }
    // Once 31 minutes of real time have passed since the end, the interval is over and the tick
    // starts the scan.
    Clock::setNow(endUtc.addSecs(31 * 60).toLocalTime());
    QSignalSpy finished(cycle, &TScanCycle::scanFinished);
    cycle->TimerTick();
    QVERIFY(cycle->IsScanning());
    QVERIFY(finished.wait(20000));
}

namespace {

// The rows and the cache as text, to compare two scans.
QStringList snapshot(const TDeviceModel &model, const TDeviceList &cache)
{
    QStringList lines;
    for (int i = 0; i < model.Count(); ++i) {
        // Each row's texts are joined by '|' with its image index, and then each cache record is
        // written as MAC|comment|known.
        lines.append(model.RowTexts(i).join(u'|') + QLatin1Char('|') +
                     QString::number(model.RowAt(i).ImageIndex));
    }
    for (const TDeviceItem &item : cache)
        lines.append(FormatHWAddr(item.HWAddr, QLatin1Char(':')) + QLatin1Char('|') + item.Comment +
                     QLatin1Char('|') + QString::number(item.Known));
    lines.sort(); // the cache keeps the order the results came in
    return lines;
}

} // namespace

void TestScanCycle::fastSweepMergesAlike()
{
    settings->GetPageTitle = true;
    // The highest progress position reported.
    int progressSeen = 0;
    connect(cycle, &TScanCycle::progressChanged, this,
            [&] { progressSeen = std::max(progressSeen, cycle->ProgressPosition()); });
    QVERIFY(runScan());
    const QStringList standard = snapshot(*model, *cache);
    // exchange(0) reads the first scan's counts and resets them for the second scan. The echoes
    // count is not reset.
    const int lookups = net->lookups.exchange(0);
    const int fetches = net->fetches.exchange(0);
    QCOMPARE(progressSeen, 254);

    *cache = TDeviceList();
    // The cache was emptied above, so the fast scan meets the same empty cache as the first scan
    // did.
    progressSeen = 0;
    net->echoSweep = true;
    settings->FastSweep = true;
    QVERIFY(runScan());
    // The same rows, image marks and cache records as the worker scan.
    QCOMPARE(snapshot(*model, *cache), standard);
    QCOMPARE(progressSeen, 254); // every address counts, the silent ones too
    // echoes still counts both scans, 254 each.
    QCOMPARE(net->echoes.load(), 2 * 254);
    QCOMPARE(net->lookups.load(), lookups); // only for the addresses that answered
    QCOMPARE(net->fetches.load(), fetches);
    QCOMPARE(events, QStringList({"save", "alert", "save", "alert"}));
}

void TestScanCycle::fastSweepLookupStartFails()
{
    // No look-up thread can be started: every device is still listed, without its name, and
    // the scan ends as usual.
    net->echoSweep = true;
    settings->FastSweep = true;
    // Every thread start fails, so no name look-up runs.
    HandBackThreadTesting::failNextStarts(1000);
    QVERIFY(runScan());
    QCOMPARE(net->lookups.load(), 0);
    QStringList ips;
    for (int i = 0; i < model->Count(); ++i) {
        ips.append(model->Text(i, TDeviceModel::ColIPAddress));
        // Each row is listed with an empty name.
        QCOMPARE(model->Text(i, TDeviceModel::ColName), QString());
    }
    QCOMPARE(ips, QStringList({"192.168.1.1", "192.168.1.10", "192.168.1.20", "192.168.1.30"}));
    QCOMPARE(events, QStringList({"save", "alert"}));
    QVERIFY(!cycle->IsScanning());
}

void TestScanCycle::fastSweepBoundsLookups()
{
    // Twenty more answering hosts, .100 to .119, each with its own MAC.
    for (int i = 100; i < 120; ++i)
        net->addHost(QStringLiteral("192.168.1.%1").arg(i), {fakeMac(2, 0, 0, 0, 0, i), true, 1, {}, {}});
    net->echoSweep = true;
    // One sweep batch covers all 254 addresses, so all answers arrive together and the look-ups
    // have to queue.
    net->sweepBatch = 254;
    net->lookupDelayMs = 20;
    settings->FastSweep = true;
    settings->MaxThreads = 3;
    QVERIFY(runScan());
    QCOMPARE(net->lookups.load(), 25); // .1, .20, .30, .40, .50 and the twenty
    // At most MaxThreads (3) look-ups run at the same time.
    QCOMPARE(net->maxLookupsRunning.load(), 3);
}

void TestScanCycle::fastSweepStops()
{
    net->echoSweep = true;
    // 40 ms echoes slow the sweep enough to stop it midway.
    net->echoDelayMs = 40;
    settings->FastSweep = true;
    QSignalSpy finished(cycle, &TScanCycle::scanFinished);
    QVERIFY(cycle->StartScan(false));
    // Waits until progress is made, so the stop arrives mid-sweep.
    QTRY_VERIFY(cycle->ProgressPosition() > 0);
    cycle->ScanNowExecute(); // "Stop Now"
    QCOMPARE(cycle->StatusTexts().at(0), QStringLiteral("Stopping..."));
    QVERIFY(cycle->IsScanning());
    QVERIFY(finished.wait(10000));
    QVERIFY(net->echoes.load() < 254);
    // scanFinished came only once for the stopped sweep.
    QCOMPARE(finished.size(), 1);
    QCOMPARE(events, QStringList({"save", "alert"}));
    QVERIFY(cycle->ScanNowEnabled());
    QCOMPARE(cycle->StatusTexts().at(0), QStringLiteral("Idle"));
}

void TestScanCycle::fastSweepFallsBackWithoutEchoSweep()
{
    settings->FastSweep = true; // the probes offer no echo sweep: workers as usual
    QVERIFY(runScan());
    QCOMPARE(net->echoes.load(), 254); // each through a worker's own echo
    // The same four rows as in mergesDevices.
    QCOMPARE(model->Count(), 4);
}

namespace {

QList<TNameRequest> sortedRequests(QList<TNameRequest> requests)
{
    // Orders the requests by numeric address, so the text does not depend on the order they were
    // made in.
    std::sort(requests.begin(), requests.end(),
              [](const TNameRequest &a, const TNameRequest &b) { return a.Address < b.Address; });
    return requests;
}

QString requestText(const QList<TNameRequest> &requests)
{
    QStringList parts;
    // Each request is written as address:flags, with m for mDNS, n for NetBIOS and u for UPnP,
    // joined by spaces.
    for (const TNameRequest &r : sortedRequests(requests))
        parts.append(FormatIPv4(r.Address) + QLatin1Char(':') + (r.Mdns ? QStringLiteral("m") : QString()) +
                     (r.NetBios ? QStringLiteral("n") : QString()) +
                     (r.Upnp ? QStringLiteral("u") : QString()));
    return parts.join(QLatin1Char(' '));
}

} // namespace

void TestScanCycle::namesFromTheSources_data()
{
    // Runs once with workers and once with the fast sweep.
    QTest::addColumn<bool>("fast");
    QTest::newRow("workers") << false;
    QTest::newRow("fast sweep") << true;
}

void TestScanCycle::namesFromTheSources()
{
    QFETCH(bool, fast);
    net->echoSweep = fast;
    settings->FastSweep = fast;
    // The fake answers name queries from sourceNames.
    net->nameQuery = true;
    TDeviceNames printer;
    printer.Mdns = QStringLiteral("printer.local");
    printer.NetBios = QStringLiteral("PRN");
    printer.Upnp = QStringLiteral("Office Printer");
    printer.UpnpModel = QStringLiteral("LaserJet 4");
    printer.UpnpMaker = QStringLiteral("HP");
    // The printer answers all three sources, yet its reverse-DNS name printer.lan still wins.
    net->sourceNames.insert(ParseIPv4(QStringLiteral("192.168.1.20")), printer);
    TDeviceNames quiet; // no reverse DNS name: the NetBIOS one shows
    quiet.NetBios = QStringLiteral("QUIET-PC");
    quiet.Upnp = QStringLiteral("Quiet Media");
    net->sourceNames.insert(ParseIPv4(QStringLiteral("192.168.1.30")), quiet);

    // The names are in the rows when the owner saves and alerts.
    QStringList namesAtSave;
    onSave = [&] {
        events.append(QStringLiteral("save"));
        // Records each row's shown name at the moment the save runs.
        for (int i = 0; i < model->Count(); ++i)
            namesAtSave.append(model->Text(i, TDeviceModel::ColIPAddress) + QLatin1Char('=') +
                               model->Text(i, TDeviceModel::ColName));
    };
    QVERIFY(runScan());
    namesAtSave.sort();
    // The reverse-DNS name comes first (router, printer.lan). Without one, .30 shows its NetBIOS
    // name rather than its UPnP name, and this computer stays nameless.
    QStringList expected = {"192.168.1.1=router", "192.168.1.10=", "192.168.1.20=printer.lan",
                            "192.168.1.30=QUIET-PC"};
    expected.sort();
    QCOMPARE(namesAtSave, expected);
    QCOMPARE(events, QStringList({"save", "alert"}));
    // One query covers the whole scan and names the four listed addresses with all three sources.
    // .40 and .50 are not asked.
    QCOMPARE(net->nameRequests.size(), 1);
    QCOMPARE(requestText(net->nameRequests[0]),
             QStringLiteral("192.168.1.1:mnu 192.168.1.10:mnu 192.168.1.20:mnu 192.168.1.30:mnu"));
    bool seen = false;
    // FoundRows keeps every source's name separately, with Dns set from the resolver.
    for (const TDeviceModel::Row &row : cycle->FoundRows()) {
        if (row.IPAddr != ParseIPv4(QStringLiteral("192.168.1.20")))
            continue;
        TDeviceNames expected = printer;
        expected.Dns = QStringLiteral("printer.lan");
        QCOMPARE(row.Names, expected);
        seen = true;
    }
    QVERIFY(seen);
    for (int i = 0; i < model->Count(); ++i) {
        // The row keeps the UPnP name even though the NetBIOS name is the one shown.
        if (model->RowAt(i).IPAddr == ParseIPv4(QStringLiteral("192.168.1.30")))
            QCOMPARE(model->RowAt(i).Names.Upnp, QStringLiteral("Quiet Media"));
    }
}

void TestScanCycle::silentSourcesRestForAWhile()
{
    // Only the printer answers, and only through mDNS.
    net->nameQuery = true;
    TDeviceNames printer;
    printer.Mdns = QStringLiteral("printer.local");
    net->sourceNames.insert(ParseIPv4(QStringLiteral("192.168.1.20")), printer);
    QVERIFY(runScan());
    QVERIFY(runScan());
    // A source that stayed silent is not asked again; one that answered is asked every time.
    QCOMPARE(net->nameRequests.size(), 2);
    // The second scan asks only .20, and only for mDNS.
    QCOMPARE(requestText(net->nameRequests[1]), QStringLiteral("192.168.1.20:m"));

    // One minute before the silent sources' rest of TNameStage::SilentMinutes is over.
    Clock::setNow(pinned().addSecs(qint64(TNameStage::SilentMinutes) * 60 - 60));
    // The printer starts to answer NetBIOS meanwhile: it is not asked yet.
    printer.NetBios = QStringLiteral("PRN");
    net->sourceNames.insert(ParseIPv4(QStringLiteral("192.168.1.20")), printer);
    QVERIFY(runScan());
    // Still only mDNS is asked of .20.
    QCOMPARE(net->nameRequests.size(), 3);
    QCOMPARE(requestText(net->nameRequests[2]), QStringLiteral("192.168.1.20:m"));

    // A minute after the rest: every device and every source is asked again.
    Clock::setNow(pinned().addSecs(qint64(TNameStage::SilentMinutes) * 60 + 60));
    QVERIFY(runScan());
    QCOMPARE(requestText(net->nameRequests[3]),
             QStringLiteral("192.168.1.1:mnu 192.168.1.10:mnu 192.168.1.20:mnu 192.168.1.30:mnu"));
    for (int i = 0; i < model->Count(); ++i) {
        // The NetBIOS name that began to answer is now in the row.
        if (model->RowAt(i).IPAddr == ParseIPv4(QStringLiteral("192.168.1.20")))
            QCOMPARE(model->RowAt(i).Names.NetBios, QStringLiteral("PRN"));
    }
}

void TestScanCycle::sourcesSwitchedOff()
{
    net->nameQuery = true;
    // With mDNS and UPnP off, only NetBIOS is asked.
    settings->MdnsNames = false;
    settings->UpnpNames = false;
    QVERIFY(runScan());
    QCOMPARE(net->nameRequests.size(), 1);
    QCOMPARE(requestText(net->nameRequests[0]),
             QStringLiteral("192.168.1.1:n 192.168.1.10:n 192.168.1.20:n 192.168.1.30:n"));
    settings->NetBiosNames = false;
    settings->MdnsNames = false;
    QVERIFY(runScan());
    QCOMPARE(net->nameRequests.size(), 1); // nothing to ask: no query at all
    // Both scans still end with the save and then the alert.
    QCOMPARE(events, QStringList({"save", "alert", "save", "alert"}));
}

void TestScanCycle::stopDuringNames()
{
    net->nameQuery = true;
    // Name answers would take a minute, far longer than the wait below.
    net->nameDelayMs = 60'000;
    QSignalSpy finished(cycle, &TScanCycle::scanFinished);
    QVERIFY(cycle->StartScan(false));
    // Waits until the name query has gone out.
    QTRY_COMPARE(net->nameRequests.size(), 1);
    QVERIFY(cycle->IsScanning());
    cycle->ScanNowExecute(); // "Stop Now"
    // The stop ends the scan within ten seconds instead of after the name delay.
    QVERIFY(finished.wait(10000));
    QCOMPARE(events, QStringList({"save", "alert"}));
    // The four rows found before the names stay listed.
    QCOMPARE(model->Count(), 4);
}

// Runs with a QCoreApplication, whose event loop QSignalSpy::wait and the QTRY_ macros spin.
QTEST_GUILESS_MAIN(TestScanCycle)
#include "tst_scancycle.moc"
