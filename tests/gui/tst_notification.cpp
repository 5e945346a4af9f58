// The alert as a desktop notification, against a private session bus with a fake notification
// service: what the Notify call carries, its replacement by a later alert, the actions, and the
// notice in its place where no service takes it.
#include "../scan/FakeProbes.h"
#include "FakeNotificationService.h"
#include "GuiTestSupport.h"
#include "alert/DesktopNotifier.h"
#include "config/SettingsFile.h"
#include "gui/AlertNotice.h"
#include "gui/GUIMain.h"
#include "gui/UnknownDeviceAlert.h"
#include "lang/LangClass.h"
#include "mail/AlertReport.h"
#include "net/IPv4.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// The MAC's last byte is n, so device n from addRows also has the address 10.0.1.n; deviceMac(3),
// for example, shows as 00-00-48-00-01-03 in the notification body.
THWAddr deviceMac(int n)
{
    return fakeMac(0x00, 0x00, 0x48, 0x00, 0x01, n);
}

} // namespace

// Qt Test runs init before each slot and cleanup after it, so every test gets a new fake service,
// settings file, network and window on the one shared bus.
class TestNotification : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void notifyCarriesTheAlert();
    void laterAlertReplacesTheEarlier();
    void markAsKnownMarksExactlyThoseDevices();
    void showBringsUpTheWindowOnTheDevices();
    void displaySetting_data();
    void displaySetting();
    void refusedNotificationFallsBackToTheNotice();

private:
    // unknown devices listed first, then known ones, as a scan's rows.
    void addRows(int unknown, int known = 0);

    // The bus lives for the whole run and is created once in initTestCase; only the service is
    // restarted for each test.
    std::unique_ptr<PrivateSessionBus> bus;
    std::unique_ptr<FakeNotificationService> service;
    // These are owned by the test and deleted in cleanup; passwords is a member so it outlives
    // every window built with its address.
    QTemporaryDir *dir = nullptr;
    FakeNetwork *net = nullptr;
    NoPasswordStore passwords;
    MessageRecorder *messages = nullptr;
    TfmKesMain *window = nullptr;
};

void TestNotification::initTestCase()
{
    // An empty address means the private bus did not start; the whole test case is then skipped
    // with the reason the bus gives.
    bus = std::make_unique<PrivateSessionBus>();
    if (bus->Address().isEmpty())
        QSKIP(qPrintable(bus->Problem()));
    // Before the program's first look at the session bus.
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus->Address().toUtf8());
    // This checks that the program's session connection reaches the private bus, which holds only
    // because the variable was set before the first use.
    QVERIFY(QDBusConnection::sessionBus().isConnected());
}

void TestNotification::init()
{
    // The service connects to the same private bus, and a failed start fails only the current
    // test.
    service = std::make_unique<FakeNotificationService>(bus->Address());
    QVERIFY(service->Start());
    dir = new QTemporaryDir;
    // The settings file sits in the temporary directory, so marks the window saves can be loaded
    // again by a second session in markAsKnownMarksExactlyThoseDevices.
    SetSettingsFilePath(dir->filePath(QStringLiteral("Kestrone.cfg")));
    net = new FakeNetwork;
    messages = new MessageRecorder;
    window = new TfmKesMain(*net, &passwords);
    window->Settings.IfName = QStringLiteral("eth0"); // no adapter choice on activation
    // The stubs report an audio output and play nothing, so an alert never makes a sound.
    window->Alert->HasAudioOutput = [] {
        return true;
    };
    window->Alert->SoundPlayer = [](const QString &) {
    };
}

void TestNotification::cleanup()
{
    // The window goes first because it was built with a reference to *net and the address of
    // passwords.
    delete window;
    delete messages;
    delete net;
    delete dir;
    service.reset();
    // This clears the path set in init, whose directory was just deleted.
    SetSettingsFilePath(QString());
}

void TestNotification::addRows(int unknown, int known)
{
    // Numbers start at 1, and SetKnown gets i > unknown: addRows(2, 1) gives unknown devices 1 and
    // 2 and known device 3.
    for (int i = 1; i <= unknown + known; ++i) {
        TDeviceModel::Row row;
        row.Entry.HWAddr = deviceMac(i);
        row.IPAddr = ParseIPv4(QStringLiteral("10.0.1.%1").arg(i));
        window->Session->AppendRow(row);
        window->DeviceCache.SetKnown(deviceMac(i), i > unknown);
    }
}

void TestNotification::notifyCarriesTheAlert()
{
    // With five unknown devices and one known, the summary counts only the five, and the body
    // lists four of them before "...".
    addRows(5, 1);
    window->ReportUnknownDevices();
    QTRY_COMPARE(service->calls.size(), 1);
    const FakeNotificationService::Call call = service->calls.first();
    QCOMPARE(call.appName, QStringLiteral("Kestrone"));
    // Zero means that no earlier notification is replaced.
    QCOMPARE(call.replacesId, 0u);
    QCOMPARE(call.appIcon, QStringLiteral("kestrone"));
    QCOMPARE(call.summary, AlertTitle(5));
    // The notice's lines: four devices, then "...".
    QCOMPARE(call.body, QStringLiteral("10.0.1.1  00-00-48-00-01-01\n10.0.1.2  00-00-48-00-01-02\n"
                                       "10.0.1.3  00-00-48-00-01-03\n10.0.1.4  00-00-48-00-01-04\n..."));
    // Keys and labels alternate; "default" is the notification specification's action for
    // activating the notification itself.
    QCOMPARE(call.actions, (QStringList{QStringLiteral("mark-known"), QStringLiteral("Mark as Known"),
                                        QStringLiteral("show"), QStringLiteral("Show"),
                                        QStringLiteral("default"), QStringLiteral("Show")}));
    QCOMPARE(call.hints.value(QStringLiteral("desktop-entry")).toString(),
             QStringLiteral("example.tarnwick.Kestrone"));
    // In the notification specification, -1 leaves the expiry to the server.
    QCOMPARE(call.expireTimeout, -1);
    // The notification instead of the notice (the default where a service runs).
    QVERIFY(!window->pnAlert->isVisible());

    // In the language of the moment.
    AppLanguage().SelectLanguage(QStringLiteral("German"));
    // A second alert is sent after the language change; the labels sit at the odd indices of
    // actions.
    window->ReportUnknownDevices();
    QTRY_COMPARE(service->calls.size(), 2);
    QCOMPARE(service->calls[1].actions[1], QStringLiteral("Als bekannt markieren"));
    QCOMPARE(service->calls[1].actions[3], QStringLiteral("Anzeigen"));
    AppLanguage().SelectLanguage(QStringLiteral("English"));
}

void TestNotification::laterAlertReplacesTheEarlier()
{
    addRows(2);
    window->ReportUnknownDevices();
    QTRY_COMPARE(service->calls.size(), 1);
    // The fake service assigns the id, and the notifier learns it from the reply, which is why
    // LastId is polled with QTRY.
    const uint first = service->calls.first().id;
    QTRY_COMPARE(window->Alert->Notifier()->LastId(), first);
    QVERIFY(first != 0);
    window->ReportUnknownDevices();
    QTRY_COMPARE(service->calls.size(), 2);
    // The second alert passes the first's id so the service replaces that notification instead of
    // adding one.
    QCOMPARE(service->calls[1].replacesId, first);
    // Once the user closed it, the next alert is a new notification.
    QTRY_COMPARE(window->Alert->Notifier()->LastId(), first);
    // This acts as the user closing the notification, after which the notifier's LastId drops back
    // to 0.
    service->Close(first);
    QTRY_COMPARE(window->Alert->Notifier()->LastId(), 0u);
    window->ReportUnknownDevices();
    QTRY_COMPARE(service->calls.size(), 3);
    QCOMPARE(service->calls[2].replacesId, 0u);
    QVERIFY(service->calls[2].id != first);
}

void TestNotification::markAsKnownMarksExactlyThoseDevices()
{
    // Devices 1 and 2 unknown in the list, 3 known; 4 remembered, unknown, not in this scan.
    addRows(2, 1);
    // Device 4 is in the cache but not in the rows; it must stay unknown after the action.
    window->DeviceCache.SetKnown(deviceMac(4), false);
    window->ReportUnknownDevices();
    QTRY_VERIFY(window->Alert->Notifier()->LastId() != 0);
    const uint id = window->Alert->Notifier()->LastId();

    // An action on another notification (not this program's) changes nothing.
    service->InvokeAction(id + 100, QStringLiteral("mark-known"));
    // The action goes to the program's own id this time, so devices 1 and 2 are marked.
    service->InvokeAction(id, QStringLiteral("mark-known"));
    QTRY_VERIFY(window->DeviceCache.Find(deviceMac(1))->Known);

    // The settings file holds the marks.
    FakeNetwork otherNet;
    TDeviceModel otherList;
    // A separate session with its own list and network reads the same settings file, which shows
    // the marks were saved and not just held in the window.
    TWatchSession reader(otherList, otherNet, &passwords);
    reader.Load();
    // Devices 1 and 2 are marked by the action, 3 was known from the start, and 4 is untouched.
    const QList<std::pair<int, bool>> expected = {{1, true}, {2, true}, {3, true}, {4, false}};
    for (const auto &[n, known] : expected) {
        const TDeviceItem *item = reader.DeviceCache.Find(deviceMac(n));
        QVERIFY2(item, qPrintable(QString::number(n)));
        QCOMPARE(item->Known, known);
    }
    // The list shows the marks.
    QVERIFY(window->Session->UnknownDevices().isEmpty());
    // The action shows no message to the user.
    QVERIFY(messages->texts().isEmpty());
}

void TestNotification::showBringsUpTheWindowOnTheDevices()
{
    // Unknown device 1 and known device 2 come first; device 3 is added as unknown, so the alert's
    // rows, 0 and 2, are not next to each other.
    addRows(1, 1);
    TDeviceModel::Row third;
    third.Entry.HWAddr = deviceMac(3);
    third.IPAddr = ParseIPv4(QStringLiteral("10.0.1.3"));
    window->Session->AppendRow(third);
    window->DeviceCache.SetKnown(deviceMac(3), false);
    // Minimizing first lets the test see that the "show" action restores the window.
    window->showMinimized();
    window->ReportUnknownDevices();
    QTRY_VERIFY(window->Alert->Notifier()->LastId() != 0);
    service->InvokeAction(window->Alert->Notifier()->LastId(), QStringLiteral("show"));
    QTRY_VERIFY(!window->isMinimized());
    QVERIFY(window->isVisible());
    QList<int> selected;
    for (const QModelIndex &index : window->lvMainView->selectionModel()->selectedRows())
        selected.append(index.row());
    // The rows are sorted because the order selectedRows returns them in is not fixed.
    std::sort(selected.begin(), selected.end());
    QCOMPARE(selected, (QList<int>{0, 2})); // the alert's devices, not the known one
}

void TestNotification::displaySetting_data()
{
    // The columns are the display setting, whether the service runs, whether a Notify call is
    // expected, and whether the notice is shown.
    QTest::addColumn<int>("display");
    QTest::addColumn<bool>("serviceRuns");
    QTest::addColumn<bool>("notification");
    QTest::addColumn<bool>("notice");
    QTest::newRow("notification") << int(TSettings::AlertAsNotification) << true << true << false;
    QTest::newRow("notification, no service")
        << int(TSettings::AlertAsNotification) << false << false << true;
    QTest::newRow("own notice") << int(TSettings::AlertAsNotice) << true << false << true;
    QTest::newRow("both") << int(TSettings::AlertAsBoth) << true << true << true;
    QTest::newRow("both, no service") << int(TSettings::AlertAsBoth) << false << false << true;
}

void TestNotification::displaySetting()
{
    QFETCH(int, display);
    QFETCH(bool, serviceRuns);
    QFETCH(bool, notification);
    QFETCH(bool, notice);
    // The service is stopped before the alert, so the notifier finds no service to take it.
    if (!serviceRuns)
        service->Stop();
    window->Settings.AlertDisplay = display;
    addRows(1);
    window->ReportUnknownDevices();
    // Without a service the notice is there at once.
    if (!serviceRuns)
        QVERIFY(window->pnAlert->isVisible());
    // A fixed wait is used because the expected count may be zero; the wait gives a late Notify
    // call time to arrive, so its absence means something.
    QTest::qWait(200);
    QCOMPARE(service->calls.size(), notification ? 1 : 0);
    QCOMPARE(window->pnAlert->isVisible(), notice);
}

void TestNotification::refusedNotificationFallsBackToTheNotice()
{
    // With refuse set, the fake service rejects the Notify call, and the notice must be shown in
    // its place with the title for two devices.
    service->refuse = true;
    addRows(2);
    // The spy is attached before the alert so the signal cannot be missed.
    QSignalSpy notFlown(window->Alert->Notifier(), &TDesktopNotifier::notFlown);
    window->ReportUnknownDevices();
    // The test waits up to five seconds for the refusal to come back over the bus.
    QVERIFY(notFlown.wait(5000));
    QVERIFY(window->pnAlert->isVisible());
    QCOMPARE(window->pnAlert->Title(), AlertTitle(2));
}

QTEST_MAIN(TestNotification)
#include "tst_notification.moc"
