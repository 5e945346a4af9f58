// The watch session without widgets: the end of a scan (save, alert, schedule), the failed-save
// rules, the join of another writer's changes and the values of one run, on probes that answer
// from a table.
#include "../config/NoPasswordStore.h"
#include "../scan/FakeProbes.h"
#include "config/SettingsFile.h"
#include "lang/LangClass.h"
#include "net/IPv4.h"
#include "net/VendorTable.h"
#include "session/SameDevice.h"
#include "session/WatchSession.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const THWAddr ownMac = fakeMac(0x02, 0x00, 0x00, 0x00, 0x00, 0x10);
const THWAddr nasMac = fakeMac(0x00, 0x00, 0x48, 0x11, 0x22, 0x33);
const THWAddr camMac = fakeMac(0x02, 0x00, 0x00, 0x00, 0x00, 0x44);

} // namespace

class TestWatchSession : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void scanEndSavesThenAlertsThenSchedules();
    void alertFollowsTheListOrder_data();
    void alertFollowsTheListOrder();
    void failedSaveIsToldOnceUntilASaveSucceeds();
    void anotherWritersChangesAreJoined();
    void runValuesAreNeverSaved();
    void fileMalformedSinceTheLoadIsToldOnce();
    void adapterWithoutAChoice_data();
    void adapterWithoutAChoice();
    void historyEventsAndTheirAlert();
    void privateAddressPolicy_data();
    void privateAddressPolicy();
    void agingForgetsUnseenUnknownDevices_data();
    void agingForgetsUnseenUnknownDevices();
    void sameDeviceHint_data();
    void sameDeviceHint();
    void adoptCarriesTheMarksOver();
    void rememberedRowsAfterARestart();

private:
    bool scanOnce();
    // The settings and cache as another program reads them from the file.
    void readBack(TSettings &settings, TDeviceList &cache);

    QTemporaryDir *dir = nullptr;
    FakeNetwork *net = nullptr;
    NoPasswordStore passwords;
    TDeviceModel *list = nullptr;
    TWatchSession *session = nullptr;
    QDateTime clock;
};

void TestWatchSession::initTestCase()
{
    AppLanguage().SelectLanguage(QStringLiteral("English"));
}

void TestWatchSession::init()
{
    clock = QDateTime::currentDateTime();
    dir = new QTemporaryDir;
    TWatchSession::SetSettingsFile(dir->filePath(QStringLiteral("Kestrone.cfg")));
    net = new FakeNetwork;
    net->adapters.append(fakeAdapter(QStringLiteral("eth0"), QStringLiteral("10.9.0.2"),
                                     QStringLiteral("255.255.255.248"), ownMac));
    net->addHost(QStringLiteral("10.9.0.3"), {nasMac, true, 7, QStringLiteral("zeta-nas"), {}});
    net->addHost(QStringLiteral("10.9.0.4"), {camMac, true, 3, QStringLiteral("alpha-cam"), {}});
    list = new TDeviceModel;
    session = new TWatchSession(*list, *net, &passwords);
    session->Load();
    session->Settings.IfName = QStringLiteral("eth0");
    session->Settings.RescanFreq = 5;
    session->Settings.NextRescan = 0; // not scheduled
}

void TestWatchSession::cleanup()
{
    delete session;
    delete list;
    delete net;
    delete dir;
    TWatchSession::SetSettingsFile(QString());
    Clock::reset();
}

bool TestWatchSession::scanOnce()
{
    // Each scan a minute after the one before, so that every save has a LastSeen to write.
    clock = clock.addSecs(60);
    Clock::setNow(clock);
    QSignalSpy finished(session, &TWatchSession::scanFinished);
    return session->StartScan(false) && finished.wait(10000);
}

void TestWatchSession::readBack(TSettings &settings, TDeviceList &cache)
{
    TSettingsFile file(&passwords);
    file.LoadSettings(settings, cache);
}

void TestWatchSession::scanEndSavesThenAlertsThenSchedules()
{
    QStringList events;
    connect(session, &TWatchSession::aboutToSave, this, [&] { events << QStringLiteral("save"); });
    connect(session, &TWatchSession::unknownDevicesFound, this, [&](const QList<TAlertEntry> &entries) {
        events << QStringLiteral("alert");
        QCOMPARE(entries.size(), 2);
        // The save came first: the file already holds the devices of this scan.
        TSettings settings;
        TDeviceList cache;
        readBack(settings, cache);
        QVERIFY(cache.Contains(nasMac) && cache.Contains(camMac));
        QCOMPARE(session->Settings.NextRescan, TDateTime(0)); // not scheduled yet
    });
    connect(session, &TWatchSession::scanFinished, this, [&] {
        events << QStringLiteral("finished");
        QVERIFY(session->Settings.NextRescan > 0); // scheduled after the alert
    });
    QVERIFY(scanOnce());
    QCOMPARE(events, QStringList({"save", "alert", "finished"}));

    // Only known devices: the save and the schedule, no alert.
    session->DeviceCache.SetKnown(nasMac, true);
    session->DeviceCache.SetKnown(camMac, true);
    events.clear();
    QVERIFY(scanOnce());
    QCOMPARE(events, QStringList({"save", "finished"}));
}

void TestWatchSession::alertFollowsTheListOrder_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("descending");
    QTest::addColumn<QString>("first");
    QTest::newRow("IP address, ascending") << int(TDeviceModel::ColIPAddress) << false << "10.9.0.3";
    QTest::newRow("IP address, descending") << int(TDeviceModel::ColIPAddress) << true << "10.9.0.4";
    QTest::newRow("name, ascending") << int(TDeviceModel::ColName) << false << "10.9.0.4";
    QTest::newRow("RTT, ascending") << int(TDeviceModel::ColRTT) << false << "10.9.0.4";
}

void TestWatchSession::alertFollowsTheListOrder()
{
    QFETCH(int, column);
    QFETCH(bool, descending);
    QFETCH(QString, first);
    // The driver stores the list's sort before each save, as the window does.
    connect(session, &TWatchSession::aboutToSave, this, [&] {
        session->Settings.SortColumn = column;
        session->Settings.SortDesc = descending;
    });
    list->sort(column, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    QList<TAlertEntry> alerted;
    connect(session, &TWatchSession::unknownDevicesFound, this,
            [&](const QList<TAlertEntry> &entries) { alerted = entries; });
    QVERIFY(scanOnce());
    QCOMPARE(alerted.size(), 2);
    QCOMPARE(alerted.first().IPAddress, first);
    // The same order as the list shows (where this computer's row is known).
    QStringList shown;
    for (int row = 0; row < list->Count(); ++row) {
        if (list->RowAt(row).Entry.HWAddr != ownMac)
            shown << list->Text(row, TDeviceModel::ColIPAddress);
    }
    QStringList alertedAddresses;
    for (const TAlertEntry &entry : alerted)
        alertedAddresses << entry.IPAddress;
    QCOMPARE(alertedAddresses, shown);
}

void TestWatchSession::failedSaveIsToldOnceUntilASaveSucceeds()
{
    const QString file = dir->filePath(QStringLiteral("Kestrone.cfg"));
    int alerts = 0;
    QList<bool> told; // scanEnd of each report
    connect(session, &TWatchSession::unknownDevicesFound, this, [&] { ++alerts; });
    connect(session, &TWatchSession::saveFailed, this, [&](const QString &message, bool scanEnd) {
        told << scanEnd;
        QVERIFY2(message.contains(file), qPrintable(message));
        if (scanEnd) {
            QVERIFY(alerts > 0);                       // the alert went out first
            QVERIFY(session->Settings.NextRescan > 0); // and the next scan is scheduled
        }
    });

    QVERIFY(QDir().mkdir(file)); // a folder in the file's place
    for (int scan = 1; scan <= 3; ++scan) {
        session->Settings.NextRescan = 0;
        QVERIFY(scanOnce());
        QCOMPARE(alerts, scan);
    }
    QCOMPARE(told, QList<bool>{true}); // once for three scans

    // A save the user asked for reports every failure.
    QVERIFY(!session->Save());
    QVERIFY(!session->Save());
    QCOMPARE(told, QList<bool>({true, false, false}));

    // A save that succeeds clears the rule: the next failure is told again.
    QVERIFY(QDir().rmdir(file));
    QVERIFY(scanOnce());
    QCOMPARE(told.size(), 3);
    QVERIFY(QFile::remove(file));
    QVERIFY(QDir().mkdir(file));
    QVERIFY(scanOnce());
    QCOMPARE(told, QList<bool>({true, false, false, true}));
    QVERIFY(QDir().rmdir(file));
}

void TestWatchSession::anotherWritersChangesAreJoined()
{
    QVERIFY(scanOnce());
    {
        // Another program marks the NAS known, comments it and picks the colon form.
        TSettingsFile other(&passwords);
        TSettings settings;
        TDeviceList cache;
        other.LoadSettings(settings, cache);
        cache.SetKnown(nasMac, true);
        cache.SetComment(nasMac, QStringLiteral("NAS in the cellar"));
        settings.MACDelimiter = QLatin1Char(':');
        other.SaveSettings(settings, cache);
    }
    QSignalSpy joined(session, &TWatchSession::devicesJoined);
    QSignalSpy changed(session, &TWatchSession::settingsChanged);
    QList<TAlertEntry> alerted;
    connect(session, &TWatchSession::unknownDevicesFound, this,
            [&](const QList<TAlertEntry> &entries) { alerted = entries; });
    QVERIFY(scanOnce());
    QCOMPARE(joined.size(), 1);
    QCOMPARE(changed.size(), 1);

    // The join came before the alert: only the camera is left, in the joined MAC form.
    QCOMPARE(alerted.size(), 1);
    QCOMPARE(alerted.first().MACText, FormatHWAddr(camMac, QLatin1Char(':')));
    QCOMPARE(session->Settings.MACDelimiter, QLatin1Char(':'));
    // The list shows the joined state.
    int nasRow = -1;
    for (int row = 0; row < list->Count(); ++row) {
        if (list->RowAt(row).Entry.HWAddr == nasMac)
            nasRow = row;
    }
    QVERIFY(nasRow >= 0);
    QCOMPARE(list->RowAt(nasRow).ImageIndex, int(TDeviceModel::ImageKnown));
    QCOMPARE(list->Text(nasRow, TDeviceModel::ColInfo), QStringLiteral("NAS in the cellar"));
    QCOMPARE(list->Text(nasRow, TDeviceModel::ColMACAddress), FormatHWAddr(nasMac, QLatin1Char(':')));

    // A save with nothing new from the other side joins nothing.
    QVERIFY(session->Save());
    QCOMPARE(joined.size(), 1);
}

void TestWatchSession::runValuesAreNeverSaved()
{
    session->Settings.IfName = QStringLiteral("wlan0");
    session->Settings.FastSweep = false; // stored: the run's value differs from it
    QVERIFY(session->Save());
    TRunOverrides run;
    run.IfName = QStringLiteral("eth0");
    run.FastSweep = true;
    run.SortColumn = int(TDeviceModel::ColName);
    session->SetRunOverrides(run);
    QVERIFY(session->Settings.FastSweep);
    QVERIFY(scanOnce()); // scans eth0

    TSettings settings;
    TDeviceList cache;
    readBack(settings, cache);
    QCOMPARE(settings.IfName, QStringLiteral("wlan0"));
    QVERIFY(!settings.FastSweep);
    QCOMPARE(settings.SortColumn, 0);
    QVERIFY(cache.Contains(nasMac)); // the scan's devices are saved all the same

    // Another writer's change to a stored value is joined in behind the run's value.
    {
        TSettingsFile other(&passwords);
        TSettings otherSettings;
        TDeviceList otherCache;
        other.LoadSettings(otherSettings, otherCache);
        otherSettings.IfName = QStringLiteral("wlan1");
        other.SaveSettings(otherSettings, otherCache);
    }
    QVERIFY(session->Save());
    QCOMPARE(session->Settings.IfName, QStringLiteral("eth0"));
    readBack(settings, cache);
    QCOMPARE(settings.IfName, QStringLiteral("wlan1"));
}

void TestWatchSession::adapterWithoutAChoice_data()
{
    QTest::addColumn<QStringList>("adapters"); // name=address/mask, or a bare name: no address
    QTest::addColumn<QString>("gateway");      // empty: no default route
    QTest::addColumn<int>("chosen");
    QTest::addColumn<int>("routes"); // the adapter marked as the default route's, -1: none
    const QString lan = QStringLiteral("eth0=10.9.0.2/255.255.255.248");
    const QString wifi = QStringLiteral("wlan0=192.168.5.10/255.255.255.0");
    QTest::newRow("the default route's") << QStringList{lan, wifi} << "192.168.5.1" << 1 << 1;
    QTest::newRow("no route, one with an address") << QStringList{"docker0", lan} << "" << 1 << -1;
    QTest::newRow("a route elsewhere, one with an address") << QStringList{lan} << "172.16.0.1" << 0 << -1;
    QTest::newRow("no route, two with addresses") << QStringList{lan, wifi} << "" << -1 << -1;
    QTest::newRow("no adapter") << QStringList{} << "" << -1 << -1;
}

void TestWatchSession::adapterWithoutAChoice()
{
    QFETCH(QStringList, adapters);
    QFETCH(QString, gateway);
    QFETCH(int, chosen);
    QFETCH(int, routes);
    net->adapters.clear();
    for (const QString &adapter : adapters) {
        const QStringList parts = adapter.split(QLatin1Char('='));
        const QStringList net4 = parts.value(1).split(QLatin1Char('/'));
        TIfItem item = fakeAdapter(parts[0], net4.value(0), net4.value(1), fakeMac(2, 0, 0, 0, 1, 1));
        net->adapters.append(item);
    }
    net->hasGateway = !gateway.isEmpty();
    net->gateway = ParseIPv4Net(gateway);
    const TAdapterChoice choice = session->Adapters();
    QCOMPARE(choice.Adapters.size(), adapters.size());
    QCOMPARE(choice.Default, chosen);
    for (int i = 0; i < choice.DefaultRoute.size(); ++i)
        QCOMPARE(choice.DefaultRoute[i], i == routes);
}

// Another program left the file malformed after the load: the next save keeps it aside and the
// session tells its driver once where it went.
void TestWatchSession::historyEventsAndTheirAlert()
{
    // Unknown devices alert only when new or back; the watched camera's gone and back alert too.
    session->Settings.UnknownAlert = TSettings::UnknownAlertNewOrBack;
    session->Settings.GoneAfter = 1;
    QList<QList<TAlertEntry>> unknown;
    QList<QList<THistoryEvent>> alerts, all;
    connect(session, &TWatchSession::unknownDevicesFound, this,
            [&](const QList<TAlertEntry> &entries) { unknown << entries; });
    connect(session, &TWatchSession::eventsAlert, this, [&](const QList<THistoryEvent> &e) { alerts << e; });
    connect(session, &TWatchSession::historyEvents, this, [&](const QList<THistoryEvent> &e) { all << e; });
    auto kindsOf = [](const QList<THistoryEvent> &events) {
        QStringList texts;
        for (const THistoryEvent &e : events)
            texts << HistoryEventKindText(e.Kind) + ' ' + FormatHWAddr(e.HWAddr);
        return texts;
    };
    const QString nas = FormatHWAddr(nasMac), cam = FormatHWAddr(camMac);

    QVERIFY(scanOnce()); // both new
    QCOMPARE(all.size(), 1);
    QVERIFY(kindsOf(all[0]).contains("new " + nas));
    QVERIFY(kindsOf(all[0]).contains("new " + cam));
    QCOMPARE(unknown.size(), 1);
    QCOMPARE(unknown[0].size(), 2);
    QVERIFY(alerts.isEmpty());

    session->DeviceCache.SetWatch(camMac, true);
    QVERIFY(scanOnce()); // nothing happened: no alert, though both stay unknown
    QCOMPARE(all.size(), 1);
    QCOMPARE(unknown.size(), 1);

    const FakeHost camera = net->hosts.take(ParseIPv4(QStringLiteral("10.9.0.4")));
    QVERIFY(scanOnce());
    QCOMPARE(alerts.size(), 1);
    QCOMPARE(kindsOf(alerts[0]), QStringList({"gone " + cam}));
    QCOMPARE(unknown.size(), 1);

    net->hosts.insert(ParseIPv4(QStringLiteral("10.9.0.4")), camera);
    QVERIFY(scanOnce());
    QCOMPARE(kindsOf(alerts.value(1)), QStringList({"back " + cam}));
    QCOMPARE(unknown.size(), 2);
    QCOMPARE(unknown[1].size(), 1); // the camera is back; the NAS only stayed
    QCOMPARE(unknown[1][0].IPAddress, QStringLiteral("10.9.0.4"));

    // The history lies beside the settings file and the session reads it back.
    QVERIFY(QFile::exists(dir->filePath(QStringLiteral("Kestrone-history.db"))));
    QCOMPARE(session->History().DeviceEvents(camMac).size(), 3);
    QVERIFY(session->History().FirstSeen(ParseHWAddr(nas)));

    // Every scan when the settings say so (the default).
    session->Settings.UnknownAlert = TSettings::UnknownAlertEveryScan;
    QVERIFY(scanOnce());
    QCOMPARE(unknown.size(), 3);
    QCOMPARE(unknown[2].size(), 2);
}

void TestWatchSession::fileMalformedSinceTheLoadIsToldOnce()
{
    QVERIFY(session->Save());
    const QString fileName = dir->filePath(QStringLiteral("Kestrone.cfg"));
    QFile file(fileName);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("<CONFIG><General RescanFreq=\"5\"></CONFIG");
    file.close();
    QSignalSpy notices(session, &TWatchSession::saveNotice);
    session->Settings.RescanFreq = 9;
    QVERIFY(session->Save());
    QCOMPARE(notices.size(), 1);
    QVERIFY2(notices.at(0).at(0).toString().contains(fileName + QStringLiteral(".bad")),
             qPrintable(notices.at(0).at(0).toString()));
    session->Settings.RescanFreq = 10;
    QVERIFY(session->Save());
    QCOMPARE(notices.size(), 1);
}

void TestWatchSession::privateAddressPolicy_data()
{
    // The camera's MAC is locally administered, the NAS's a vendor's.
    QTest::addColumn<int>("policy");
    QTest::addColumn<QString>("camera"); // its mark before the scan: "" none, "known", "watched"
    QTest::addColumn<bool>("listed");    // a row of the list, remembered and recorded
    QTest::addColumn<int>("alerted");    // devices in the alert (the NAS is always one)
    QTest::newRow("alert, unknown") << 0 << "" << true << 2;
    QTest::newRow("list only, unknown") << 1 << "" << true << 1;
    QTest::newRow("list only, watched") << 1 << "watched" << true << 2;
    QTest::newRow("ignore, unknown") << 2 << "" << false << 1;
    QTest::newRow("ignore, known") << 2 << "known" << true << 1;
    QTest::newRow("ignore, watched") << 2 << "watched" << true << 2;
}

void TestWatchSession::privateAddressPolicy()
{
    QFETCH(int, policy);
    QFETCH(QString, camera);
    QFETCH(bool, listed);
    QFETCH(int, alerted);
    session->Settings.PrivateUnknown = policy;
    if (!camera.isEmpty()) {
        session->DeviceCache.SetKnown(camMac, camera == QLatin1String("known"));
        session->DeviceCache.SetWatch(camMac, camera == QLatin1String("watched"));
    }
    QList<TAlertEntry> entries;
    connect(session, &TWatchSession::unknownDevicesFound, this,
            [&](const QList<TAlertEntry> &found) { entries = found; });
    QVERIFY(scanOnce());

    QList<THWAddr> rows;
    for (int row = 0; row < list->Count(); ++row)
        rows << list->RowAt(row).Entry.HWAddr;
    QVERIFY(rows.contains(nasMac));
    QCOMPARE(rows.contains(camMac), listed);
    QCOMPARE(entries.size(), alerted);
    QCOMPARE(session->UnknownDevices().size(), alerted);
    TSettings settings;
    TDeviceList cache;
    readBack(settings, cache);
    QCOMPARE(settings.PrivateUnknown, policy);
    QVERIFY(cache.Contains(nasMac));
    QCOMPARE(cache.Contains(camMac), listed || !camera.isEmpty());
    QCOMPARE(session->History().FirstSeen(camMac).has_value(), listed);
}

void TestWatchSession::agingForgetsUnseenUnknownDevices_data()
{
    QTest::addColumn<bool>("isPrivate");
    QTest::addColumn<QString>("mark");     // "" none, "known", "watched"
    QTest::addColumn<int>("daysAgo");      // its last sighting; -1: a time that could not be read
    QTest::addColumn<int>("ordinaryDays"); // ForgetUnknownDays (ForgetPrivateDays stays 30)
    QTest::addColumn<bool>("forgotten");
    QTest::newRow("private, unknown, 29 days") << true << "" << 29 << 0 << false;
    QTest::newRow("private, unknown, 30 days") << true << "" << 30 << 0 << true;
    QTest::newRow("private, unknown, 200 days") << true << "" << 200 << 0 << true;
    QTest::newRow("private, unknown, unreadable time") << true << "" << -1 << 0 << false;
    QTest::newRow("private, known, 200 days") << true << "known" << 200 << 0 << false;
    QTest::newRow("private, watched, 200 days") << true << "watched" << 200 << 0 << false;
    QTest::newRow("ordinary, unknown, 200 days, off") << false << "" << 200 << 0 << false;
    QTest::newRow("ordinary, unknown, 9 of 10 days") << false << "" << 9 << 10 << false;
    QTest::newRow("ordinary, unknown, 10 of 10 days") << false << "" << 10 << 10 << true;
    QTest::newRow("ordinary, known, 200 days") << false << "known" << 200 << 10 << false;
    QTest::newRow("ordinary, watched, 200 days") << false << "watched" << 200 << 10 << false;
    QTest::newRow("private, unknown, 40 days, ordinary 60") << true << "" << 40 << 60 << true;
    QTest::newRow("ordinary, unknown, 40 days, ordinary 60") << false << "" << 40 << 60 << false;
}

// Unknown devices not seen for their number of days are forgotten when a session loads and at the
// end of a scan, by the pinned clock; the history keeps their events.
void TestWatchSession::agingForgetsUnseenUnknownDevices()
{
    QFETCH(bool, isPrivate);
    QFETCH(QString, mark);
    QFETCH(int, daysAgo);
    QFETCH(int, ordinaryDays);
    QFETCH(bool, forgotten);
    const THWAddr mac =
        isPrivate ? fakeMac(0x06, 0x11, 0x22, 0x33, 0x44, 0x55) : fakeMac(0x00, 0x1B, 0x78, 0x33, 0x44, 0x55);
    clock = QDateTime(QDate(2026, 12, 14), QTime(12, 0));
    Clock::setNow(clock);
    const QDateTime seen = clock.addDays(-qMax(daysAgo, 0));
    {
        // The history saw it then.
        THistoryScan old;
        old.Time = seen.toUTC();
        old.Covers = [](uint32_t) {
            return true;
        };
        old.Rows = {{mac, ParseIPv4(QStringLiteral("10.9.0.6")), QStringLiteral("tablet")}};
        session->History().Record(old, {});
    }
    const auto remember = [&](TWatchSession &s) {
        TDeviceItem &item = s.DeviceCache.Lookup(mac);
        item.Known = mark == QLatin1String("known");
        item.Watch = mark == QLatin1String("watched");
        item.LastSeen = DateTimeFromQt(seen);
        if (daysAgo < 0)
            item.UnreadStandIn = item.LastSeen;
        s.Settings.ForgetUnknownDays = ordinaryDays;
    };
    remember(*session);
    QCOMPARE(session->Settings.ForgetPrivateDays, 30);
    QVERIFY(session->ForgetAgedDevices().isEmpty() == !forgotten);
    QCOMPARE(session->DeviceCache.Contains(mac), !forgotten);

    // At the load: the file still holds it, the new session forgets it.
    remember(*session);
    QVERIFY(session->Save());
    {
        TDeviceModel otherList;
        TWatchSession other(otherList, *net, &passwords);
        other.Load();
        QCOMPARE(other.DeviceCache.Contains(mac), !forgotten);
        TDeviceModel keepingList;
        TWatchSession keeping(keepingList, *net, &passwords);
        keeping.Load(TWatchSession::TAging::KeepAll);
        QVERIFY(keeping.DeviceCache.Contains(mac)); // the commands that only show or change the file
    }

    // At the end of a scan, which does not find it: forgotten before the save.
    QVERIFY(scanOnce());
    QCOMPARE(session->DeviceCache.Contains(mac), !forgotten);
    TSettings settings;
    TDeviceList cache;
    readBack(settings, cache);
    QCOMPARE(cache.Contains(mac), !forgotten);
    QCOMPARE(settings.ForgetUnknownDays, ordinaryDays);
    // The history keeps its events.
    QCOMPARE(session->History().DeviceEvents(mac).size(), 1);
}

void TestWatchSession::sameDeviceHint_data()
{
    // A phone under a new private address (newcomer) and what is remembered: "phone" (seen two
    // days ago, known, last named "annas-phone.lan"), "laptop" (a day ago, last named
    // "work-laptop" by NetBIOS only) and "tablet" (named "annas-phone.lan" too, but a week ago).
    QTest::addColumn<QString>("newcomer");  // its MAC
    QTest::addColumn<QStringList>("names"); // the names it gives now
    QTest::addColumn<bool>("newcomerKnown");
    QTest::addColumn<QString>("present");  // a remembered device found by the same scan
    QTest::addColumn<QString>("expected"); // the MAC offered, or "" for none
    const QString phone = "AA0000000001", laptop = "AA0000000002";
    QTest::newRow("same reverse-DNS name")
        << "DA0000000009" << QStringList{"annas-phone.lan"} << false << "" << phone;
    QTest::newRow("letter case and blanks")
        << "DA0000000009" << QStringList{" Annas-Phone.LAN"} << false << "" << phone;
    QTest::newRow("any source: NetBIOS")
        << "DA0000000009" << QStringList{"", "WORK-LAPTOP"} << false << "" << laptop;
    QTest::newRow("another name") << "DA0000000009" << QStringList{"kitchen-speaker.local"} << false << ""
                                  << "";
    QTest::newRow("no name") << "DA0000000009" << QStringList{"", ""} << false << ""
                             << "";
    QTest::newRow("a vendor's MAC is no private address")
        << "001B78000009" << QStringList{"annas-phone.lan"} << false << ""
        << "";
    QTest::newRow("the newcomer is known already")
        << "DA0000000009" << QStringList{"annas-phone.lan"} << true << ""
        << "";
    QTest::newRow("the phone is on the network too: another device")
        << "DA0000000009" << QStringList{"annas-phone.lan"} << false << phone << "AE0000000003";
}

void TestWatchSession::sameDeviceHint()
{
    QFETCH(QString, newcomer);
    QFETCH(QStringList, names);
    QFETCH(bool, newcomerKnown);
    QFETCH(QString, present);
    QFETCH(QString, expected);
    const QDateTime now(QDate(2026, 12, 14), QTime(12, 0));
    TDeviceList cache;
    QHash<THWAddr, THistoryDeviceRecord> remembered;
    const auto remember = [&](const char *mac, int daysAgo, bool known, const QString &name,
                              const QString &netbios) {
        TDeviceItem &item = cache.Lookup(ParseHWAddr(QLatin1String(mac)));
        item.LastSeen = DateTimeFromQt(now.addDays(-daysAgo));
        item.Known = known;
        THistoryDeviceRecord record;
        record.Name = name;
        record.Names.NetBios = netbios;
        remembered.insert(item.HWAddr, record);
    };
    remember("AA0000000001", 2, true, QStringLiteral("annas-phone.lan"), {});
    remember("AA0000000002", 1, false, {}, QStringLiteral("WORK-LAPTOP"));
    remember("AE0000000003", 7, false, QStringLiteral("ANNAS-PHONE.lan"), {});
    const THWAddr mac = ParseHWAddr(newcomer);
    cache.Lookup(mac).Known = newcomerKnown;
    QSet<THWAddr> found{mac};
    if (!present.isEmpty())
        found.insert(ParseHWAddr(present));
    const std::optional<THWAddr> offered = SameDeviceCandidate(mac, names, cache, remembered, found);
    QCOMPARE(offered ? FormatHWAddr(*offered) : QString(), expected);
}

// The user says a new private address is a remembered device: the marks go over, the old MAC is
// forgotten in the file too, and the history records it.
void TestWatchSession::adoptCarriesTheMarksOver()
{
    const THWAddr phone = fakeMac(0xAA, 0, 0, 0, 0, 0x01);
    TDeviceItem &old = session->DeviceCache.Lookup(phone);
    old.Known = true;
    old.Watch = true;
    old.Comment = QStringLiteral("Anna's phone");
    QVERIFY(scanOnce()); // the camera, a private address, is new
    QVERIFY(!session->Adopt(camMac, fakeMac(0xAA, 0, 0, 0, 0, 0x02))); // not remembered
    QVERIFY(!session->Adopt(camMac, camMac));
    QVERIFY(session->Adopt(camMac, phone));
    QVERIFY(!session->DeviceCache.Contains(phone));
    const TDeviceItem *item = std::as_const(session->DeviceCache).Find(camMac);
    QVERIFY(item && item->Known && item->Watch);
    QCOMPARE(item->Comment, QStringLiteral("Anna's phone"));
    TSettings settings;
    TDeviceList cache;
    readBack(settings, cache);
    QVERIFY(!cache.Contains(phone));
    QVERIFY(cache.Find(camMac) && cache.Find(camMac)->Known);
    const QList<THistoryEvent> events = session->History().DeviceEvents(camMac);
    QVERIFY(!events.isEmpty());
    QCOMPARE(events.first().Kind, THistoryEventKind::Adopted);
    QCOMPARE(events.first().PreviousHWAddr, phone);
    QCOMPARE(events.first().Address, ParseIPv4(QStringLiteral("10.9.0.4")));
    // The row of the list shows the mark at once.
    bool shownKnown = false;
    for (int row = 0; row < list->Count(); ++row) {
        if (list->RowAt(row).Entry.HWAddr == camMac)
            shownKnown = list->RowAt(row).ImageIndex == TListModel::ImageKnown;
    }
    QVERIFY(shownKnown);
}

void TestWatchSession::rememberedRowsAfterARestart()
{
    const THWAddr printerMac = fakeMac(0x02, 0x00, 0x00, 0x00, 0x00, 0x55);
    net->addHost(QStringLiteral("10.9.0.5"), {printerMac, true, 2, QStringLiteral("printer"), {}});
    // A fresh history shows nothing.
    QVERIFY(!session->ShowRememberedRows());
    QCOMPARE(list->Count(), 0);
    QVERIFY(scanOnce());
    // The camera leaves, the NAS moves to another address; the printer is forgotten after the
    // last scan; the NAS is marked known and watched.
    net->hosts.remove(ParseIPv4(QStringLiteral("10.9.0.4")));
    net->hosts.remove(ParseIPv4(QStringLiteral("10.9.0.3")));
    net->addHost(QStringLiteral("10.9.0.6"), {nasMac, true, 7, QStringLiteral("zeta-nas"), {}});
    QVERIFY(scanOnce());
    ForgetDevices(session->DeviceCache, {printerMac});
    session->DeviceCache.SetKnown(nasMac, true);
    session->DeviceCache.SetWatch(nasMac, true);
    session->DeviceCache.SetComment(nasMac, QStringLiteral("backups"));
    QVERIFY(session->Save());

    // A restart: a new session on the same file and history.
    delete session;
    delete list;
    list = new TDeviceModel;
    session = new TWatchSession(*list, *net, &passwords);
    session->Load();
    QVERIFY(session->ShowRememberedRows());
    // The last scan's devices the cache still has, in the list's order (by IP address).
    QCOMPARE(list->Count(), 2);
    const TDeviceModel::Row &nas = list->RowAt(1);
    const TDeviceModel::Row &own = list->RowAt(0);
    QCOMPARE(own.Entry.HWAddr, ownMac);
    QCOMPARE(FormatIPv4(own.IPAddr), QStringLiteral("10.9.0.2"));
    QCOMPARE(nas.Entry.HWAddr, nasMac);
    QCOMPARE(list->Text(1, TDeviceModel::ColIPAddress), QStringLiteral("10.9.0.6"));
    QCOMPARE(list->Text(1, TDeviceModel::ColName), QStringLiteral("zeta-nas"));
    QCOMPARE(list->Text(1, TDeviceModel::ColInfo), QStringLiteral("backups"));
    QCOMPARE(list->Text(1, TDeviceModel::ColVendor), VendorOf(nasMac));
    QVERIFY(!VendorOf(nasMac).isEmpty());
    QCOMPARE(nas.ImageIndex, int(TDeviceModel::ImageKnown));
    QVERIFY(nas.Watch);
    // Not seen since the start: no round trip, said on every cell.
    for (int row = 0; row < 2; ++row) {
        QVERIFY(list->RowAt(row).Remembered);
        QVERIFY(list->index(row, 0).data(TListModel::RememberedRole).toBool());
        QCOMPARE(list->Text(row, TDeviceModel::ColRTT), QString());
        QCOMPARE(list->index(row, TDeviceModel::ColName).data(Qt::ToolTipRole).toString(),
                 QStringLiteral("Not seen since start"));
    }
    QCOMPARE(list->index(1, 0).data(Qt::ToolTipRole).toString(),
             QStringLiteral("Known device\nWatched device\nNot seen since start"));
    // Nothing else is done with them: no alert counts them.
    QVERIFY(session->UnknownDevices().isEmpty());
    QVERIFY(!session->ShowRememberedRows()); // the list has rows already

    // The first scan replaces them with what it finds.
    session->Settings.IfName = QStringLiteral("eth0");
    QVERIFY(scanOnce());
    QCOMPARE(list->Count(), 3);
    for (int row = 0; row < list->Count(); ++row) {
        QVERIFY(!list->RowAt(row).Remembered);
        QVERIFY(!list->index(row, TDeviceModel::ColName).data(Qt::ToolTipRole).isValid());
    }
}

QTEST_GUILESS_MAIN(TestWatchSession)
#include "tst_watchsession.moc"
