// The main window, driven by object names on the offscreen platform.
#include "../config/PrivateTmpfs.h"
#include "../scan/FakeProbes.h"
#include "GuiTestSupport.h"
#include "config/DateTimeFormat.h"
#include "gui/AlertNotice.h"
#include "gui/BaseDialog.h"
#include "gui/DataItemDelegate.h"
#include "gui/ElidedLabel.h"
#include "gui/FileDialog.h"
#include "gui/GUIMain.h"
#include "gui/Mnemonics.h"
#include "gui/NotificationArea.h"
#include "gui/Properties.h"
#include "gui/SettingsDialog.h"
#include "gui/UiText.h"
#include "gui/UnknownDeviceAlert.h"
#include "history/HistoryStore.h"
#include "net/IPv4.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QSlider>
#include <QSystemTrayIcon>

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStatusBar>
#include <QToolBar>
#include <QToolTip>
#include <QTreeView>
#include <QtTest>

#include <atomic>
#include <memory>

namespace {

// The adapter's own address. Its first octet 0x02 has the locally administered bit set, so the
// export test expects "Private address" in place of a vendor for it.
const THWAddr ownMac = fakeMac(0x02, 0, 0, 0, 0, 0x10);
const THWAddr hostMac = fakeMac(0x00, 0x00, 0x48, 0x11, 0x22, 0x33);

// Sets the value a column shows as text ("7 ms" or "---" for the RTT).
void setColumn(TDeviceModel::Row &row, int column, const QString &text)
{
    // Parses a column's display text back into the row's typed field, so that test data can be
    // written the way the list shows it. The MAC column is set through row.Entry.HWAddr instead,
    // and any other column ends in QFAIL, which returns from this helper only but marks the
    // running test failed.
    switch (column) {
    case TDeviceModel::ColIPAddress:
        row.IPAddr = ParseIPv4(text);
        break;
    case TDeviceModel::ColRTT:
        // An empty text or "---" means a host that did not answer: no value. Otherwise the number
        // before the first space is kept, so "12 ms" gives 12; a text with no number gives 0,
        // because toUInt returns 0 when it cannot parse.
        row.RTT = text.isEmpty() || text == QLatin1String("---")
                      ? std::nullopt
                      : std::optional<uint32_t>(text.section(QLatin1Char(' '), 0, 0).toUInt());
        break;
    case TDeviceModel::ColName:
        row.Name = text;
        break;
    case TDeviceModel::ColInfo:
        row.Info = text;
        break;
    case TDeviceModel::ColVendor:
        row.Vendor = text;
        break;
    default:
        QFAIL("no such column");
    }
}

// Builds a row for TDeviceModel::AppendRow. The address and RTT texts pass through setColumn, so
// they are parsed exactly as in the sorting data; info and vendor default to empty, which the
// export shows as empty fields.
TDeviceModel::Row makeRow(const QString &ip, const THWAddr &mac, const QString &rtt, const QString &name,
                          const QString &info = QString(), const QString &vendor = QString())
{
    TDeviceModel::Row row;
    row.Entry.HWAddr = mac;
    setColumn(row, TDeviceModel::ColIPAddress, ip);
    setColumn(row, TDeviceModel::ColRTT, rtt);
    row.Name = name;
    row.Info = info;
    row.Vendor = vendor;
    return row;
}

} // namespace

// QtTest runs each private slot as one test function, with init before it and cleanup after it.
// Every test therefore starts with its own temporary folder, settings file path, fake network and
// a new main window.
class TestMainWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void actionRulesIdle();
    void actionRulesScanningAndStopping();
    // Each _data slot adds named rows; QtTest runs the matching test once per row, and QFETCH
    // reads that row's columns.
    void sorting_data();
    void sorting();
    void macFormatRewritesRows();
    void closeHidesToTrayAndQuitSaves();
    void closeWithoutTraySaves();
    void withoutNotificationAreaNothingHides_data();
    void withoutNotificationAreaNothingHides();
    void propertiesOkWritesBackAndSaves();
    void propertiesCloseBoxChangesNothing();
    void exportedFileBytes();
    void exportCancelledWritesNothing();
    void copySelectedRow();
    void deviceTextsArePlain();
    void brokenSettingsFileIsReportedOnce();
    void windowPlacementFromSettings();
    void columnsFitWhenNothingIsStored();
    void storedColumnWidthsWin();
    void statusPanelsStayWhileAHintShows();
    void emptyListSaysWhy();
    void noMenuHidesTheToolbar();
    void propertiesLongNameAndKeypadEnter();
    void settingsOkCopiesBackAndSaves();
    void settingsCloseBoxChangesNothing();
    void firstActivationChoosesTheOnlyAdapter();
    void firstActivationWithTwoAdaptersOpensSettingsOnce();
    void missingEchoPermissionIsSaidOnce();
    void failedSaveAtScanEndHoldsNothingBack();
    void failedSaveIsToldOnceUntilASaveSucceeds_data();
    void failedSaveIsToldOnceUntilASaveSucceeds();
    void anotherWritersChangesReachTheList();
    void rememberedRowsUntilTheFirstScan();
    void trayToolTipSaysTheState_data();
    void trayToolTipSaysTheState();
    void firstStartShowsEveryColumnWhole();
    void statusPanelsNeverOverlap_data();
    void statusPanelsNeverOverlap();

private:
    // Builds a window on the shared fake network and password store; tests call it again after
    // deleting the window to check what a restart reads back from the settings file.
    TfmKesMain *makeWindow();
    // Selects a whole row and replaces any earlier selection; the tests rely on the Properties and
    // Copy commands following the selection.
    void selectRow(int row);
    // Scan Now, and the end of the scan with what it queues; false when it did not end.
    bool scanOnce();
    // Finds a device by MAC rather than by position, because after a scan the list is sorted and
    // rows may move; gives -1 when no row has that address.
    int rowOf(const THWAddr &mac) const;

    // Owns the folder that holds the settings file; deleting it in cleanup removes the folder with
    // everything the test wrote.
    QTemporaryDir *dir = nullptr;
    FakeNetwork *net = nullptr;
    NoPasswordStore passwords;
    // Tests may delete and replace this window, so each such test stores the new pointer back here
    // for cleanup to delete.
    TfmKesMain *window = nullptr;
    // Collects the message boxes the window would show, as pairs of kind and text, so that tests
    // can count reports instead of answering modal boxes.
    MessageRecorder *messages = nullptr;
};

// Order matters here: the settings path and the fake network must be ready before makeWindow,
// because the window is built on the network and is expected to read its settings file while it is
// constructed.
void TestMainWindow::init()
{
    dir = new QTemporaryDir;
    SetSettingsFilePath(dir->filePath(QStringLiteral("Kestrone.cfg")));
    net = new FakeNetwork;
    net->adapters.append(fakeAdapter(QStringLiteral("eth0"), QStringLiteral("10.9.0.2"),
                                     QStringLiteral("255.255.255.248"), ownMac));
    // The 7 and "nas" given here are what the tests later expect to see for this host after a real
    // scan: "7 ms" in the RTT column and "nas" as its name.
    net->addHost(QStringLiteral("10.9.0.3"), {hostMac, true, 7, QStringLiteral("nas"), {}});
    // Created before the window, so that a report made while the window is being built is already
    // recorded.
    messages = new MessageRecorder;
    window = makeWindow();
}

// Deletes the window first, before the network and password store it was built on, then clears
// every test-wide setting that a test may have changed.
void TestMainWindow::cleanup()
{
    delete window;
    delete messages;
    delete net;
    delete dir;
    // Without this, a later save would aim at a file inside the folder deleted just before.
    SetSettingsFilePath(QString());
    // Undoes Clock::setNow, which several tests use to fix the time the window sees.
    Clock::reset();
    // Drops a notification-area answer forced by a test, so the next test sees the platform's own
    // answer.
    NotificationAreaTesting::setAvailable(std::nullopt);
}

// The adapter name is set after construction so that tests scan eth0 at once; the first-activation
// tests clear it again to take the path where the window has to choose an adapter.
TfmKesMain *TestMainWindow::makeWindow()
{
    auto *w = new TfmKesMain(*net, &passwords);
    w->Settings.IfName = QStringLiteral("eth0");
    return w;
}

// ClearAndSelect with Rows marks every column of the row and drops any earlier selection, as a
// click on a row would.
void TestMainWindow::selectRow(int row)
{
    named<QTreeView>(window, "lvMainView")
        ->selectionModel()
        ->select(window->Model->index(row, 0),
                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// A fresh window with an empty list: commands that need a row or a selection start disabled.
void TestMainWindow::actionRulesIdle()
{
    QVERIFY(named(window, "acScanNow")->isEnabled());
    QVERIFY(named(window, "acSettings")->isEnabled());
    QVERIFY(named(window, "acDeviceManager")->isEnabled());
    QVERIFY(named(window, "acWebSite")->isEnabled());
    QVERIFY(named(window, "acAbout")->isEnabled());
    QVERIFY(!named(window, "acProperties")->isEnabled()); // no selection
    QVERIFY(!named(window, "acCopyLine")->isEnabled());
    QVERIFY(!named(window, "acSaveToFile")->isEnabled()); // no rows

    // A row alone enables saving the list; Properties and Copy still wait for a selection.
    window->Model->AppendRow(makeRow(QStringLiteral("10.9.0.3"), hostMac, QStringLiteral("7 ms"), {}));
    QVERIFY(named(window, "acSaveToFile")->isEnabled());
    QVERIFY(!named(window, "acProperties")->isEnabled());
    selectRow(0);
    QVERIFY(named(window, "acProperties")->isEnabled());
    QVERIFY(named(window, "acCopyLine")->isEnabled());
    QCOMPARE(named(window, "acProperties")->shortcut(), QKeySequence(QStringLiteral("Ctrl+P")));
    QCOMPARE(named(window, "acCopyLine")->shortcut(), QKeySequence(QStringLiteral("Ctrl+C")));
}

// A 150 ms delay per echo and a single scanning thread keep the scan running long enough for the
// test to see the scanning state of every command.
void TestMainWindow::actionRulesScanningAndStopping()
{
    net->echoDelayMs = 150;
    window->Settings.MaxThreads = 1;
    // The spy is made before the trigger, so a scan that ends quickly cannot emit scanFinished
    // before it is watched.
    QSignalSpy finished(window->Session, &TWatchSession::scanFinished);
    named(window, "acScanNow")->trigger();
    QVERIFY(window->Session->IsScanning());
    QCOMPARE(Mnemonics::Plain(named(window, "acScanNow")->text()), QStringLiteral("Stop Now"));
    QCOMPARE(named(window, "acScanNow")->toolTip(), QStringLiteral("Stop scanning network"));
    QVERIFY(named(window, "acScanNow")->isEnabled());
    QVERIFY(!named(window, "acSettings")->isEnabled());
    QVERIFY(!named(window, "acDeviceManager")->isEnabled());
    QVERIFY(!named(window, "acSaveToFile")->isEnabled());
    QVERIFY(named(window, "acAbout")->isEnabled());

    // Rows arrive during the scan: the properties command works then too.
    QTRY_VERIFY_WITH_TIMEOUT(window->Model->Count() > 0, 10000);
    selectRow(0);
    QVERIFY(named(window, "acProperties")->isEnabled());
    QVERIFY(!named(window, "acSaveToFile")->isEnabled());

    // Between the stop request and the end of the scan the command stays disabled and keeps its
    // "Stop Now" caption, so that a second click cannot start a scan that is still winding down.
    named(window, "acScanNow")->trigger(); // stop
    QVERIFY(!named(window, "acScanNow")->isEnabled());
    QCOMPARE(Mnemonics::Plain(named(window, "acScanNow")->text()), QStringLiteral("Stop Now"));
    QCOMPARE(named<QLabel>(window, "sbPanel0")->text(), QStringLiteral("Stopping..."));
    // Waits up to ten seconds; the status panel and commands are checked again only after the
    // session reports the end.
    QVERIFY(finished.wait(10000));
    QVERIFY(named(window, "acScanNow")->isEnabled());
    QCOMPARE(Mnemonics::Plain(named(window, "acScanNow")->text()), QStringLiteral("Scan Now"));
    QVERIFY(named(window, "acSettings")->isEnabled());
    QVERIFY(named(window, "acSaveToFile")->isEnabled());
    QCOMPARE(named<QLabel>(window, "sbPanel0")->text(), QStringLiteral("Idle"));
    QVERIFY(QFile::exists(SettingsFilePath())); // the end of a scan saves
}

void TestMainWindow::sorting_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QStringList>("values");   // the column's texts in arrival order
    QTest::addColumn<QStringList>("expected"); // after sorting ascending
    QTest::newRow("ip numeric") << 0 << QStringList{"192.168.1.10", "192.168.1.9", "10.0.0.5", "192.168.0.1"}
                                << QStringList{"10.0.0.5", "192.168.0.1", "192.168.1.9", "192.168.1.10"};
    // The RTT column compares its texts character by character: '-' comes before '1', which comes
    // before '3', so "---" < "12 ms" < "3 ms".
    QTest::newRow("rtt as text") << 2 << QStringList{"3 ms", "12 ms", "---"}
                                 << QStringList{"---", "12 ms", "3 ms"};
    // "router" and "ROUTER" compare equal; with no tie-break they keep their arrival order, and
    // "Beta" sorts between "alpha" and "router" regardless of its capital.
    QTest::newRow("name ignores case, no tie-break") << 3 << QStringList{"router", "alpha", "ROUTER", "Beta"}
                                                     << QStringList{"alpha", "Beta", "router", "ROUTER"};
    // Runs of digits compare as numbers, so host-7-2 < host-7-11 < host-7-100, and Host-9 comes
    // before host-10 because 9 < 10 with the letter case ignored.
    QTest::newRow("name numbers as numbers")
        << 3 << QStringList{"host-7-100", "host-7-11", "host-10", "Host-9", "host-7-2"}
        << QStringList{"host-7-2", "host-7-11", "host-7-100", "Host-9", "host-10"};
}

void TestMainWindow::sorting()
{
    QFETCH(int, column);
    QFETCH(QStringList, values);
    QFETCH(QStringList, expected);
    // A fresh start sorts by IP address, ascending.
    QCOMPARE(window->Model->SortColumn(), 0);
    QCOMPARE(window->Model->SortOrder(), Qt::AscendingOrder);
    // Reads the tested column in the model's current row order.
    auto column_texts = [&] {
        QStringList texts;
        for (int i = 0; i < window->Model->Count(); ++i)
            texts.append(window->Model->Text(i, column));
        return texts;
    };

    window->Model->SetSortingEnabled(false); // as during a scan: rows stay in arrival order
    for (int i = 0; i < values.size(); ++i) {
        TDeviceModel::Row row = makeRow(QStringLiteral("10.0.0.%1").arg(i + 1), hostMac, {}, {});
        setColumn(row, column, values[i]);
        window->Model->AppendRow(row);
    }
    // With sorting off, moving the header's sort indicator leaves the rows in place, which the
    // next line checks; the rows are sorted only when sorting is switched back on.
    named<QTreeView>(window, "lvMainView")->header()->setSortIndicator(column, Qt::AscendingOrder);
    QCOMPARE(column_texts(), values);
    window->Model->SetSortingEnabled(true); // the end of the scan sorts
    QCOMPARE(column_texts(), expected);

    // Descending order is the ascending list reversed except for equal rows: in the name case
    // "router" arrived before "ROUTER", so it stays first.
    named<QTreeView>(window, "lvMainView")->header()->setSortIndicator(column, Qt::DescendingOrder);
    QCOMPARE(window->Model->Text(0, column),
             expected.last() == QLatin1String("ROUTER")
                 ? QStringLiteral("router") // equal rows keep their order
                 : expected.last());
    // The save copies the model's sort column and direction into Settings, which is what gets
    // written to the file.
    window->SaveSettings();
    QCOMPARE(window->Settings.SortColumn, column);
    QVERIFY(window->Settings.SortDesc);

    // The sort state survives a restart.
    delete window;
    // The new window reads the file written by SaveSettings above and must come up sorted the same
    // way.
    window = makeWindow();
    QCOMPARE(window->Model->SortColumn(), column);
    QCOMPARE(window->Model->SortOrder(), Qt::DescendingOrder);
}

// The three delimiter commands act as one choice: checking one unchecks the others, and the rows
// already in the list are rewritten at once.
void TestMainWindow::macFormatRewritesRows()
{
    window->Model->AppendRow(makeRow(QStringLiteral("10.9.0.3"), hostMac, {}, {}));
    window->Model->AppendRow(makeRow(QStringLiteral("10.9.0.2"), ownMac, {}, {}));
    named(window, "acMACDelimColon")->trigger();
    QVERIFY(named(window, "acMACDelimColon")->isChecked());
    QVERIFY(!named(window, "acMACDelimDash")->isChecked());
    QCOMPARE(window->CurrentMACDelimiter(), QLatin1Char(':'));
    QCOMPARE(window->Model->Text(0, TDeviceModel::ColMACAddress), QStringLiteral("00:00:48:11:22:33"));
    QCOMPARE(window->Model->Text(1, TDeviceModel::ColMACAddress), QStringLiteral("02:00:00:00:00:10"));
    named(window, "acMACDelimNone")->trigger();
    QCOMPARE(window->Model->Text(0, TDeviceModel::ColMACAddress), QStringLiteral("000048112233"));
    // "None" is stored as a null QChar, both in the window and in Settings.
    QCOMPARE(window->CurrentMACDelimiter(), QChar());
    QCOMPARE(window->Settings.MACDelimiter, QChar()); // later scans and the save use it
}

// With a notification area present and MinToTray set, closing the window only hides it; quitting
// is the path that really closes.
void TestMainWindow::closeHidesToTrayAndQuitSaves()
{
    NotificationAreaTesting::setAvailable(true);
    window->Settings.MinToTray = true;
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // The close is turned into hiding: the window disappears but Closing stays false and no file
    // is written.
    window->close();
    QVERIFY(window->isHidden());
    QVERIFY(!window->Closing);
    QVERIFY(!QFile::exists(SettingsFilePath())); // hiding saves nothing

    // Quit sets Closing and saves, and the written file records the option as "True".
    named(window, "acQuitApp")->trigger();
    QVERIFY(window->Closing);
    QVERIFY(QFile::exists(SettingsFilePath()));
    QFile file(SettingsFilePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().contains("MinToTray=\"True\""));
}

// Without forcing a notification area or setting MinToTray, a close is a real close, and a real
// close saves the settings.
void TestMainWindow::closeWithoutTraySaves()
{
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    window->close();
    QVERIFY(window->Closing);
    QVERIFY(QFile::exists(SettingsFilePath()));
}

void TestMainWindow::withoutNotificationAreaNothingHides_data()
{
    QTest::addColumn<bool>("available");
    QTest::newRow("notification area") << true;
    QTest::newRow("none") << false;
}

// With a notification area the window hides; without one it minimises instead, in each of the
// three ways a window can be sent away: start with "/hide", close and minimise.
void TestMainWindow::withoutNotificationAreaNothingHides()
{
    QFETCH(bool, available);
    NotificationAreaTesting::setAvailable(available);
    window->Settings.MinToTray = true;

    // Started with "/hide".
    window->ShowAtStart(true);
    QCOMPARE(window->isHidden(), available);
    QCOMPARE(window->isMinimized(), !available);

    // Closed.
    window->showNormal();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    window->close();
    QVERIFY(!window->Closing);
    QCOMPARE(window->isHidden(), available);
    QCOMPARE(window->isMinimized(), !available);

    // Minimised.
    window->showNormal();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // The window reacts to the state change through the event loop, so the test waits briefly
    // before checking.
    window->setWindowState(Qt::WindowMinimized);
    QTest::qWait(50);
    QCOMPARE(window->isHidden(), available);

    // The settings dialog says why the option does nothing.
    answerNextDialog([available](QDialog *dialog) {
        auto *settings = qobject_cast<TfmSettings *>(dialog);
        QVERIFY(settings);
        auto *why = settings->findChild<QLabel *>(QStringLiteral("lbNoNotificationArea"));
        QVERIFY(why);
        QCOMPARE(why->isHidden(), available);
        QVERIFY(why->text().contains(QStringLiteral("no notification area")));
        dialog->reject();
    });
    named(window, "acSettings")->trigger();
}

void TestMainWindow::propertiesOkWritesBackAndSaves()
{
    window->DeviceCache.SetKnown(hostMac, true);
    // A fixed point in time, formatted by the same TDateTimeFormat the dialog uses, so the
    // expected text does not depend on the machine's locale.
    const TDateTime seen = DateTimeFromQt(QDateTime(QDate(2026, 3, 12), QTime(21, 5, 0)));
    window->DeviceCache.SetLastSeen(hostMac, seen);
    window->Model->AppendRow(makeRow(QStringLiteral("10.9.0.3"), hostMac, QStringLiteral("7 ms"),
                                     QStringLiteral("nas"), {}, QStringLiteral("Acme Networks")));
    selectRow(0);
    answerNextDialog([seen](QDialog *dialog) {
        auto *properties = qobject_cast<TfmProperties *>(dialog);
        QVERIFY(properties);
        QCOMPARE(properties->lbIPValue->text(), QStringLiteral("10.9.0.3"));
        QCOMPARE(properties->lbMACValue->text(), QStringLiteral("00-00-48-11-22-33"));
        QCOMPARE(properties->lbHostNameValue->text(), QStringLiteral("nas"));
        QVERIFY(properties->lbVendorValue->isVisible());
        QCOMPARE(properties->lbVendorValue->text(), QStringLiteral("Acme Networks"));
        QCOMPARE(properties->lbLastSeenValue->text(), TDateTimeFormat().Format(seen));
        QVERIFY(properties->cbKnownDevice->isChecked());
        properties->mmComment->setPlainText(QStringLiteral("attic\nshelf"));
        properties->cbKnownDevice->setChecked(false);
        // OK copies the comment and the Known box back into the device cache, updates the list
        // row, saves the file and lets the schedule run again.
        properties->btOK->click();
    });
    named(window, "acProperties")->trigger();
    QVERIFY(!window->DeviceCache.IsKnown(hostMac));
    QCOMPARE(window->DeviceCache.GetComment(hostMac), QStringLiteral("attic\nshelf"));
    // The device is no longer known, so its ball in the list changes to the unknown picture.
    QCOMPARE(window->Model->RowAt(0).ImageIndex, int(TDeviceModel::ImageUnknown));
    QCOMPARE(window->Model->Text(0, TDeviceModel::ColInfo), QStringLiteral("attic\nshelf"));
    QFile file(SettingsFilePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().contains("attic"));
    QVERIFY(window->Session->ScheduleAllowed());
}

// Changes made in the dialog and then dropped by a reject must reach neither the cache, nor the
// list, nor the file.
void TestMainWindow::propertiesCloseBoxChangesNothing()
{
    window->DeviceCache.SetComment(hostMac, QStringLiteral("before"));
    window->Model->AppendRow(makeRow(QStringLiteral("10.9.0.3"), hostMac, {}, {}, QStringLiteral("before")));
    selectRow(0);
    answerNextDialog([](QDialog *dialog) {
        auto *properties = qobject_cast<TfmProperties *>(dialog);
        properties->mmComment->setPlainText(QStringLiteral("after"));
        properties->cbKnownDevice->setChecked(true);
        properties->reject(); // the title-bar close button
    });
    named(window, "acProperties")->trigger();
    QCOMPARE(window->DeviceCache.GetComment(hostMac), QStringLiteral("before"));
    QVERIFY(!window->DeviceCache.IsKnown(hostMac));
    QCOMPARE(window->Model->Text(0, TDeviceModel::ColInfo), QStringLiteral("before"));
    QVERIFY(!QFile::exists(SettingsFilePath()));
}

// Three rows whose exported bytes are compared exactly: tabs between fields, CRLF after every
// line, a line of '=' as long as each caption, and UTF-8 text, so "ü" becomes the two bytes C3 BC.
void TestMainWindow::exportedFileBytes()
{
    window->Model->AppendRow(makeRow(QStringLiteral("10.9.0.1"), fakeMac(0, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E),
                                     QStringLiteral("2 ms"), QStringLiteral("router"),
                                     QStringLiteral("Internet gateway"), QStringLiteral("Vendor A")));
    window->Model->AppendRow(makeRow(QStringLiteral("10.9.0.2"), ownMac, QStringLiteral("---"), QString(),
                                     QStringLiteral("This computer")));
    window->Model->AppendRow(makeRow(QStringLiteral("10.9.0.3"), hostMac, QStringLiteral("7 ms"),
                                     QString::fromUtf8("drucker-\u00fc"), QString(),
                                     QStringLiteral("Seiko")));
    const QString path = dir->filePath(QStringLiteral("list.txt"));
    QString filterSeen;
    bool saveDialog = false;
    // Stands in for the file dialog: it receives whether a save dialog was asked for and its
    // filter, and returns the path to write to.
    TFileDialog::SetTestAnswer([&](bool save, const QString &filter) {
        saveDialog = save;
        filterSeen = filter;
        return path;
    });
    // The scope guard puts the real dialog back even when a check below leaves the function early.
    const auto restore = qScopeGuard([] { TFileDialog::SetTestAnswer(nullptr); });
    named(window, "acSaveToFile")->trigger();
    // Filters are passed as a description and a pattern joined by '|'.
    QCOMPARE(filterSeen, QStringLiteral("Text files|*.txt"));
    QVERIFY(saveDialog);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray expected = "IP address\tMAC address\tRTT\tName\tInfo\tVendor\r\n"
                                "==========\t===========\t===\t====\t====\t======\r\n"
                                "10.9.0.1\t00-1A-2B-3C-4D-5E\t2 ms\trouter\tInternet gateway\tVendor A\r\n"
                                // 02-...: a private address, without a vendor
                                "10.9.0.2\t02-00-00-00-00-10\t---\t\tThis computer\tPrivate address\r\n"
                                "10.9.0.3\t00-00-48-11-22-33\t7 ms\tdrucker-\xC3\xBC\t\tSeiko\r\n";
    QCOMPARE(file.readAll(), expected);
}

// An empty path counts as a cancelled dialog. The folder must hold no files at all, so neither the
// list nor the settings file was written.
void TestMainWindow::exportCancelledWritesNothing()
{
    window->Model->AppendRow(makeRow(QStringLiteral("10.9.0.3"), hostMac, {}, {}));
    TFileDialog::SetTestAnswer([](bool, const QString &) { return QString(); });
    const auto restore = qScopeGuard([] { TFileDialog::SetTestAnswer(nullptr); });
    QVERIFY(named(window, "acSaveToFile")->isEnabled());
    named(window, "acSaveToFile")->trigger();
    QCOMPARE(QDir(dir->path()).entryList(QDir::Files), QStringList());
}

void TestMainWindow::copySelectedRow()
{
    named(window, "acMACDelimColon")->trigger();
    window->Model->AppendRow(makeRow(QStringLiteral("10.9.0.3"), hostMac, QStringLiteral("7 ms"), QString(),
                                     QStringLiteral("nas"), QStringLiteral("Seiko")));
    // The model gets the window's colon delimiter, so the copied MAC is written with colons.
    window->Model->SetMACDelimiter(window->CurrentMACDelimiter());
    selectRow(0);
    named(window, "acCopyLine")->trigger();
    // Fields are joined by tabs with no line end; the empty name column shows as two tabs in a
    // row.
    QCOMPARE(QGuiApplication::clipboard()->text(),
             QStringLiteral("10.9.0.3\t00:00:48:11:22:33\t7 ms\t\tnas\tSeiko"));
}

// Markup typed as a device name or comment must be shown as the literal text, never rendered as
// rich text, in the list, the properties dialog and the status panels.
void TestMainWindow::deviceTextsArePlain()
{
    const QString title = QStringLiteral("<b>Admin</b> &amp; <img src=x>");
    window->Model->AppendRow(makeRow(QStringLiteral("10.9.0.3"), hostMac, {}, title, title));
    QCOMPARE(window->Model->data(window->Model->index(0, TDeviceModel::ColInfo)).toString(), title);
    // A cell that is not cut gives no tool tip, so the markup cannot appear in one either.
    QVERIFY(!window->Model->data(window->Model->index(0, TDeviceModel::ColInfo), Qt::ToolTipRole).isValid());
    selectRow(0);
    answerNextDialog([title](QDialog *dialog) {
        auto *properties = qobject_cast<TfmProperties *>(dialog);
        QCOMPARE(properties->lbHostNameValue->textFormat(), Qt::PlainText);
        QCOMPARE(properties->lbHostNameValue->text(), title);
        QCOMPARE(properties->mmComment->toPlainText(), QString()); // the cache has no comment yet
        properties->reject();
    });
    named(window, "acProperties")->trigger();
    for (QLabel *panel : window->sbPanels)
        QCOMPARE(panel->textFormat(), Qt::PlainText);
}

// The file breaks off before the closing '>', so it cannot be parsed. The window is expected to
// move it aside as Kestrone.cfg.bad, report that once and start from the defaults.
void TestMainWindow::brokenSettingsFileIsReportedOnce()
{
    delete window;
    window = nullptr;
    QFile broken(SettingsFilePath());
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write("<CONFIG><General RescanFreq=\"5\"></CONFIG");
    broken.close();
    // Clears anything recorded while the window from init was built, so only this window's reports
    // are counted.
    messages->messages.clear();
    window = makeWindow();
    // QTRY allows the report to arrive through the event loop rather than during construction.
    QTRY_COMPARE(messages->messages.size(), 1);
    QCOMPARE(messages->messages.first().first, KesMessageBox::Kind::Error);
    QVERIFY(messages->messages.first().second.contains(QStringLiteral("Kestrone.cfg.bad")));
    QCOMPARE(window->Settings.RescanFreq, 30); // the defaults
    QVERIFY(QFile::exists(SettingsFilePath() + QStringLiteral(".bad")));
    // Gives a second report time to appear; none may.
    QTest::qWait(50);
    QCOMPARE(messages->messages.size(), 1);
}

// Position, size, a column width and the delimiter choice written by SaveSettings must all come
// back in a new window.
void TestMainWindow::windowPlacementFromSettings()
{
    window->move(40, 30);
    window->resize(700, 420);
    named(window, "acMACDelimNone")->trigger();
    named<QTreeView>(window, "lvMainView")->setColumnWidth(4, 222);
    window->SaveSettings();
    delete window;
    window = makeWindow();
    QCOMPARE(window->pos(), QPoint(40, 30));
    QCOMPARE(window->size(), QSize(700, 420));
    QCOMPARE(named<QTreeView>(window, "lvMainView")->columnWidth(4), 222);
    QVERIFY(named(window, "acMACDelimNone")->isChecked());
}

void TestMainWindow::columnsFitWhenNothingIsStored()
{
    // The smallest width each column may have, in column order: IP address, MAC address, RTT,
    // name, info and vendor.
    const int partWidths[] = {100, 130, 40, 80, 150, 70};
    TMainListView *list = window->lvMainView;
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    window->Model->AppendRow(makeRow(QStringLiteral("192.168.100.200"), hostMac, QStringLiteral("1000 ms"),
                                     QStringLiteral("printer-office.home.lan")));
    // A private address's MAC carries a marker before its text.
    window->Model->AppendRow(makeRow(QStringLiteral("192.168.100.201"),
                                     fakeMac(0xDA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF), QStringLiteral("1000 ms"),
                                     QStringLiteral("printer-office.home.lan")));
    // 0xDA & 0x02 is 0x02, the locally administered bit, so this MAC counts as private and its
    // cell has a decoration.
    QVERIFY(!window->Model->index(1, TDeviceModel::ColMACAddress).data(Qt::DecorationRole).isNull());
    for (int column = 0; column < TDeviceModel::ColumnCount; ++column) {
        // The Info column gives way to the others on the narrow offscreen screen
        // (firstStartShowsEveryColumnWhole), down to its header.
        if (column != TDeviceModel::ColInfo)
            QVERIFY(list->columnWidth(column) >= partWidths[column]);
        QVERIFY(list->columnWidth(column) >= list->header()->sectionSizeHint(column));
    }
    for (int row : {0, 1}) {
        for (int column : {TDeviceModel::ColIPAddress, TDeviceModel::ColMACAddress, TDeviceModel::ColRTT,
                           TDeviceModel::ColName}) {
            QVERIFY2(!list->IsCellCut(window->Model->index(row, column)),
                     qPrintable(QStringLiteral("row %1, column %2").arg(row).arg(column)));
        }
    }
    // Columns cannot be dragged into another order.
    QVERIFY(!list->header()->sectionsMovable());

    // The last column fills the view, also when the window grows.
    const int last = TDeviceModel::ColumnCount - 1;
    // Adds up the widths of all columns; with a filling last column this equals the viewport's
    // width.
    const auto sum = [list] {
        int total = 0;
        for (int column = 0; column < TDeviceModel::ColumnCount; ++column)
            total += list->columnWidth(column);
        return total;
    };
    QVERIFY(sum() >= list->viewport()->width());
    const int firstWidth = list->columnWidth(0);
    const int lastWidth = list->columnWidth(last);
    // Growing the window by 300 pixels widens only the last column: the first keeps its width and
    // the sum again matches the viewport exactly.
    window->resize(window->width() + 300, window->height());
    QTRY_VERIFY(list->columnWidth(last) > lastWidth);
    QCOMPARE(sum(), list->viewport()->width());
    QCOMPARE(list->columnWidth(0), firstWidth);
}

void TestMainWindow::storedColumnWidthsWin()
{
    // 40 pixels is too narrow for the address added below and 300 is ample for "nas", so the
    // stored widths give one cut cell and one whole cell.
    window->lvMainView->setColumnWidth(TDeviceModel::ColIPAddress, 40);
    window->lvMainView->setColumnWidth(TDeviceModel::ColName, 300);
    window->SaveSettings();
    delete window;
    window = makeWindow();
    TMainListView *list = window->lvMainView;
    QCOMPARE(list->columnWidth(TDeviceModel::ColIPAddress), 40);
    QCOMPARE(list->columnWidth(TDeviceModel::ColName), 300);

    // A cell cut at its stored width shows its whole text as tool tip (the address with what
    // its ball means); an uncut one none.
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    window->Model->AppendRow(
        makeRow(QStringLiteral("192.168.100.200"), hostMac, QStringLiteral("7 ms"), QStringLiteral("nas")));
    const QModelIndex ip = window->Model->index(0, TDeviceModel::ColIPAddress);
    const QModelIndex name = window->Model->index(0, TDeviceModel::ColName);
    QVERIFY(list->IsCellCut(ip));
    QVERIFY(!list->IsCellCut(name));
    const QPoint at = list->visualRect(ip).center();
    // A tool-tip help event sent straight to the viewport stands in for the mouse resting over the
    // cell.
    QHelpEvent help(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
    QApplication::sendEvent(list->viewport(), &help);
    QTRY_COMPARE(QToolTip::text(), QStringLiteral("192.168.100.200\nUnknown device"));
    QToolTip::hideText();
}

// QMainWindow shows a status tip as a temporary status bar message, which hides the normal panels;
// here the tip must leave the message empty and keep every panel visible.
void TestMainWindow::statusPanelsStayWhileAHintShows()
{
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    window->acScanNow->showStatusText(window->tbMain);
    QStatusTipEvent tip(QStringLiteral("Scan network (refresh display)"));
    QApplication::sendEvent(window->tbMain, &tip);
    QVERIFY(window->statusBar()->currentMessage().isEmpty());
    for (QLabel *panel : window->sbPanels)
        QVERIFY(panel->isVisible());
}

void TestMainWindow::emptyListSaysWhy()
{
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    TMainListView *list = window->lvMainView;
    QCOMPARE(list->EmptyMessage(), (QStringList{QStringLiteral("No devices have been detected yet."),
                                                QStringLiteral("Please scan your network first.")}));
    // Drawn across the middle of the list while it is empty, gone with the first row.
    const auto inkInTheMiddle = [list] {
        // The background colour is taken near the bottom-left corner, where the message is not
        // drawn, and pixels of another colour are counted in the middle third of the viewport's
        // height.
        const QImage image = list->viewport()->grab().toImage();
        const QRgb base = image.pixel(2, image.height() - 2);
        int ink = 0;
        for (int y = image.height() / 3; y < image.height() * 2 / 3; ++y) {
            for (int x = 0; x < image.width(); ++x)
                ink += image.pixel(x, y) != base ? 1 : 0;
        }
        return ink;
    };
    QVERIFY(inkInTheMiddle() > 0);
    window->Model->AppendRow(makeRow(QStringLiteral("10.9.0.3"), hostMac, QStringLiteral("7 ms"), {}));
    QCOMPARE(inkInTheMiddle(), 0);
}

// With no popup menu, a right-click on the toolbar offers no way to hide it.
void TestMainWindow::noMenuHidesTheToolbar()
{
    QVERIFY(!window->createPopupMenu());
}

void TestMainWindow::propertiesLongNameAndKeypadEnter()
{
    // A long host name is cut to the dialog, whole in the tool tip, and keeps the dialog narrow.
    TfmProperties dialog(window);
    // Forty 'x' characters make a name far wider than the dialog may become; the label has to cut
    // it instead of widening the dialog.
    const QString longName =
        QStringLiteral("a-very-long-host-name-given-by-dhcp-%1.branch-office.example.org")
            .arg(QString(40, QLatin1Char('x')));
    dialog.lbHostNameValue->setText(longName);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY2(dialog.width() < 500, qPrintable(QString::number(dialog.width())));
    QCOMPARE(dialog.lbHostNameValue->text(), longName);
    // The tool tip is set once the label has been laid out and found too short for its text, hence
    // QTRY.
    QTRY_COMPARE(dialog.lbHostNameValue->toolTip(), longName);

    // The keypad's Enter presses OK like Return; it adds no line break.
    QTest::keyClick(dialog.mmComment, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(!dialog.mmComment->toPlainText().contains(QLatin1Char('\n')));
}

void TestMainWindow::settingsOkCopiesBackAndSaves()
{
    // At 9:15:20.005 with a 10-minute interval, the next scan is expected at 9:25:00.005: the
    // interval is added, but the seconds of the start are not carried over.
    Clock::setNow(QDateTime(QDate(2026, 3, 10), QTime(9, 15, 20, 5)));
    window->Settings.RescanFreq = 10;
    answerNextDialog([](QDialog *dialog) {
        auto *settings = qobject_cast<TfmSettings *>(dialog);
        QVERIFY(settings);
        QCOMPARE(settings->cmbIfList->currentIndex(), 0); // eth0, the adapter in use
        QCOMPARE(settings->tbRescanFreq->value(), 10);
        settings->tbMaxThreads->setValue(8);
        settings->cgBehaviourItem0->setChecked(true); // minimise to the tray
        settings->edCustomRange->setText(QStringLiteral("10.9.0.1 - 10.9.0.5"));
        settings->btOK->click();
    });
    named(window, "acSettings")->trigger();
    Clock::reset();
    QCOMPARE(window->Settings.MaxThreads, 8);
    QVERIFY(window->Settings.MinToTray);
    // Turning on "minimise to the tray" shows the tray icon at once.
    QVERIFY(named<QSystemTrayIcon>(window, "tiMain")->isVisible());
    QCOMPARE(window->Settings.CustomRanges.ToText(), QStringLiteral("10.9.0.1-10.9.0.5"));
    QCOMPARE(DateTimeToQt(window->Settings.NextRescan), QDateTime(QDate(2026, 3, 10), QTime(9, 25, 0, 5)));
    QVERIFY(window->Session->ScheduleAllowed());
    QFile file(SettingsFilePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().contains("MaxThreads=\"8\""));
}

// A reject keeps the window's MaxThreads at 16, what it was before the dialog, writes no file and
// lets the schedule run again.
void TestMainWindow::settingsCloseBoxChangesNothing()
{
    answerNextDialog([](QDialog *dialog) {
        auto *settings = qobject_cast<TfmSettings *>(dialog);
        settings->tbMaxThreads->setValue(3);
        settings->reject();
    });
    named(window, "acSettings")->trigger();
    QCOMPARE(window->Settings.MaxThreads, 16);
    QVERIFY(!QFile::exists(SettingsFilePath()));
    QVERIFY(window->Session->ScheduleAllowed());
}

// With no adapter stored and only one present, activation chooses eth0 without asking, and the
// third status panel shows it.
void TestMainWindow::firstActivationChoosesTheOnlyAdapter()
{
    window->Settings.IfName.clear();
    activate(window);
    QCOMPARE(window->Settings.IfName, QStringLiteral("eth0"));
    QCOMPARE(named<QLabel>(window, "sbPanel2")->text(), QStringLiteral("eth0"));
}

// With two adapters and none stored, activation opens the settings dialog with nothing chosen; a
// reject leaves the choice empty.
void TestMainWindow::firstActivationWithTwoAdaptersOpensSettingsOnce()
{
    net->adapters.append(fakeAdapter(QStringLiteral("wlan0"), QStringLiteral("192.168.5.7"),
                                     QStringLiteral("255.255.255.0"), fakeMac(2, 0, 0, 0, 0, 0x77)));
    window->Settings.IfName.clear();
    int opened = 0;
    answerNextDialog([&opened](QDialog *dialog) {
        auto *settings = qobject_cast<TfmSettings *>(dialog);
        QVERIFY(settings);
        QCOMPARE(settings->cmbIfList->count(), 2);
        QCOMPARE(settings->cmbIfList->currentIndex(), -1);
        ++opened;
        settings->reject();
    });
    activate(window);
    QTRY_COMPARE(opened, 1);
    QVERIFY(window->Settings.IfName.isEmpty());
    // Activated again after the dialog closed: not opened a second time in this run.
    activate(window);
    // Gives a second dialog time to open; the count must stay at one and no modal dialog may be
    // left open.
    QTest::qWait(100);
    QCOMPARE(opened, 1);
    QVERIFY(QApplication::activeModalWidget() == nullptr);
}

// A fake network that cannot send echo requests: the problem is reported once, at the first scan,
// and a second scan adds no report.
void TestMainWindow::missingEchoPermissionIsSaidOnce()
{
    net->echoProblem = QStringLiteral("Echo requests cannot be sent: grant CAP_NET_RAW");
    QSignalSpy finished(window->Session, &TWatchSession::scanFinished);
    named(window, "acScanNow")->trigger();
    QCOMPARE(messages->texts(), QStringList{net->echoProblem});
    QVERIFY(window->Session->IsScanning()); // the scan goes on: the neighbour table still answers
    QVERIFY(finished.wait(10000));
    // A second full scan, also waited for, to show the problem is not reported again.
    named(window, "acScanNow")->trigger();
    QVERIFY(finished.wait(10000));
    QCOMPARE(messages->texts().size(), 1);
}

void TestMainWindow::failedSaveAtScanEndHoldsNothingBack()
{
    // The settings file cannot be written: a folder stands in its place.
    QVERIFY(QDir(dir->path()).mkdir(QStringLiteral("Kestrone.cfg")));
    // The clock stands at a whole minute: the next scan is due a whole interval after this one,
    // never while the box is open (a scan of these probes ends within milliseconds, too soon to be
    // seen under the box).
    const QDateTime start(QDate(2026, 3, 10), QTime(9, 15, 0));
    // The time is fixed at 9:15:00, with the next scan two minutes overdue and an interval of one
    // minute.
    Clock::setNow(start);
    window->Settings.RescanFreq = 1;
    window->Settings.NextRescan = DateTimeFromQt(start.addSecs(-120)); // due
    window->Settings.EnableMail = true;
    window->Settings.MailServer = QStringLiteral("127.0.0.1:2525");
    window->Settings.Recipients = QStringLiteral("ops@example.test");
    std::atomic<int> mails = 0; // counted on the mail thread
    // Replaces the real mail delivery; every call counts as one mail sent and reports success.
    window->Alert->MailSender = [&](const QStringList &, const QString &, const QString &, const QString &,
                                    const QString &, const QString &, int) {
        ++mails;
        return true;
    };
    // The message box runs an event loop of its own while it is open, as a modal box does, over
    // several of the window's timer ticks.
    int boxes = 0;
    int open = 0;
    int mostOpen = 0;
    int mailsAtBox = -1;
    bool scheduledAtBox = false;
    bool scanUnderBox = false;
    QString boxText;
    // The interceptor stands in for the modal message box. It records what the window has done by
    // the time the box opens and then keeps the event loop running for 1.6 seconds, as a user
    // reading the box would.
    KesMessageBox::SetInterceptor([&](KesMessageBox::Kind, const QString &text) {
        ++boxes;
        // open counts boxes on screen at once; mostOpen keeps the highest count, so a second box
        // opened from the first box's event loop would be seen.
        mostOpen = qMax(mostOpen, ++open);
        boxText = text;
        scheduledAtBox = window->Settings.NextRescan > Now();
        QElapsedTimer shown;
        shown.start();
        // Processes events in slices of at most 20 ms and notes whether any scan starts meanwhile.
        while (shown.elapsed() < 1600) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            scanUnderBox = scanUnderBox || window->Session->IsScanning();
        }
        mailsAtBox = mails; // the e-mail, sent in the background, was not held back by the box
        --open;
    });
    QSignalSpy finished(window->Session, &TWatchSession::scanFinished);
    named(window, "acScanNow")->trigger();
    QVERIFY(finished.wait(10000));
    QTRY_COMPARE(boxes, 1);
    QVERIFY(boxText.contains(QStringLiteral("Kestrone.cfg")));
    QCOMPARE(mailsAtBox, 1); // the alert went out first
    QVERIFY(scheduledAtBox); // and the next scan was scheduled
    QVERIFY(!scanUnderBox);  // no scan started under the box
    QCOMPARE(mostOpen, 1);
    // Only the scan started by the test finished: the overdue schedule did not start another under
    // the box, because the next scan had already moved ahead.
    QCOMPARE(finished.size(), 1);
}

bool TestMainWindow::scanOnce()
{
    QSignalSpy finished(window->Session, &TWatchSession::scanFinished);
    named(window, "acScanNow")->trigger();
    // Returns false on a ten-second timeout so the caller can QVERIFY the result.
    if (!finished.wait(10000))
        return false;
    // Runs the work the window queued on scanFinished, such as the save and the alert, before the
    // caller checks its effects.
    QCoreApplication::processEvents();
    return true;
}

int TestMainWindow::rowOf(const THWAddr &mac) const
{
    // A linear search over the model's current row order.
    for (int row = 0; row < window->Model->Count(); ++row) {
        if (window->Model->RowAt(row).Entry.HWAddr == mac)
            return row;
    }
    return -1;
}

void TestMainWindow::failedSaveIsToldOnceUntilASaveSucceeds_data()
{
    QTest::addColumn<bool>("fullFileSystem");
    QTest::newRow("a folder in the file's place") << false;
    QTest::newRow("a full file system") << true;
}

// A settings file that cannot be written for a while (a full disk) is told once, not at the end
// of every scan; the scans, alerts and schedule go on, the file stays as it was, and after a
// save that succeeded the next failure is told again.
void TestMainWindow::failedSaveIsToldOnceUntilASaveSucceeds()
{
    QFETCH(bool, fullFileSystem);
    std::unique_ptr<TPrivateTmpfs> tmpfs;
    std::function<void()> breakSaving, mendSaving;
    // The full file system needs a private tmpfs mount, which only root can make, so the test is
    // skipped otherwise.
    if (fullFileSystem) {
        if (::geteuid() != 0)
            QSKIP("needs root for a tmpfs in a mount namespace of its own");
        const QString folder = dir->filePath(QStringLiteral("full"));
        QVERIFY(QDir().mkpath(folder));
        // Room for the settings file and the history database beside it (its write-ahead log
        // and shared-memory index included) once the filler is gone.
        tmpfs = std::make_unique<TPrivateTmpfs>(folder, 1024);
        QVERIFY2(tmpfs->Mounted(), qPrintable(tmpfs->Error()));
        // The window is rebuilt after the settings path moves into the tmpfs, so that it reads and
        // saves there.
        delete window;
        SetSettingsFilePath(folder + QStringLiteral("/Kestrone.cfg"));
        window = makeWindow();
        breakSaving = [&] {
            QVERIFY(tmpfs->FillUp());
        };
        mendSaving = [&] {
            tmpfs->MakeRoom();
        };
    } else {
        // In the folder variant the file is removed and a folder of the same name made in its
        // place; mending removes the folder again.
        breakSaving = [&] {
            QVERIFY(QFile::remove(SettingsFilePath()));
            QVERIFY(QDir().mkdir(SettingsFilePath()));
        };
        mendSaving = [&] {
            QVERIFY(QDir().rmdir(SettingsFilePath()));
        };
    }
    // The settings file's errors: the history database beside it (in the full file system too)
    // tells its own trouble apart.
    const auto saveErrors = [&] {
        QStringList texts;
        for (const auto &message : messages->messages) {
            if (message.first == KesMessageBox::Kind::Error && message.second.contains(SettingsFilePath()))
                texts << message.second;
        }
        return texts;
    };
    // Gives an empty array when the file cannot be read, as when a folder stands in its place.
    const auto fileContent = [] {
        QFile file(SettingsFilePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };

    // Each scan a minute later than the one before, so that every save has a LastSeen to write.
    QDateTime clock = QDateTime::currentDateTime();
    const auto scanLater = [&] {
        clock = clock.addSecs(60);
        Clock::setNow(clock);
        return scanOnce();
    };

    // The first scan saves successfully; its file content is kept to show later that failed saves
    // leave the file untouched.
    QVERIFY(scanLater());
    QVERIFY2(saveErrors().isEmpty(), qPrintable(saveErrors().join(QLatin1Char('|'))));
    const QByteArray before = fileContent();
    breakSaving();
    // A failed QVERIFY inside the breakSaving lambda returns only from the lambda, so the test
    // checks whether it failed and stops here.
    if (QTest::currentTestFailed())
        return;
    for (int scan = 0; scan < 3; ++scan) {
        // The alert is hidden before each scan, so it must be shown again by that scan.
        window->pnAlert->hide();
        QVERIFY(scanLater());
        QVERIFY(window->pnAlert->isVisible());        // the alert still comes
        QVERIFY(window->Settings.NextRescan > Now()); // and the next scan is scheduled
    }
    // Three failed saves in a row give a single report.
    QCOMPARE(saveErrors().size(), 1);
    const QString text = saveErrors().first();
    QVERIFY2(text.contains(SettingsFilePath()), qPrintable(text));
    if (fullFileSystem) {
        // On a full file system the report carries the system's text for ENOSPC, and the earlier
        // content must be unchanged.
        QVERIFY2(text.contains(QString::fromLocal8Bit(std::strerror(ENOSPC))), qPrintable(text));
        QCOMPARE(fileContent(), before);
    }

    // With saving mended, the next scan saves without a new report and writes the host's MAC into
    // the file.
    mendSaving();
    QVERIFY(scanLater());
    QCOMPARE(saveErrors().size(), 1);
    QVERIFY(fileContent().contains(FormatHWAddr(hostMac).toLatin1()));
    // A failure after a successful save is new and is reported again, giving two reports in all.
    breakSaving();
    QVERIFY(scanLater());
    QCOMPARE(saveErrors().size(), 2);
    mendSaving();
}

// Another writer changed the file while the window ran: the save at the end of the next scan
// joins its changes, and the list, the alert and the device manager show the joined state.
void TestMainWindow::anotherWritersChangesReachTheList()
{
    // The first scan writes a settings file that holds the NAS, which the other writer then loads.
    QVERIFY(scanOnce());
    window->pnAlert->hide();
    const THWAddr newcomer = fakeMac(0x02, 0, 0, 0, 0, 0x77);
    {
        // Another settings file object plays the second writer. The block ends before the next
        // scan, so its save is on disk by the time the window saves.
        TSettingsFile other(&passwords);
        TSettings settings;
        TDeviceList cache;
        other.LoadSettings(settings, cache);
        QVERIFY(cache.Contains(hostMac));
        cache.SetKnown(hostMac, true);
        cache.SetComment(hostMac, QStringLiteral("NAS in the cellar"));
        // A device that only the other writer's cache holds.
        cache.SetComment(newcomer, QStringLiteral("found by another scan"));
        settings.MACDelimiter = QLatin1Char(':');
        other.SaveSettings(settings, cache);
    }

    // The save at the end of this scan joins the other writer's changes; the checks below read
    // them back from the list, the delimiter choice and the alert.
    QVERIFY(scanOnce());
    const int row = rowOf(hostMac);
    QVERIFY(row >= 0);
    const TDeviceModel::Row &shown = window->Model->RowAt(row);
    QCOMPARE(shown.ImageIndex, int(TDeviceModel::ImageKnown));
    QCOMPARE(window->Model->Text(row, TDeviceModel::ColInfo), QStringLiteral("NAS in the cellar"));
    QCOMPARE(window->Model->Text(row, TDeviceModel::ColMACAddress), FormatHWAddr(hostMac, QLatin1Char(':')));
    QVERIFY(named(window, "acMACDelimColon")->isChecked());
    QVERIFY(window->pnAlert->isHidden()); // nothing unknown is left on the network

    int devicesShown = -1;
    answerNextDialog([&](QDialog *dialog) {
        devicesShown = named<QTreeView>(dialog, "lvDevs")->model()->rowCount();
        dialog->reject();
    });
    named(window, "acDeviceManager")->trigger();
    // The device manager lists the joined cache.
    QCOMPARE(devicesShown, 3); // this computer, the NAS and the newcomer
}

void TestMainWindow::rememberedRowsUntilTheFirstScan()
{
    // A settings file that remembers the NAS (known, with a comment) and schedules the next scan
    // an hour ahead, and a history whose last scan saw it at 10.9.0.3 as "nas".
    window->DeviceCache.SetKnown(hostMac, true);
    window->DeviceCache.SetComment(hostMac, QStringLiteral("backups"));
    window->Settings.RescanFreq = 60;
    // With a 60-minute interval the next scan is due an hour ahead, so the restarted window does
    // not scan at once and the remembered row stays in view.
    window->Session->ScheduleNextScan();
    window->SaveSettings();
    {
        // The history store is closed at the end of this block, before the new window opens the
        // same database.
        THistoryStore store(THistoryStore::PathFor(SettingsFilePath(), true));
        THistoryScan scan;
        scan.Time = QDateTime::currentDateTimeUtc();
        // The recorded scan claims to cover every address.
        scan.Covers = [](uint32_t) {
            return true;
        };
        scan.Rows.append({hostMac, ParseIPv4(QStringLiteral("10.9.0.3")), QStringLiteral("nas")});
        store.Record(scan, {});
    }
    delete window;
    window = makeWindow();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QCoreApplication::processEvents();

    // The remembered row, greyed, saying why; the status bar says when the next scan comes.
    TMainListView *list = window->lvMainView;
    QCOMPARE(window->Model->Count(), 1);
    // The remembered row has no RTT; its last column is compared with whatever the model shows
    // there, so only the other texts are fixed.
    QCOMPARE(window->Model->RowTexts(0),
             (QStringList{QStringLiteral("10.9.0.3"), QStringLiteral("00-00-48-11-22-33"), QString(),
                          QStringLiteral("nas"), QStringLiteral("backups"), window->Model->Text(0, 5)}));
    QCOMPARE(window->Model->index(0, 0).data(TListModel::ImageIndexRole).toInt(),
             int(TListModel::ImageKnown));
    const auto *delegate = qobject_cast<TDataItemDelegate *>(list->itemDelegate());
    QVERIFY(delegate);
    const QModelIndex name = window->Model->index(0, TDeviceModel::ColName);
    // Greyed: the cell's active text colour is the view's disabled text colour.
    QCOMPARE(delegate->CellOption(list, name).palette.color(QPalette::Active, QPalette::Text),
             list->palette().color(QPalette::Disabled, QPalette::Text));
    const QPoint at = list->visualRect(name).center();
    QHelpEvent help(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
    QApplication::sendEvent(list->viewport(), &help);
    QTRY_COMPARE(QToolTip::text(), QStringLiteral("Not seen since start"));
    QToolTip::hideText();
    QVERIFY(named<QLabel>(window, "sbPanel1")->text().startsWith(QStringLiteral("Next scan at ")));
    QVERIFY(!window->Session->IsScanning());

    // The first scan replaces it with what it finds.
    QVERIFY(scanOnce());
    const int nas = rowOf(hostMac);
    QVERIFY(nas >= 0);
    QCOMPARE(window->Model->Text(nas, TDeviceModel::ColRTT), QStringLiteral("7 ms"));
    QVERIFY(!window->Model->RowAt(nas).Remembered);
    QCOMPARE(delegate->CellOption(list, window->Model->index(nas, TDeviceModel::ColName))
                 .palette.color(QPalette::Active, QPalette::Text),
             list->palette().color(QPalette::Active, QPalette::Text));
}

void TestMainWindow::trayToolTipSaysTheState_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QStringList>("texts"); // idle, not scheduled, scanning, unknown devices
    QTest::newRow("English") << QStringLiteral("English")
                             << QStringList{QStringLiteral("Idle"), QStringLiteral("Not scheduled"),
                                            QStringLiteral("Scanning network..."),
                                            QStringLiteral("Unknown devices: 1")};
    QTest::newRow("German") << QStringLiteral("German")
                            << QStringList{QStringLiteral("Bereit"), QStringLiteral("Kein Scan geplant"),
                                           QStringLiteral("Netzwerk wird gescannt..."),
                                           QStringLiteral("Unbekannte Geräte: 1")};
    QTest::newRow("Persian") << QStringLiteral("Persian")
                             << QStringList{QStringLiteral("بیکار"), QStringLiteral("زمان\u200cبندی نشده"),
                                            QStringLiteral("در حال اسکن شبکه..."),
                                            QStringLiteral("دستگاه\u200cهای ناشناخته: 1")};
}

// The tool tip has one line per part: the product name, the state, the schedule, and a count of
// unknown devices only when there is one.
void TestMainWindow::trayToolTipSaysTheState()
{
    QFETCH(QString, language);
    QFETCH(QStringList, texts);
    UiText::ChangeLanguage(language);
    QSystemTrayIcon *tray = named<QSystemTrayIcon>(window, "tiMain");
    // NextRescan 0 stands for no scan scheduled; tmMainTimer is called directly so the tool tip is
    // updated without waiting for the timer.
    window->Settings.NextRescan = 0;
    window->tmMainTimer();
    QCOMPARE(tray->toolTip(), QStringLiteral("Kestrone\n") + texts[0] + '\n' + texts[1]);

    // While scanning: the state only.
    net->echoDelayMs = 150;
    window->Settings.MaxThreads = 1;
    QSignalSpy finished(window->Session, &TWatchSession::scanFinished);
    named(window, "acScanNow")->trigger();
    // Right after the trigger, while the scan runs, the tool tip holds only the product name and
    // the state.
    QCOMPARE(tray->toolTip(), QStringLiteral("Kestrone\n") + texts[2]);
    QVERIFY(finished.wait(10000));
    window->tmMainTimer();

    // After it: the next scan as the status bar says it, and the NAS, which nobody marked known.
    const QString next = named<QLabel>(window, "sbPanel1")->text();
    QVERIFY(next != texts[1]);
    QCOMPARE(tray->toolTip(), QStringLiteral("Kestrone\n") + texts[0] + '\n' + next + '\n' + texts[3]);
    // Once the NAS is known, the unknown-devices line is gone.
    window->DeviceCache.SetKnown(hostMac, true);
    window->tmMainTimer();
    QCOMPARE(tray->toolTip(), QStringLiteral("Kestrone\n") + texts[0] + '\n' + next);
    // Switches back to English so that later tests see the English texts.
    UiText::ChangeLanguage(QStringLiteral("English"));
}

void TestMainWindow::firstStartShowsEveryColumnWhole()
{
    // Nothing stored: the window is as wide as the fitted columns need (the screen allows it).
    TMainListView *list = window->lvMainView;
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    window->Model->AppendRow(makeRow(QStringLiteral("192.168.100.200"), hostMac, QStringLiteral("1000 ms"),
                                     QStringLiteral("printer-office.home.lan"), {},
                                     QStringLiteral("Hewlett Packard Enterprise")));
    QCoreApplication::processEvents();
    // True when every cell of the row except the info column is whole and the columns fit the
    // viewport with no horizontal scroll bar.
    const auto wholeView = [&] {
        for (int column = 0; column < TDeviceModel::ColumnCount; ++column) {
            if (column != TDeviceModel::ColInfo && list->IsCellCut(window->Model->index(0, column)))
                return false;
        }
        return list->header()->length() <= list->viewport()->width() &&
               !list->horizontalScrollBar()->isVisible();
    };
    // Within the screen: where the screen is too narrow for the columns, the window fills it
    // and the comment column gives way (the offscreen screen is 800 pixels wide), so that no
    // horizontal scroll bar appears.
    const int room = window->screen()->availableGeometry().width();
    QVERIFY(window->width() <= room);
    // Less than the screen's width less an allowance for the window's frame: the columns fitted.
    const bool roomEnough = window->width() < room - ScaleForScreenDpi(20, window->logicalDpiX());
    QVERIFY(!roomEnough || wholeView());
    QVERIFY(list->header()->length() <= list->viewport()->width());
    QVERIFY(!list->horizontalScrollBar()->isVisible());

    // Maximised and back: still no horizontal scroll bar.
    window->showMaximized();
    QTRY_VERIFY(window->isMaximized());
    QCoreApplication::processEvents();
    window->showNormal();
    QTRY_VERIFY(!window->isMaximized());
    QCoreApplication::processEvents();
    if (roomEnough)
        QTRY_VERIFY(wholeView());

    // A stored size stays as it was.
    window->resize(500, 400);
    window->SaveSettings();
    delete window;
    window = makeWindow();
    QCOMPARE(window->width(), 500);
}

void TestMainWindow::statusPanelsNeverOverlap_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("English") << QStringLiteral("English");
    QTest::newRow("German") << QStringLiteral("German");
    QTest::newRow("Persian") << QStringLiteral("Persian");
}

void TestMainWindow::statusPanelsNeverOverlap()
{
    QFETCH(QString, language);
    UiText::ChangeLanguage(language);
    // A 30-minute schedule puts a "Next scan at" text in the second panel, a long text that has to
    // fit next to the others.
    window->Settings.RescanFreq = 30;
    window->Session->ScheduleNextScan();
    window->tmMainTimer();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // At 900 pixels the panels have room; at 420 and 200 they must shrink and cut their texts
    // rather than overlap or leave the bar.
    for (const int width : {900, 420, 200}) {
        window->resize(width, window->height());
        QCoreApplication::processEvents();
        const QRect bar = window->statusBar()->rect();
        for (int i = 0; i < 3; ++i) {
            const QRect panel = window->sbPanels[i]->geometry();
            QVERIFY2(bar.contains(panel),
                     qPrintable(QStringLiteral("panel %1 at width %2").arg(i).arg(width)));
            for (int j = i + 1; j < 3; ++j)
                QVERIFY2(!panel.intersects(window->sbPanels[j]->geometry()),
                         qPrintable(QStringLiteral("panels %1, %2 at width %3").arg(i).arg(j).arg(width)));
            // A cut text is whole in the panel's tool tip.
            auto *label = qobject_cast<TElidedLabel *>(window->sbPanels[i]);
            QVERIFY(label);
            // Painting makes the label decide what part of its text it shows, so shownText is
            // current before it is compared.
            label->repaint();
            if (label->shownText() != label->text())
                QCOMPARE(label->toolTip(), label->text());
        }
    }
    // Wide enough: the state and the next scan are whole.
    window->resize(900, window->height());
    QCoreApplication::processEvents();
    // Only the state and schedule panels must be whole at 900 pixels; the third panel is not
    // checked here.
    for (int i = 0; i < 2; ++i) {
        auto *label = qobject_cast<TElidedLabel *>(window->sbPanels[i]);
        QCOMPARE(label->shownText(), label->text());
    }
    UiText::ChangeLanguage(QStringLiteral("English"));
}

// QTEST_MAIN supplies main: it creates the application object and runs the test slots in the order
// they are declared.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
