// The device manager on a cache fixture, driven by object names on the offscreen platform.
#include "../scan/FakeProbes.h"
#include "GuiTestSupport.h"
#include "config/DateTimeFormat.h"
#include "gui/DevMan.h"
#include "gui/FileDialog.h"
#include "gui/GUIMain.h"
#include "gui/Properties.h"
#include "gui/UiText.h"
#include "net/VendorTable.h"
#include "scan/DevManModel.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeView>
#include <QtTest>
#include <memory>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Fixed instant that init hands to Clock::setNow, so texts relative to the current day, such as
// "Today" or "3 months ago", do not change with the day the tests run. Every fixture date is
// derived from it.
const QDateTime now(QDate(2026, 3, 13), QTime(15, 0, 0));

// Returns the day `days` before `now` at `hour` o'clock, converted to TDateTime. For example,
// ago(1, 23) is 23:00 on the previous day, which the list shows as "Yesterday". ago(0) is 09:00
// today, earlier than now's 15:00 but still "Today".
TDateTime ago(int days, int hour = 9)
{
    return DateTimeFromQt(QDateTime(now.date().addDays(-days), QTime(hour, 0, 0)));
}

// Builds one cache entry from twelve hex digits with no separators. Fields not set here keep
// TDeviceItem's defaults; watchMarkByBoxMenuAndDialog sets Watch itself afterwards.
TDeviceItem device(const char *address, bool known, const QString &comment, TDateTime lastSeen)
{
    TDeviceItem item;
    item.HWAddr = ParseHWAddr(QString::fromLatin1(address));
    item.Known = known;
    item.Comment = comment;
    item.LastSeen = lastSeen;
    return item;
}

// In cache order: seen 3 months ago, today, yesterday, 5 days ago.
TDeviceList fixture()
{
    TDeviceList cache;
    // The only known device, and the oldest one: 95 days back is shown as "3 months ago".
    cache.Add(device("001A2B3C4D5E", true, QStringLiteral("NAS"), ago(95)));
    cache.Add(device("0050C2000001", false, QStringLiteral("printer"), ago(0)));
    // No comment, so copied lines and the comment sort have an empty cell to handle.
    cache.Add(device("F0DEF1000002", false, QString(), ago(1, 23)));
    // A comment holding a TAB. copyTwoRows expects it copied as a space, so the copied line keeps
    // exactly four TAB-separated cells.
    cache.Add(device("AABBCC000004", false, QStringLiteral("tv\tbox"), ago(5)));
    return cache;
}

// The rows' MACs from top to bottom, without separators.
QStringList order(const TfmDevMan &devMan)
{
    // Reads each row through the model's RowAt, so the list follows the current sort rather than
    // the cache's insertion order.
    QStringList macs;
    for (int row = 0; row < devMan.Model->Count(); ++row)
        macs.append(FormatHWAddr(devMan.Model->RowAt(row).Entry.HWAddr));
    return macs;
}

void select(TfmDevMan &devMan, const QList<int> &rows)
{
    // Clears first so rows from an earlier call do not stay selected. Each index is selected with
    // the Rows flag so the whole row is taken, as a click would take it.
    devMan.lvDevs->clearSelection();
    for (int row : rows)
        devMan.lvDevs->selectionModel()->select(devMan.Model->index(row, 0),
                                                QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void clickHeader(TfmDevMan &devMan, int column)
{
    // Clicks 5 pixels inside the section's left edge, at the header's vertical middle. A real
    // click goes through QHeaderView's sort-indicator handling, which is what the device manager
    // reacts to. sectionViewportPosition takes the logical column, so moved columns are still hit.
    QHeaderView *header = devMan.lvDevs->header();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
}

// A main window over the fixture with a settings file of its own: the device manager's owner,
// which stores its sort.
struct OwnerWindow
{
    // Holds the settings file, so the window's saved sort lands in a folder the test owns and can
    // read back.
    QTemporaryDir config;
    FakeNetwork net;
    NoPasswordStore passwords;
    std::unique_ptr<TfmKesMain> window;

    OwnerWindow()
    {
        // Set before the window is built, so the window's settings go to this file from the start.
        SetSettingsFilePath(config.filePath(QStringLiteral("Kestrone.cfg")));
        window = std::make_unique<TfmKesMain>(net, &passwords);
        // Replaces the window's cache, so the device manager opened from the menu shows the same
        // four devices as the direct tests.
        window->DeviceCache = fixture();
    }
    // The window is destroyed explicitly before the path is cleared. Without the explicit reset,
    // the member would only be destroyed after the body had already reset the path.
    ~OwnerWindow()
    {
        window.reset();
        SetSettingsFilePath(QString());
    }
};

// Yields an empty array when the file cannot be opened, so a later `contains` check fails instead
// of crashing.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The slots run one at a time between init and cleanup, which give each one a fresh cache,
// temporary folder and message recorder. The tests check `cache` after acting in the dialog, so
// the device manager must change the list it was given in place.
class TestDevMan : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void rowsAndEmptyCache();
    void forgetAsksAndCancelKeeps();
    void sortByLastSeenAndReverse();
    void sortStateSurvivesTheNextOpening();
    void sortByStateSurvivesAndEndsByAHeaderClick();
    void storedSortOutsideTheListSortsByMAC_data();
    void storedSortOutsideTheListSortsByMAC();
    void doubleClickWithTwoRowsDoesNothing();
    void markAsKnownChangesOnlySelected();
    void copyTwoRows();
    void editShowsDeviceManagerCaptionsAndWritesOnOK();
    void exportAndImport();
    void importSummaryInTheUsersLanguage_data();
    void importSummaryInTheUsersLanguage();
    void brokenImportChangesNothing_data();
    void brokenImportChangesNothing();
    void exportIntoReadOnlyFolder();
    void firstSeenColumnSorts();
    void nameColumnShowsTheLastName();
    void watchMarkByBoxMenuAndDialog();

private:
    // Builds the device manager on `cache`, sorted by the MAC column ascending, and keeps it in
    // `devMan` for cleanup.
    TfmDevMan *open();
    // other.xml in the folder; its path.
    QString writeOtherMachinesFile();

    // Target of the export tests and of the files written for import. It is deleted, along with
    // its contents, in cleanup.
    QTemporaryDir *dir = nullptr;
    // Collects the message boxes shown during one test. texts() and `messages` give their text and
    // kind.
    MessageRecorder *messages = nullptr;
    // The list the dialog edits. It is refilled from the fixture before every test.
    TDeviceList cache;
    // Null until open() or a test creates the dialog. cleanup deletes it, and deleting null is
    // harmless.
    TfmDevMan *devMan = nullptr;
};

void TestDevMan::init()
{
    // Set before any dialog is built, so relative dates are computed against `now`.
    Clock::setNow(now);
    dir = new QTemporaryDir;
    messages = new MessageRecorder;
    cache = fixture();
}

void TestDevMan::cleanup()
{
    // Deleting the dialog before the recorder and the folder means nothing it does while closing
    // can reach freed objects.
    delete devMan;
    devMan = nullptr;
    delete messages;
    delete dir;
    // The file-dialog and confirm hooks are lambdas capturing a test's locals by reference.
    // Resetting them keeps a later test from calling into a finished stack frame.
    TFileDialog::SetTestAnswer(nullptr);
    KesMessageBox::SetConfirmAnswerer(nullptr);
    Clock::reset();
}

TfmDevMan *TestDevMan::open()
{
    // The '-' separator gives the "00-1A-2B-3C-4D-5E" form the tests compare against.
    devMan = new TfmDevMan(cache, QLatin1Char('-'));
    // Column 0 ascending is the MAC column. The row numbers the tests select ("001A.., 0050..,
    // AABB.., F0DE..") depend on this order.
    devMan->SetSort(0, false);
    devMan->show();
    return devMan;
}

void TestDevMan::rowsAndEmptyCache()
{
    open();
    QCOMPARE(devMan->windowTitle(), QStringLiteral("All devices ever seen on the network"));
    QCOMPARE(devMan->lvDevs->selectionMode(), QAbstractItemView::ExtendedSelection);
    QCOMPARE(devMan->Model->Count(), 4);
    // Looks the NAS row up by address, so the check does not rely on the row order.
    const int nas = order(*devMan).indexOf(QStringLiteral("001A2B3C4D5E"));
    const QStringList texts = {
        devMan->Model->index(nas, 0).data().toString(), devMan->Model->index(nas, 1).data().toString(),
        devMan->Model->index(nas, 2).data().toString(), devMan->Model->index(nas, 3).data().toString()};
    // Column 1 is the vendor looked up from the address. 95 days back appears as "3 months ago".
    QCOMPARE(texts, QStringList({"00-1A-2B-3C-4D-5E", VendorOf(cache[0].HWAddr), "3 months ago", "NAS"}));
    QVERIFY(devMan->btExport->isEnabled());
    // Nothing is selected yet, so only actions that need no selection, such as export, are
    // enabled.
    QVERIFY(!devMan->btEdit->isEnabled());
    QVERIFY(!devMan->acForget->isEnabled());
    QVERIFY(!devMan->acCopy->isEnabled());
    // The pointer is overwritten by the next open(), so cleanup deletes only the second dialog.
    delete devMan;

    cache.Clear();
    open();
    QCOMPARE(devMan->Model->Count(), 0);
    // With no devices, export is off but import stays on, so an empty list can still be filled
    // from a file.
    QVERIFY(!devMan->acExport->isEnabled());
    QVERIFY(!devMan->btExport->isEnabled());
    QVERIFY(devMan->acImport->isEnabled());
    QVERIFY(devMan->btImport->isEnabled());
}

void TestDevMan::forgetAsksAndCancelKeeps()
{
    open();
    // Rows 0, 1 and 3 of the MAC order, leaving AABB.. unselected.
    select(*devMan, {0, 1, 3});
    QVERIFY(devMan->btDelete->isEnabled());
    QStringList questions;
    bool answer = false;
    // Records each question asked and returns `answer`. It starts as false, the Cancel answer.
    KesMessageBox::SetConfirmAnswerer([&](const QString &question) {
        questions.append(question);
        return answer;
    });
    devMan->btDelete->click();
    QCOMPARE(questions, QStringList("Forget 3 selected device(s)?"));
    // Cancelling leaves both the model and the cache untouched.
    QCOMPARE(devMan->Model->Count(), 4);
    QCOMPARE(cache.Count(), 4);

    // Row 2 is the only unselected row. The selection still holds rows 0, 1 and 3, so the action
    // forgets the same three.
    const QString kept = order(*devMan).at(2);
    answer = true;
    devMan->acForget->trigger();
    QCOMPARE(order(*devMan), QStringList(kept));
    QCOMPARE(cache.Count(), 1);
    QCOMPARE(FormatHWAddr(cache[0].HWAddr), kept);
    // Once the selected rows are gone nothing is selected, so forgetting is disabled again.
    QVERIFY(!devMan->acForget->isEnabled());
}

void TestDevMan::sortByLastSeenAndReverse()
{
    open();
    // A first click on a column sorts it ascending, which for last seen means oldest first: 95, 5,
    // 1 and 0 days back.
    clickHeader(*devMan, TDevManModel::ColLastSeen);
    QCOMPARE(devMan->SortColumn(), int(TDevManModel::ColLastSeen));
    QVERIFY(!devMan->SortDescending());
    // "%d months ago", "%d days ago", "Yesterday", "Today".
    QCOMPARE(order(*devMan), QStringList({"001A2B3C4D5E", "AABBCC000004", "F0DEF1000002", "0050C2000001"}));
    // A second click on the same column reverses the order.
    clickHeader(*devMan, TDevManModel::ColLastSeen);
    QVERIFY(devMan->SortDescending());
    QCOMPARE(order(*devMan), QStringList({"0050C2000001", "F0DEF1000002", "AABBCC000004", "001A2B3C4D5E"}));
    // Another column starts ascending.
    clickHeader(*devMan, TDevManModel::ColInfo);
    QVERIFY(!devMan->SortDescending());
    // Ascending by comment puts F0DE.., whose comment is empty, first.
    QCOMPARE(order(*devMan), QStringList({"F0DEF1000002", "001A2B3C4D5E", "0050C2000001", "AABBCC000004"}));
}

void TestDevMan::sortStateSurvivesTheNextOpening()
{
    OwnerWindow owner;
    TfmKesMain &window = *owner.window;

    // The menu action returns only after the dialog is closed, so the handler has to do its work
    // and close the dialog itself.
    answerNextDialog([](QDialog *dialog) {
        auto *opened = qobject_cast<TfmDevMan *>(dialog);
        QVERIFY(opened);
        // Two clicks sort by last seen, descending.
        clickHeader(*opened, TDevManModel::ColLastSeen);
        clickHeader(*opened, TDevManModel::ColLastSeen);
        // Closing with the button hands the sort back to the window, which keeps it in Settings
        // and in the settings file.
        opened->btClose->click();
    });
    window.acDeviceManager->trigger();
    QCOMPARE(window.Settings.DevManSortColumn, int(TDevManModel::ColLastSeen));
    QVERIFY(window.Settings.DevManSortDesc);
    // The column is stored as its number (2 here), and the direction as "True".
    QVERIFY(readFile(SettingsFilePath()).contains("<DevMan SortColumn=\"2\" SortDesc=\"True\""));

    QStringList seen;
    answerNextDialog([&seen](QDialog *dialog) {
        auto *opened = qobject_cast<TfmDevMan *>(dialog);
        seen = order(*opened);
        // The order is read before Escape closes the dialog. It shows that the stored sort, newest
        // first, was applied on opening.
        QTest::keyClick(opened, Qt::Key_Escape);
    });
    window.acDeviceManager->trigger();
    QCOMPARE(seen, QStringList({"0050C2000001", "F0DEF1000002", "AABBCC000004", "001A2B3C4D5E"}));
}

void TestDevMan::sortByStateSurvivesAndEndsByAHeaderClick()
{
    OwnerWindow owner;
    TfmKesMain &window = *owner.window;
    // Unknown devices by MAC, then the known NAS.
    const QStringList byState = {"0050C2000001", "AABBCC000004", "F0DEF1000002", "001A2B3C4D5E"};

    answerNextDialog([&byState](QDialog *dialog) {
        auto *opened = qobject_cast<TfmDevMan *>(dialog);
        // The state sort is reached from the list's pop-up menu, and it starts unchecked.
        QVERIFY(opened->pmMain->actions().contains(opened->acSortByState));
        QVERIFY(!opened->acSortByState->isChecked());
        // Triggering checks the action and regroups the list: unknown devices by MAC, then the
        // known one.
        opened->acSortByState->trigger();
        QVERIFY(opened->acSortByState->isChecked());
        QCOMPARE(order(*opened), byState);
        QCOMPARE(opened->lvDevs->header()->sortIndicatorSection(), -1); // no column claims it
        opened->btClose->click();
    });
    window.acDeviceManager->trigger();
    // The state sort is stored in the same column field, as the value SortByState (7 in the file).
    QCOMPARE(window.Settings.DevManSortColumn, int(TDevManModel::SortByState));
    QVERIFY(readFile(SettingsFilePath()).contains("<DevMan SortColumn=\"7\" SortDesc=\"False\""));

    answerNextDialog([&byState](QDialog *dialog) {
        auto *opened = qobject_cast<TfmDevMan *>(dialog);
        QVERIFY(opened->acSortByState->isChecked());
        QCOMPARE(order(*opened), byState);
        // A column's header sorts by that column again.
        clickHeader(*opened, TDevManModel::ColMACAddress);
        QVERIFY(!opened->acSortByState->isChecked());
        QCOMPARE(order(*opened),
                 QStringList({"001A2B3C4D5E", "0050C2000001", "AABBCC000004", "F0DEF1000002"}));
        opened->btClose->click();
    });
    window.acDeviceManager->trigger();
    QCOMPARE(window.Settings.DevManSortColumn, int(TDevManModel::ColMACAddress));
}

void TestDevMan::storedSortOutsideTheListSortsByMAC_data()
{
    QTest::addColumn<int>("column");
    // Values on either side of the accepted range: one below column 0, and one past SortByState.
    QTest::newRow("below") << -1;
    QTest::newRow("past the state") << int(TDevManModel::SortByState) + 1;
}

void TestDevMan::storedSortOutsideTheListSortsByMAC()
{
    // A hand-edited file: the first column ascending, which is what goes back to the file.
    QFETCH(int, column);
    devMan = new TfmDevMan(cache, QLatin1Char('-'));
    // Descending is asked for, yet the dialog ends up ascending. An out-of-range column resets the
    // direction as well, not only the column.
    devMan->SetSort(column, true);
    devMan->show();
    QCOMPARE(devMan->SortColumn(), int(TDevManModel::ColMACAddress));
    QVERIFY(!devMan->SortDescending());
    QVERIFY(!devMan->acSortByState->isChecked());
    QCOMPARE(order(*devMan), QStringList({"001A2B3C4D5E", "0050C2000001", "AABBCC000004", "F0DEF1000002"}));
}

void TestDevMan::doubleClickWithTwoRowsDoesNothing()
{
    open();
    select(*devMan, {0, 1});
    bool opened = false;
    // Polls every 10 ms for a modal dialog and rejects it. If the double-click did open
    // properties, the test records that instead of hanging.
    QTimer watch;
    connect(&watch, &QTimer::timeout, [&] {
        if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
            opened = true;
            dialog->reject();
        }
    });
    watch.start(10);
    // Emits the view's signal directly, as the view does after a double-click.
    Q_EMIT devMan->lvDevs->doubleClicked(devMan->Model->index(0, 0));
    QVERIFY(!opened);
    // With two rows selected, Edit is disabled too; double-click follows the same rule.
    QVERIFY(!devMan->acEdit->isEnabled());
}

void TestDevMan::markAsKnownChangesOnlySelected()
{
    open();
    // Rows are in MAC order: 001A.. (known), 0050.., AABB.., F0DE...
    select(*devMan, {1, 2});
    devMan->acMarkAsKnown->trigger();
    QStringList rowKnown, cacheKnown;
    for (int row = 0; row < 4; ++row)
        rowKnown.append(devMan->Model->index(row, 0).data(TDevManModel::ImageIndexRole).toString());
    // Iterates the cache in insertion order, so only the two selected entries change. F0DE..
    // (cache[2]) stays unknown.
    for (const TDeviceItem &item : cache)
        cacheKnown.append(FormatHWAddr(item.HWAddr) +
                          (item.Known ? QStringLiteral("+") : QStringLiteral("-")));
    QCOMPARE(rowKnown, QStringList({"2", "2", "2", "1"}));
    QCOMPARE(cacheKnown, QStringList({"001A2B3C4D5E+", "0050C2000001+", "F0DEF1000002-", "AABBCC000004+"}));

    // Row 0 is the NAS, which is cache[0].
    select(*devMan, {0});
    devMan->acMarkAsUnknown->trigger();
    QVERIFY(!cache[0].Known);
    QCOMPARE(devMan->Model->index(0, 0).data(TDevManModel::ImageIndexRole).toInt(), 1);
    // Marking changes only the known flag; the comment column stays as it was.
    QCOMPARE(devMan->Model->index(0, 3).data().toString(), QStringLiteral("NAS"));
}

void TestDevMan::copyTwoRows()
{
    open();
    // Selected as rows 3 then 1, but copied in display order: 0050.. first, then F0DE... Cells are
    // TAB-separated, each line ends in CRLF, and the empty comment leaves a trailing TAB.
    select(*devMan, {3, 1});
    devMan->acCopy->trigger();
    // Display order; a TAB inside a comment cannot split the line.
    QCOMPARE(QGuiApplication::clipboard()->text(),
             QStringLiteral("00-50-C2-00-00-01\t%1\tToday\tprinter\r\n"
                            "F0-DE-F1-00-00-02\t%2\tYesterday\t\r\n")
                 .arg(VendorOf(cache[1].HWAddr), VendorOf(cache[2].HWAddr)));
    select(*devMan, {2});
    // The copy shortcut reaches the view only when its window is active and the view has focus.
    QApplication::setActiveWindow(devMan);
    devMan->lvDevs->setFocus();
    QTest::keySequence(devMan->lvDevs, QKeySequence::Copy);
    QCOMPARE(QGuiApplication::clipboard()->text(),
             QStringLiteral(
                 "AA-BB-CC-00-00-04\tPrivate address\t5 days ago\ttv box\r\n")); // AA: locally administered
}

void TestDevMan::editShowsDeviceManagerCaptionsAndWritesOnOK()
{
    open();
    select(*devMan, {0});
    QVERIFY(devMan->btEdit->isEnabled());
    QStringList shown;
    answerNextDialog([&shown](QDialog *dialog) {
        auto *properties = qobject_cast<TfmProperties *>(dialog);
        // In the device manager, the properties dialog reuses its three caption rows: the MAC in
        // the IP row, the vendor in the MAC row, and last seen in the host-name row.
        shown = {properties->lbIPTitle->text(),       properties->lbIPValue->text(),
                 properties->lbMACTitle->text(),      properties->lbMACValue->text(),
                 properties->lbHostNameTitle->text(), properties->lbHostNameValue->text(),
                 properties->mmComment->toPlainText()};
        QVERIFY(properties->cbKnownDevice->isChecked());
        properties->mmComment->setPlainText(QStringLiteral("not mine"));
        properties->cbKnownDevice->setChecked(false);
        // Rejecting drops both edits, as the checks after the click confirm.
        properties->reject(); // the title-bar close
    });
    devMan->btEdit->click();
    QCOMPARE(shown, QStringList({"MAC address", "00-1A-2B-3C-4D-5E", "Vendor", VendorOf(cache[0].HWAddr),
                                 "Last Seen", "3 months ago", "NAS"}));
    QVERIFY(cache[0].Known);
    QCOMPARE(cache[0].Comment, QStringLiteral("NAS"));

    answerNextDialog([](QDialog *dialog) {
        auto *properties = qobject_cast<TfmProperties *>(dialog);
        properties->mmComment->setPlainText(QStringLiteral("line one\nline two"));
        properties->cbKnownDevice->setChecked(false);
        properties->btOK->click();
    });
    // A double-click with one row selected opens the same dialog as the Edit button.
    Q_EMIT devMan->lvDevs->doubleClicked(devMan->Model->index(0, 0));
    QVERIFY(!cache[0].Known);
    QCOMPARE(cache[0].Comment, QStringLiteral("line one\nline two"));
    // OK writes the two-line comment and the unknown flag into the cache, and the model cell
    // updates. Editing adds no entry.
    QCOMPARE(devMan->Model->index(0, 3).data().toString(), QStringLiteral("line one\nline two"));
    QCOMPARE(devMan->Model->index(0, 0).data(TDevManModel::ImageIndexRole).toInt(), 1);
    QCOMPARE(cache.Count(), 4);
}

void TestDevMan::exportAndImport()
{
    open();
    QString filter;
    // Also read by the file dialog hook, and later switched to the import file.
    QString answer = dir->filePath(QStringLiteral("devices")); // no suffix: ".xml" is added
    // The hook reports the filter offered and returns the path as the user's choice.
    TFileDialog::SetTestAnswer([&](bool, const QString &seen) {
        filter = seen;
        return answer;
    });
    devMan->btExport->click();
    QCOMPARE(filter, QStringLiteral("XML|*.xml"));
    QVERIFY(QFile::exists(dir->filePath(QStringLiteral("devices.xml"))));
    // A successful export shows no message.
    QVERIFY(messages->messages.isEmpty());

    answer = writeOtherMachinesFile();
    // Sorts by comment before importing: after the import, the comments are "NAS", "new", "old
    // printer", "router" and "tv\tbox" in row order.
    clickHeader(*devMan, TDevManModel::ColInfo); // the list sorted by comment...
    devMan->btImport->click();
    // ...stays so, the new device among the others.
    QCOMPARE(order(*devMan),
             QStringList({"001A2B3C4D5E", "AABBCC000005", "0050C2000001", "F0DEF1000002", "AABBCC000004"}));
    QCOMPARE(devMan->lvDevs->header()->sortIndicatorSection(), int(TDevManModel::ColInfo));
    // cache[2] (F0DE..) takes Known="True" and the comment "router" from the file.
    QVERIFY(cache[2].Known);
    QCOMPARE(cache[1].Comment, QStringLiteral("old printer"));
    // cache[1] had today's date. The file's older date replaces it, and the summary's second line
    // counts it.
    QCOMPARE(cache[1].LastSeen, ago(10)); // the file's older date overwrote it, and the summary says so
    QCOMPARE(devMan->Model->index(order(*devMan).indexOf("F0DEF1000002"), 3).data().toString(),
             QStringLiteral("router"));
    // Four items were read. Two were merged, one new device was added, and one was skipped because
    // its date could not be read.
    QCOMPARE(messages->texts(),
             QStringList("3 devices were merged and 1 skipped.\n"
                         "1 of them now have an older last-seen date than before.\n"
                         "1 of 4 devices were not imported: their last-seen date could not be read."));
    QCOMPARE(messages->messages.first().first, KesMessageBox::Kind::Information);
}

QString TestDevMan::writeOtherMachinesFile()
{
    // A file of another machine: a device it shares with this cache seen later, one it shares
    // seen earlier, one new, and one with a date this locale cannot read.
    const QString path = dir->filePath(QStringLiteral("other.xml"));
    QFile other(path);
    // Returns an empty path when the file cannot be created.
    if (!other.open(QIODevice::WriteOnly))
        return {};
    // Dates are written with TDateTimeFormat, so they read back in the current locale. Item2 is
    // the only date written as a fixed string.
    const QByteArray today = TDateTimeFormat().Format(DateTimeFromQt(now)).toUtf8();
    const QByteArray older = TDateTimeFormat().Format(ago(10)).toUtf8();
    // Count="4" matches the four items Item0 to Item3.
    other.write("<CONFIG><General RescanFreq=\"1\"/><Cache Count=\"4\">"
                "<Item0 Known=\"True\" HWAddr=\"F0DEF1000002\" Comment=\"router\" LastSeen=\"" +
                today +
                "\"/>"
                "<Item1 Known=\"False\" HWAddr=\"AABBCC000005\" Comment=\"new\" LastSeen=\"" +
                today +
                "\"/>"
                "<Item2 Known=\"False\" HWAddr=\"AABBCC000006\" LastSeen=\"13.03.2026 14:00:00\"/>"
                "<Item3 Known=\"False\" HWAddr=\"0050C2000001\" Comment=\"old printer\" LastSeen=\"" +
                older + "\"/></Cache></CONFIG>");
    return path;
}

void TestDevMan::importSummaryInTheUsersLanguage_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("summary");
    // The same three-line summary as in exportAndImport, in the user's language.
    QTest::newRow("German") << "German"
                            << "3 Geräte zusammengeführt und 1 übersprungen.\n"
                               "1 davon haben jetzt ein älteres Datum der letzten Sichtung als zuvor.\n"
                               "1 von 4 Geräten wurden nicht importiert: Das Datum, an dem sie zuletzt "
                               "gesehen wurden, war nicht lesbar.";
    // Pieces short enough for one line each.
    const QStringList persian = {
        QStringLiteral("3 دستگاه ادغام و 1 دستگاه رد شد."),
        QStringLiteral("تاریخ آخرین مشاهدهٔ 1 دستگاه از آن‌ها") +
            QStringLiteral(" اکنون قدیمی‌تر از قبل است."),
        QStringLiteral("1 دستگاه از 4 دستگاه وارد نشد:") +
            QStringLiteral(" تاریخ آخرین مشاهدهٔ آن‌ها خوانده نشد."),
    };
    // The pieces are joined with newlines into the three lines of the summary.
    QTest::newRow("Persian") << "Persian" << persian.join(QLatin1Char('\n'));
}

void TestDevMan::importSummaryInTheUsersLanguage()
{
    QFETCH(QString, language);
    QFETCH(QString, summary);
    // Switched before the dialog is built. The guard below restores English even when a check
    // returns early, so later tests see English texts.
    UiText::ChangeLanguage(language);
    const auto restore = qScopeGuard([] { UiText::ChangeLanguage(QStringLiteral("English")); });
    open();
    const QString path = writeOtherMachinesFile();
    TFileDialog::SetTestAnswer([&](bool, const QString &) { return path; });
    devMan->acImport->trigger();
    QCOMPARE(messages->texts(), QStringList(summary));
    // The four old devices plus the one new device from the file.
    QCOMPARE(cache.Count(), 5);
}

void TestDevMan::brokenImportChangesNothing_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("said"); // besides the file's name
    // Cut off inside an open tag.
    const QByteArray truncated = "<CONFIG><Cache Count=\"1\"><Item0";
    // Well-formed XML whose root is not CONFIG.
    const QByteArray wrongRoot = "<SETTINGS><Cache Count=\"0\"/></SETTINGS>";
    QTest::newRow("English, truncated")
        << "English" << truncated << QStringList{"Premature end of document.", "at line 1, column"};
    // The reader's own reason from Qt's catalogue, the rest from the program's.
    QTest::newRow("German, truncated")
        << "German" << truncated << QStringList{"Vorzeitiges Ende des Dokuments.", "in Zeile 1, Spalte"};
    QTest::newRow("English, wrong root")
        << "English" << wrongRoot << QStringList{"Cannot read ", "XML file has wrong root element name"};
    QTest::newRow("German, wrong root")
        << "German" << wrongRoot
        << QStringList{"kann nicht gelesen werden",
                       "Die XML-Datei hat einen falschen Namen für das Wurzelelement"};
    // The reader's limits, the program's own reasons.
    const QByteArray entity = "<!DOCTYPE CONFIG [<!ENTITY e \"x\">]><CONFIG/>";
    QTest::newRow("German, an entity declared")
        << "German" << entity
        << QStringList{"Entitätsdeklarationen sind nicht erlaubt.", "in Zeile 1, Spalte"};
    QTest::newRow("Persian, an entity declared")
        << "Persian" << entity << QStringList{"تعریف موجودیت مجاز نیست."};
    QTest::newRow("Persian, wrong root")
        << "Persian" << wrongRoot << QStringList{"خواندن", "نام عنصر ریشهٔ فایل XML نادرست است"};
}

void TestDevMan::brokenImportChangesNothing()
{
    QFETCH(QString, language);
    QFETCH(QByteArray, content);
    QFETCH(QStringList, said);
    UiText::ChangeLanguage(language);
    const auto restore = qScopeGuard([] { UiText::ChangeLanguage(QStringLiteral("English")); });
    open();
    const QString path = dir->filePath(QStringLiteral("broken.xml"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    TFileDialog::SetTestAnswer([&](bool, const QString &) { return path; });
    // Sorts by last seen first, so an unchanged order shows the list was left as it was.
    clickHeader(*devMan, TDevManModel::ColLastSeen);
    const QStringList before = order(*devMan);
    devMan->acImport->trigger();
    // Exactly one message, of the error kind, naming the file's path.
    QCOMPARE(messages->messages.size(), 1);
    QCOMPARE(messages->messages.first().first, KesMessageBox::Kind::Error);
    const QString message = messages->messages.first().second;
    QVERIFY2(message.contains(path), qPrintable(message));
    for (const QString &part : said)
        QVERIFY2(message.contains(part), qPrintable(message));
    QCOMPARE(order(*devMan), before); // not rebuilt
    // A failed import leaves the cache at its four devices.
    QCOMPARE(cache.Count(), 4);
}

void TestDevMan::exportIntoReadOnlyFolder()
{
    const QString folder = dir->filePath(QStringLiteral("locked"));
    QVERIFY(QDir().mkdir(folder));
    // Root ignores mode bits, so chmod alone would not stop the write. Making mounts private keeps
    // the bind mount from spreading outside the new namespace, and the remount makes the bind
    // read-only. If any step fails, the test is skipped.
    if (geteuid() == 0) {
        // Mode bits do not stop root: a read-only bind mount in a mount namespace of this thread.
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount(qPrintable(folder), qPrintable(folder), nullptr, MS_BIND, nullptr) != 0 ||
            mount(nullptr, qPrintable(folder), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
            QSKIP("no mount namespace here");
    } else {
        // Read and execute only, so no file can be created in the folder.
        QVERIFY(::chmod(qPrintable(folder), 0555) == 0);
    }
    // Undoes both kinds of locking: a lazy unmount for root, and mode 0755, so QTemporaryDir can
    // remove the folder.
    const auto unlock = qScopeGuard([&] {
        if (geteuid() == 0)
            umount2(qPrintable(folder), MNT_DETACH);
        ::chmod(qPrintable(folder), 0755);
    });
    open();
    TFileDialog::SetTestAnswer(
        [&](bool, const QString &) { return folder + QStringLiteral("/devices.xml"); });
    devMan->acExport->trigger();
    QCOMPARE(messages->messages.size(), 1);
    QCOMPARE(messages->messages.first().first, KesMessageBox::Kind::Error);
    QVERIFY2(messages->texts().first().contains(QStringLiteral("devices.xml")),
             qPrintable(messages->texts().first()));
    // The failed export leaves nothing in the folder, hidden files included.
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

void TestDevMan::nameColumnShowsTheLastName()
{
    // The history heard names for two devices, which need not be online.
    QHash<THWAddr, QString> names;
    // cache[1] is 0050.. and cache[3] is AABB..04. The other two devices get no name.
    names.insert(cache[1].HWAddr, QStringLiteral("nas.lan"));
    names.insert(cache[3].HWAddr, QStringLiteral("alpha.local"));
    // The names come in as the fifth constructor argument, with an empty first-seen map before
    // them.
    devMan = new TfmDevMan(cache, QLatin1Char('-'), nullptr, {}, names);
    devMan->SetSort(0, false);
    devMan->show();
    QHeaderView *header = devMan->lvDevs->header();
    // The name column is shown right after the MAC column.
    QCOMPARE(header->visualIndex(TDevManModel::ColName),
             header->visualIndex(TDevManModel::ColMACAddress) + 1);
    QCOMPARE(devMan->Model->headerData(TDevManModel::ColName, Qt::Horizontal).toString(),
             QStringLiteral("Name"));
    for (int row = 0; row < devMan->Model->rowCount(); ++row) {
        const THWAddr mac = devMan->Model->RowAt(row).Entry.HWAddr;
        // Devices missing from `names` compare against names.value's empty string, so their cells
        // must be empty.
        QCOMPARE(devMan->Model->index(row, TDevManModel::ColName).data().toString(), names.value(mac));
    }
    clickHeader(*devMan, TDevManModel::ColName);
    // Ascending by name puts the two empty names in rows 0 and 1, then "alpha.local", then
    // "nas.lan".
    QCOMPARE(devMan->Model->index(2, TDevManModel::ColName).data().toString(), QStringLiteral("alpha.local"));
    QCOMPARE(devMan->Model->index(3, TDevManModel::ColName).data().toString(), QStringLiteral("nas.lan"));
    QCOMPARE(devMan->SortColumn(), int(TDevManModel::ColName));
}

void TestDevMan::firstSeenColumnSorts()
{
    // The history knows three of the four devices.
    QHash<THWAddr, TDateTime> firstSeen;
    // cache[0] is 400 days back, cache[1] 2 days, and cache[3] 30 days. cache[2] (F0DE..) has no
    // record.
    firstSeen.insert(cache[0].HWAddr, ago(400));
    firstSeen.insert(cache[1].HWAddr, ago(2));
    firstSeen.insert(cache[3].HWAddr, ago(30));
    devMan = new TfmDevMan(cache, QLatin1Char('-'), nullptr, firstSeen);
    devMan->SetSort(0, false);
    devMan->show();
    // Shown between the vendor and the last-seen time, as a date.
    QHeaderView *header = devMan->lvDevs->header();
    QCOMPARE(header->visualIndex(TDevManModel::ColFirstSeen),
             header->visualIndex(TDevManModel::ColVendor) + 1);
    QCOMPARE(header->visualIndex(TDevManModel::ColInfo), TDevManModel::ColumnCount - 1);
    QCOMPARE(devMan->Model->headerData(TDevManModel::ColFirstSeen, Qt::Horizontal).toString(),
             QStringLiteral("First Seen"));
    // Row 0 in MAC order is cache[0]. Its first-seen cell is the date 400 days before `now`, in
    // the system locale's date format.
    QCOMPARE(devMan->Model->index(0, TDevManModel::ColFirstSeen).data().toString(),
             QLocale::system().toString(QDate(2025, 2, 6), TDateTimeFormat().DateFormat()));
    // Oldest first; the device without a record last in both directions.
    clickHeader(*devMan, TDevManModel::ColFirstSeen);
    // Ascending: 400, 30 and 2 days back, then the device with no record.
    QCOMPARE(order(*devMan), QStringList({"001A2B3C4D5E", "AABBCC000004", "0050C2000001", "F0DEF1000002"}));
    QCOMPARE(devMan->Model->index(3, TDevManModel::ColFirstSeen).data().toString(),
             TDevManModel::UnknownLastSeenText());
    clickHeader(*devMan, TDevManModel::ColFirstSeen);
    // Descending reverses only the dated rows. The device with no record stays last.
    QCOMPARE(order(*devMan), QStringList({"0050C2000001", "AABBCC000004", "001A2B3C4D5E", "F0DEF1000002"}));
    // The sort column the settings file keeps is the column's own number.
    QCOMPARE(devMan->SortColumn(), int(TDevManModel::ColFirstSeen));
}

void TestDevMan::watchMarkByBoxMenuAndDialog()
{
    // cache[2] is F0DE.., the last row in MAC order.
    cache[2].Watch = true;
    open();
    // Rows in MAC order: 001A.., 0050.., AABB.., F0DE.. (watched).
    const auto watched = [this] {
        QStringList rows;
        for (int row = 0; row < devMan->Model->Count(); ++row)
            rows.append(devMan->Model->index(row, TDevManModel::ColWatch).data(Qt::CheckStateRole).toInt() ==
                                Qt::Checked
                            ? QStringLiteral("+")
                            : QStringLiteral("-"));
        return rows.join(QString());
    };
    QCOMPARE(watched(), QStringLiteral("---+"));

    // The box, with the mouse.
    const QModelIndex box = devMan->Model->index(0, TDevManModel::ColWatch);
    QVERIFY(devMan->Model->flags(box) & Qt::ItemIsUserCheckable);
    // setData with CheckStateRole is the path a click on a checkable cell takes. It writes through
    // to cache[0].
    QVERIFY(devMan->Model->setData(box, Qt::Checked, Qt::CheckStateRole));
    QVERIFY(cache[0].Watch);
    QCOMPARE(watched(), QStringLiteral("+--+"));

    // The pop-up menu's actions, for every selected row (reached with the keyboard's menu key).
    QVERIFY(devMan->pmMain->actions().contains(devMan->acWatch));
    QVERIFY(devMan->pmMain->actions().contains(devMan->acUnwatch));
    // Rows 1 and 2 are 0050.. (cache[1]) and AABB.. (cache[3]).
    select(*devMan, {1, 2});
    devMan->acWatch->trigger();
    QCOMPARE(watched(), QStringLiteral("++++"));
    QVERIFY(cache[1].Watch && cache[3].Watch);
    // Rows 0 and 3 are 001A.. (cache[0]) and F0DE.. (cache[2]).
    select(*devMan, {0, 3});
    devMan->acUnwatch->trigger();
    QCOMPARE(watched(), QStringLiteral("-++-"));
    QVERIFY(!cache[0].Watch && !cache[2].Watch);

    // Watched devices first.
    clickHeader(*devMan, TDevManModel::ColWatch);
    // Ascending by watch puts the two watched devices first. Each group stays in MAC order.
    QCOMPARE(order(*devMan), QStringList({"0050C2000001", "AABBCC000004", "001A2B3C4D5E", "F0DEF1000002"}));

    // The properties dialog's box: OK writes it, the title-bar close does not.
    select(*devMan, {0});
    answerNextDialog([](QDialog *dialog) {
        auto *properties = qobject_cast<TfmProperties *>(dialog);
        QVERIFY(properties->cbWatch->isChecked());
        properties->cbWatch->setChecked(false);
        properties->reject();
    });
    devMan->btEdit->click();
    // Rejecting leaves the device watched.
    QVERIFY(cache[1].Watch);
    answerNextDialog([](QDialog *dialog) {
        auto *properties = qobject_cast<TfmProperties *>(dialog);
        properties->cbWatch->setChecked(false);
        properties->btOK->click();
    });
    devMan->btEdit->click();
    // OK writes the unchecked box to the cache, and row 0's cell follows.
    QVERIFY(!cache[1].Watch);
    QCOMPARE(devMan->Model->index(0, TDevManModel::ColWatch).data(Qt::CheckStateRole).toInt(),
             int(Qt::Unchecked));
}

QTEST_MAIN(TestDevMan)
#include "tst_devman.moc"
