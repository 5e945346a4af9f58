// The main window and the device manager by keyboard: the way out, every menu's letters in every
// language, the shortcuts, Enter and Tab, the filter and the list's context menu; driven by
// object names on the offscreen platform.
#include "../scan/FakeProbes.h"
#include "GuiTestSupport.h"
#include "WindowTestBed.h"
#include "gui/DevMan.h"
#include "gui/GUIMain.h"
#include "gui/ListFilter.h"
#include "gui/MessageBox.h"
#include "gui/Mnemonics.h"
#include "gui/NotificationArea.h"
#include "gui/Properties.h"
#include "gui/UiText.h"
#include "lang/LangClass.h"
#include "net/IPv4.h"
#include "scan/DevManModel.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QHeaderView>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QToolBar>
#include <QTreeView>
#include <QtTest>

namespace {

// Drives the main window TfmKesMain and the device manager TfmDevMan with key events, on a fresh
// WindowTestBed for each test function and data row. init builds the window over the bed's network
// and password store. cleanup deletes both and puts the language and the notification-area
// override back, so one test's state does not reach the next. makeRow and fillRows supply three
// devices whose addresses, names, comments and MACs the filter, sort and context-menu tests match
// against. Menus are opened by the letters Mnemonics assigns, sent through press; dialogs are
// answered by answerNextDialog and confirmations by SetConfirmAnswerer.
const THWAddr hostMac = fakeMac(0x00, 0x00, 0x48, 0x11, 0x22, 0x33);
const THWAddr printerMac = fakeMac(0x00, 0x50, 0xC2, 0x00, 0x00, 0x01);
const THWAddr tvMac = fakeMac(0xAA, 0xBB, 0xCC, 0x00, 0x00, 0x04);

// Builds a row as a scan would deliver it: the address is parsed from dotted text, the info is
// read as UTF-8 so non-Latin comments survive, and the ball image is chosen by known. Fields the
// tests never read keep Row's defaults.
TDeviceModel::Row makeRow(const char *ip, const THWAddr &mac, const char *name, const char *info,
                          const char *vendor, bool known)
{
    TDeviceModel::Row row;
    row.Entry.HWAddr = mac;
    row.IPAddr = ParseIPv4(QLatin1String(ip));
    row.Name = QLatin1String(name);
    row.Info = QString::fromUtf8(info);
    row.Vendor = QLatin1String(vendor);
    row.ImageIndex = known ? TListModel::ImageKnown : TListModel::ImageUnknown;
    return row;
}

// The rows the view shows (not hidden), by their MAC's last byte.
QList<int> shownRows(QTreeView *view, const TListModel &model)
{
    QList<int> rows;
    // The values returned are model row indices. With fillRows' order, 0 is the host, 1 the
    // printer and 2 the TV, so {1} means only the printer is visible.
    for (int row = 0; row < model.Count(); ++row)
        if (!view->isRowHidden(row, QModelIndex()))
            rows.append(row);
    return rows;
}

// Presses a key with its text, as a keyboard of any layout sends it.
void press(QWidget *to, QChar letter, Qt::KeyboardModifiers modifiers)
{
    // The key code is the upper-case character's code point and the text is the lower-case
    // character. So 'f' with Alt sends Key_F with the text "f", and a letter outside ASCII is sent
    // as its own code point.
    QTest::sendKeyEvent(QTest::Click, to, Qt::Key(letter.toUpper().unicode()), QString(letter.toLower()),
                        modifiers);
}

// The menus of a window whose items must have letters of their own.
QList<QMenu *> menusOf(const QWidget *window)
{
    // findChildren searches recursively, so context menus and submenus owned by the window are
    // included, not only those on the menu bar.
    return window->findChildren<QMenu *>();
}

// Every item of the menu (and of the menu bar) has a letter, and no two the same.
void checkLetters(const QList<QAction *> &items, const QString &where)
{
    // Maps each letter already used to the item text that took it, so a clash can report both
    // texts.
    QHash<QChar, QString> taken;
    for (QAction *item : items) {
        // Separators carry no text and need no letter.
        if (item->isSeparator())
            continue;
        const QChar letter = Mnemonics::Of(item->text());
        QVERIFY2(!letter.isNull(), qPrintable(where + QStringLiteral(": no letter in ") + item->text()));
        QVERIFY2(!taken.contains(letter), qPrintable(where + QStringLiteral(": ") + item->text() +
                                                     QStringLiteral(" and ") + taken.value(letter)));
        taken.insert(letter, item->text());
    }
}

} // namespace

class TestKeyboard : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void quitIsAlwaysInTheFileMenu();
    void everyMenuByItsLetterInEverySection_data();
    void everyMenuByItsLetterInEverySection();
    void lettersFollowTheText();
    void shortcutsEnterAndTab_data();
    void shortcutsEnterAndTab();
    void filterAsYouType_data();
    void filterAsYouType();
    void contextMenuMarksCopiesAndOpens();
    void qtOwnTextsFollowTheLanguage_data();
    void qtOwnTextsFollowTheLanguage();
    void automaticCommentsFollowTheLanguage();
    void sortByStateFromTheViewMenu_data();
    void sortByStateFromTheViewMenu();
    void deviceManagerFilterDeleteAndEnter_data();
    void deviceManagerFilterDeleteAndEnter();

private:
    void fillRows();

    // Both are owned by the test: created in init and deleted in cleanup for each test function
    // and data row.
    WindowTestBed *bed = nullptr;
    TfmKesMain *window = nullptr;
};

void TestKeyboard::init()
{
    bed = new WindowTestBed;
    // The window is built over the bed's network and passwords, so the bed must outlive it;
    // cleanup deletes the window first.
    window = new TfmKesMain(bed->net, &bed->passwords);
    window->Settings.IfName = QStringLiteral("eth0");
}

void TestKeyboard::cleanup()
{
    delete window;
    window = nullptr;
    delete bed;
    // The language is global to UiText, so it is reset here; cleanup also runs after a failed
    // check.
    UiText::ChangeLanguage(QStringLiteral("English"));
    NotificationAreaTesting::setAvailable(std::nullopt);
}

void TestKeyboard::fillRows()
{
    window->Model->AppendRow(makeRow("10.9.0.3", hostMac, "nas", "Keller", "Seiko", true));
    window->Model->AppendRow(makeRow("10.9.0.4", printerMac, "printer-7-11", "", "Xerox", false));
    window->Model->AppendRow(makeRow("10.9.0.5", tvMac, "tv", "Wohnzimmer", "Loewe", false));
    // The cache is set to match each row's ball, so marking and the unknown-only box see the same
    // state. Row order matters: the filter and sort tests refer to the host, printer and TV as
    // rows 0, 1 and 2.
    window->DeviceCache.SetKnown(hostMac, true);
    window->DeviceCache.SetKnown(printerMac, false);
    window->DeviceCache.SetKnown(tvMac, false);
}

void TestKeyboard::quitIsAlwaysInTheFileMenu()
{
    // Minimised to a notification area the desktop does not have: the close button only
    // minimises, Ctrl+Q in the File menu still ends the program.
    NotificationAreaTesting::setAvailable(false);
    window->Settings.MinToTray = true;
    window->show();
    QVERIFY(QTest::qWaitForWindowActive(window));
    QVERIFY(named<QMenu>(window, "mmiFile")->actions().contains(window->acQuitApp));
    QCOMPARE(window->acQuitApp->shortcut(), QKeySequence(QStringLiteral("Ctrl+Q")));
    window->close();
    // Closing stays false, so the window is still there to be shown again.
    QVERIFY(!window->Closing);
    window->showNormal();
    QVERIFY(QTest::qWaitForWindowActive(window));
    // The shortcut is sent to the window itself, so it works without opening the File menu first.
    QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier);
    QVERIFY(window->Closing);
    QVERIFY(QFile::exists(bed->dir.filePath(QStringLiteral("Kestrone.cfg")))); // saved on the way out
}

void TestKeyboard::everyMenuByItsLetterInEverySection_data()
{
    QTest::addColumn<QString>("section");
    // Every section the language file lists gets its own data row.
    for (const QString &section : AppLanguage().SectionNames())
        QTest::newRow(qPrintable(section)) << section;
}

void TestKeyboard::everyMenuByItsLetterInEverySection()
{
    QFETCH(QString, section);
    window->show();
    QVERIFY(QTest::qWaitForWindowActive(window));
    // The language is switched after show, so the letters checked are the ones chosen on a live
    // window, not only at construction.
    UiText::ChangeLanguage(section);
    // A scan in progress renames Scan Now: its letter is chosen again.
    for (bool scanning : {false, true}) {
        if (scanning)
            window->acScanNow->setText(Translate(QStringLiteral("Stop Now")));
        // RetranslateUi runs on each pass, so the second pass checks letters for the renamed Scan
        // Now along with the rest.
        window->RetranslateUi();
        checkLetters(window->menuBar()->actions(), section + QStringLiteral(" menu bar"));
        for (QMenu *menu : menusOf(window))
            checkLetters(menu->actions(), section + QLatin1Char(' ') + menu->objectName());
    }
    // The device manager's list menu too.
    {
        TDeviceList cache;
        // Scoped to this block, so the dialog and its menus are destroyed before the window's
        // menus are opened by key below.
        TfmDevMan devMan(cache, QLatin1Char('-'), window);
        for (QMenu *menu : menusOf(&devMan))
            checkLetters(menu->actions(), section + QLatin1Char(' ') + menu->objectName());
    }

    // Each menu opens by Alt and its letter, each submenu by its letter; Escape closes them.
    for (QAction *top : window->menuBar()->actions()) {
        press(window, Mnemonics::Of(top->text()), Qt::AltModifier);
        // QTRY_COMPARE polls because the popup appears through the event loop, not during the key
        // event itself.
        QTRY_COMPARE(QApplication::activePopupWidget(), top->menu());
        for (QAction *item : top->menu()->actions()) {
            if (!item->menu())
                continue;
            press(top->menu(), Mnemonics::Of(item->text()), Qt::NoModifier);
            QTRY_COMPARE(QApplication::activePopupWidget(), item->menu());
            QTest::keyClick(item->menu(), Qt::Key_Escape);
            // Escape on a submenu closes only that submenu, leaving its parent menu as the active
            // popup.
            QTRY_COMPARE(QApplication::activePopupWidget(), top->menu());
        }
        QTest::keyClick(top->menu(), Qt::Key_Escape);
        QTRY_VERIFY(!QApplication::activePopupWidget());
        // The second Escape leaves the menu bar's keyboard mode, so the next Alt press starts from
        // the window.
        QTest::keyClick(window->menuBar(), Qt::Key_Escape);
    }
}

void TestKeyboard::lettersFollowTheText()
{
    // A letter of the text itself, word starts first; a text with no letter typed by one key
    // gets one in brackets from its English text.  The plain text comes back without either.
    struct Case
    {
        const char *text; // as set, a literal '&' doubled
        const char *marked;
        const char *plain;
    } cases[] = {
        {"File", "&File", "File"}, {"ファイル", "ファイル(&F)", "ファイル"}, {"R&&D", "&R&&D", "R&D"}};
    for (const Case &c : cases) {
        QMenu menu;
        QAction *action = menu.addAction(QString::fromUtf8(c.text));
        // kesTextKey holds the English text a bracketed letter is taken from; "File" gives F for
        // the Japanese text.
        action->setProperty("kesTextKey", QStringLiteral("File"));
        Mnemonics::Assign(nullptr, {&menu});
        QCOMPARE(action->text(), QString::fromUtf8(c.marked));
        QCOMPARE(Mnemonics::Plain(action->text()), QString::fromUtf8(c.plain));
        // iconText must carry neither the mark nor the bracketed letter.
        QCOMPARE(action->iconText(), QString::fromUtf8(c.plain));
        Mnemonics::Assign(nullptr, {&menu}); // again: the same letter, not a second one
        QCOMPARE(action->text(), QString::fromUtf8(c.marked));
    }
    QMenu menu;
    QAction *save = menu.addAction(QStringLiteral("Save"));
    QAction *scan = menu.addAction(QStringLiteral("Scan now"));
    QAction *settings = menu.addAction(QStringLiteral("Settings"));
    // Letters are handed out in order. Save takes S. In "Scan now" S is already taken, so the next
    // word start, n, is used. "Settings" has no other word start, so its first free letter, e, is
    // used.
    Mnemonics::Assign(nullptr, {&menu});
    QCOMPARE(save->text(), QStringLiteral("&Save"));
    QCOMPARE(scan->text(), QStringLiteral("Scan &now"));
    QCOMPARE(settings->text(), QStringLiteral("S&ettings"));
}

void TestKeyboard::shortcutsEnterAndTab_data()
{
    QTest::addColumn<QString>("section");
    // English, German and Persian cover two Latin-script languages and one written right to left.
    for (const char *section : {"English", "German", "Persian"})
        QTest::newRow(section) << QString::fromLatin1(section);
}

void TestKeyboard::shortcutsEnterAndTab()
{
    QFETCH(QString, section);
    UiText::ChangeLanguage(section);
    window->show();
    QVERIFY(QTest::qWaitForWindowActive(window));

    // F5 is the same in every language; only the texts change.
    QCOMPARE(window->acScanNow->shortcut(), QKeySequence(Qt::Key_F5));
    QSignalSpy scan(window->acScanNow, &QAction::triggered);
    // Sent to the list rather than the window, so the shortcut must reach the action while the
    // list has focus.
    QTest::keyClick(window->lvMainView, Qt::Key_F5);
    QCOMPARE(scan.size(), 1);
    // F5 started a scan; calling ScanNow while scanning stops it, and QTRY waits until the session
    // reports it has stopped.
    window->Session->ScanNow(); // stopped again
    QTRY_VERIFY(!window->Session->IsScanning());

    QSignalSpy settings(window->acSettings, &QAction::triggered);
    // The dialog opened by Ctrl+, is rejected at once, so the test never blocks on it.
    answerNextDialog([](QDialog *dialog) { dialog->reject(); });
    QTest::keyClick(window->lvMainView, Qt::Key_Comma, Qt::ControlModifier);
    QCOMPARE(settings.size(), 1);

    // The scan's rows are dropped so that the three fixed rows make row 1 the printer.
    window->Model->Clear(); // what the scan found
    fillRows();
    // Enter on a row opens its properties.
    window->lvMainView->setFocus();
    window->lvMainView->setCurrentIndex(window->Model->index(1, 0));
    QString shownAddress;
    answerNextDialog([&shownAddress](QDialog *dialog) {
        shownAddress = qobject_cast<TfmProperties *>(dialog)->lbIPValue->text();
        dialog->reject();
    });
    QTest::keyClick(window->lvMainView, Qt::Key_Return);
    // Properties shows the same text as the list's address column for row 1.
    QCOMPARE(shownAddress, window->Model->Text(1, TDeviceModel::ColIPAddress));

    // Tab goes from the filter to the list and on along the toolbar.
    window->activateWindow();
    // Activating the window again after the dialog gives the focus walk a known start.
    QVERIFY(QTest::qWaitForWindowActive(window));
    window->lfMainView->edFilter->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), window->lfMainView->edFilter);
    QStringList visited;
    // Ten presses are recorded, but only the first seven stops are compared.
    for (int i = 0; i < 10; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited.append(QApplication::focusWidget()->objectName());
    }
    QCOMPARE(visited.mid(0, 7), (QStringList{"cbOnlyUnknown", "lvMainView", "tbScanNow", "tbSettings",
                                             "tbProperties", "tbWebSite", "tbDeviceManager"}));
    // F10 opens the first menu.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F10);
    QTRY_COMPARE(QApplication::activePopupWidget(), window->mmiFile);
    QTest::keyClick(window->mmiFile, Qt::Key_Escape);
    QTRY_VERIFY(!QApplication::activePopupWidget());
    // This Escape leaves the menu bar, so Ctrl+F below reaches the window's shortcut.
    QTest::keyClick(window->menuBar(), Qt::Key_Escape);
    // Ctrl+F goes back to the filter.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(QApplication::focusWidget(), window->lfMainView->edFilter);
}

void TestKeyboard::filterAsYouType_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QList<int>>("shown");
    QTest::newRow("en address") << "English"
                                << "10.9.0.4" << QList<int>{1};
    QTest::newRow("en name, any case") << "English"
                                       << "NAS" << QList<int>{0};
    QTest::newRow("en vendor") << "English"
                               << "loewe" << QList<int>{2};
    QTest::newRow("de comment") << "German"
                                << "wohn" << QList<int>{2};
    // 00-50-C2 is the start of the printer's MAC, 00:50:C2:00:00:01, written with dashes; 0050c2
    // matches the same MAC with no separators and in lower case.
    QTest::newRow("de MAC shown form") << "German"
                                       << "00-50-C2" << QList<int>{1};
    QTest::newRow("de MAC without separators") << "German"
                                               << "0050c2" << QList<int>{1};
    // cc:00:00 matches inside the TV's AA:BB:CC:00:00:04, ignoring case.
    QTest::newRow("fa MAC with colons") << "Persian"
                                        << "cc:00:00" << QList<int>{2};
    // The host's MAC 00:00:48:11:22:33, grouped in fours with dots, reads 0000.4811.2233, so
    // 0000.4811 matches it.
    QTest::newRow("fa MAC dotted") << "Persian"
                                   << "0000.4811" << QList<int>{0};
    QTest::newRow("fa nothing") << "Persian"
                                << "zzz" << QList<int>{};
    // 7-11 looks like part of a MAC but matches the printer's name printer-7-11.
    QTest::newRow("fa part of a name") << "Persian"
                                       << "7-11" << QList<int>{1};
}

void TestKeyboard::filterAsYouType()
{
    QFETCH(QString, section);
    QFETCH(QString, typed);
    QFETCH(QList<int>, shown);
    UiText::ChangeLanguage(section);
    fillRows();
    window->show();
    QVERIFY(QTest::qWaitForWindowActive(window));
    QCOMPARE(window->lfMainView->cbOnlyUnknown->text(), Translate(QStringLiteral("Only unknown devices")));
    QVERIFY(window->lfMainView->edFilter->placeholderText().contains(QLatin1String("MAC")));
    // The row about to be hidden is selected: it does not stay so.
    window->lvMainView->selectionModel()->select(
        window->Model->index(shown.isEmpty() ? 0 : (shown.first() + 1) % 3, 0),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // The row selected above is never one of the shown rows. For shown {1} it is row (1 + 1) % 3 =
    // 2; with nothing shown it is row 0. Ctrl+F then moves the focus into the filter box before
    // typing.
    QTest::keyClick(window, Qt::Key_F, Qt::ControlModifier);
    QTest::keyClicks(window->lfMainView->edFilter, typed);
    QCOMPARE(shownRows(window->lvMainView, *window->Model), shown);
    // Hiding the selected row clears the selection, so no row is selected and Properties is
    // disabled.
    QCOMPARE(window->SelectedRow(), -1);
    QVERIFY(!window->acProperties->isEnabled());

    // A row that arrives while the filter is set is filtered too; clearing shows every row.
    window->Model->AppendRow(makeRow("10.9.0.6", fakeMac(0, 0, 0, 0, 0, 6), "other", "", "", false));
    QCOMPARE(shownRows(window->lvMainView, *window->Model), shown);
    window->lfMainView->edFilter->clear();
    // Four rows: the three from fillRows plus the one appended.
    QCOMPARE(shownRows(window->lvMainView, *window->Model).size(), 4);

    // Only unknown devices, by keyboard (space on the focused box).
    window->lfMainView->cbOnlyUnknown->setFocus();
    QTest::keyClick(window->lfMainView->cbOnlyUnknown, Qt::Key_Space);
    QVERIFY(window->lfMainView->cbOnlyUnknown->isChecked());
    // Rows 1, 2 and 3 are unknown; row 0, the host, was made known in both the row and the cache.
    QCOMPARE(shownRows(window->lvMainView, *window->Model), (QList<int>{1, 2, 3}));
    // Marked known: hidden at once.
    window->lvMainView->selectionModel()->select(
        window->Model->index(2, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    window->acMarkAsKnown->trigger();
    // Marking the TV in row 2 as known removes it from the shown list, leaving rows 1 and 3.
    QCOMPARE(shownRows(window->lvMainView, *window->Model), (QList<int>{1, 3}));
}

void TestKeyboard::contextMenuMarksCopiesAndOpens()
{
    fillRows();
    QList<QUrl> opened;
    // OpenUrl is replaced, so the web page action records its URL here rather than opening it.
    window->OpenUrl = [&opened](const QUrl &url) {
        opened.append(url);
    };
    // Choosing the colon delimiter fixes the copied MAC's form checked below.
    window->acMACDelimColon->trigger();
    for (const char *name :
         {"acMarkAsKnown", "acMarkAsUnknown", "acCopyAddress", "acCopyMAC", "acOpenWebPage"}) {
        QVERIFY(window->pmOperations->actions().contains(named(window, name)));
        QVERIFY(!named(window, name)->isEnabled()); // nothing selected
    }
    window->lvMainView->selectionModel()->select(
        window->Model->index(1, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    const QString shownAddress = window->Model->Text(1, TDeviceModel::ColIPAddress);

    // The ball says what it means.
    const QModelIndex ball = window->Model->index(1, 0);
    QCOMPARE(ball.data(Qt::ToolTipRole).toString(), QStringLiteral("Unknown device"));
    window->acMarkAsKnown->trigger();
    QCOMPARE(ball.data(TListModel::ImageIndexRole).toInt(), int(TListModel::ImageKnown));
    QCOMPARE(ball.data(Qt::ToolTipRole).toString(), QStringLiteral("Known device"));
    // Marking writes through to DeviceCache as well as changing the row's image.
    QVERIFY(std::as_const(window->DeviceCache).Find(printerMac)->Known);
    UiText::ChangeLanguage(QStringLiteral("German"));
    // The tooltip is read again after the language change with no refresh call, so it follows the
    // current language.
    QCOMPARE(ball.data(Qt::ToolTipRole).toString(), QStringLiteral("Bekanntes Gerät"));
    window->acMarkAsUnknown->trigger();
    QVERIFY(!std::as_const(window->DeviceCache).Find(printerMac)->Known);
    QCOMPARE(ball.data(Qt::ToolTipRole).toString(), QStringLiteral("Unbekanntes Gerät"));

    window->acCopyAddress->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), shownAddress);
    window->acCopyMAC->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("00:50:C2:00:00:01"));
    window->acOpenWebPage->trigger();
    // The web page is http on the row's shown address.
    QCOMPARE(opened, (QList<QUrl>{QUrl(QStringLiteral("http://%1/").arg(shownAddress))}));
}

void TestKeyboard::qtOwnTextsFollowTheLanguage_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("cancel"); // empty: anything but English
    QTest::newRow("English") << "English"
                             << "Cancel";
    QTest::newRow("German") << "German"
                            << "Abbrechen";
    QTest::newRow("French") << "French"
                            << "Annuler";
    // Persian's text is only checked to differ from English and to be non-empty.
    QTest::newRow("Persian") << "Persian" << QString();
    // A section with no Qt catalogue falls back to Qt's English text.
    QTest::newRow("no catalogue: English") << "Portuguese (Portugal)"
                                           << "Cancel";
}

void TestKeyboard::qtOwnTextsFollowTheLanguage()
{
    QFETCH(QString, section);
    QFETCH(QString, cancel);
    // Without Qt's own .qm files every row would see English, so the test stops with a hint
    // instead.
    QVERIFY2(
        QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_de.qm")),
        "Qt's catalogues are missing: scripts/install-deps installs them");
    // Switched live, from any language to any other.
    UiText::ChangeLanguage(QStringLiteral("German"));
    UiText::ChangeLanguage(section);
    // QPlatformTheme's Cancel is translated by Qt itself, so it shows whether Qt's catalogue for
    // the section was loaded.
    const QString shown = QCoreApplication::translate("QPlatformTheme", "Cancel");
    if (cancel.isEmpty())
        QVERIFY2(shown != QLatin1String("Cancel") && !shown.isEmpty(), qPrintable(shown));
    else
        QCOMPARE(shown, cancel);
}

void TestKeyboard::automaticCommentsFollowTheLanguage()
{
    fillRows();
    window->DeviceCache.SetComment(hostMac, QStringLiteral("This computer"));
    window->DeviceCache.SetComment(printerMac, QStringLiteral("This computer, upstairs")); // the user's
    window->DeviceCache.SetComment(tvMac, QStringLiteral("Internet gateway"));
    // The cache's comments are copied into the rows, so the Info column can be checked as well.
    window->RefreshRowsFromCache();
    // English comes last, so the check after the loop sees the stored comment back in its English
    // form.
    for (const char *section : {"German", "Persian", "Japanese", "English"}) {
        UiText::ChangeLanguage(QString::fromLatin1(section));
        // A comment equal to a known automatic text is retranslated; the printer's comment only
        // starts with such a text and stays as typed.
        const QString own = Translate(QStringLiteral("This computer"));
        QCOMPARE(std::as_const(window->DeviceCache).Find(hostMac)->Comment, own);
        QCOMPARE(std::as_const(window->DeviceCache).Find(tvMac)->Comment,
                 Translate(QStringLiteral("Internet gateway")));
        QCOMPARE(std::as_const(window->DeviceCache).Find(printerMac)->Comment,
                 QStringLiteral("This computer, upstairs"));
        QCOMPARE(window->Model->Text(0, TDeviceModel::ColInfo), own); // the row too
    }
    QCOMPARE(std::as_const(window->DeviceCache).Find(hostMac)->Comment, QStringLiteral("This computer"));
}

void TestKeyboard::sortByStateFromTheViewMenu_data()
{
    QTest::addColumn<QString>("section");
    for (const char *section : {"English", "German", "Persian"})
        QTest::newRow(section) << QString::fromLatin1(section);
}

void TestKeyboard::sortByStateFromTheViewMenu()
{
    QFETCH(QString, section);
    UiText::ChangeLanguage(section);
    fillRows();
    // A watched known device at the lowest address.
    TDeviceModel::Row camera = makeRow("10.9.0.2", fakeMac(0, 0, 0, 0, 0, 2), "cam", "", "", true);
    camera.Watch = true;
    window->Model->AppendRow(camera);
    const auto addresses = [this] {
        QStringList shown;
        for (int row = 0; row < window->Model->Count(); ++row)
            shown.append(window->Model->Text(row, TDeviceModel::ColIPAddress));
        return shown;
    };
    // Turning sorting on sorts by address, so the camera at .2 comes first.
    window->Model->SetSortingEnabled(true); // as at a scan's end
    QCOMPARE(addresses(), QStringList({"10.9.0.2", "10.9.0.3", "10.9.0.4", "10.9.0.5"})); // by address
    window->show();
    QVERIFY(QTest::qWaitForWindowActive(window));

    // View > Sort by state, by the letters of this language.
    QVERIFY(window->mmiView->actions().contains(window->acSortByState));
    press(window, Mnemonics::Of(window->mmiView->title()), Qt::AltModifier);
    QTRY_COMPARE(QApplication::activePopupWidget(), window->mmiView);
    // The item's letter is sent to the open View menu, so it is the letter of this language's
    // text.
    press(window->mmiView, Mnemonics::Of(window->acSortByState->text()), Qt::NoModifier);
    QTRY_VERIFY(!QApplication::activePopupWidget());
    QVERIFY(window->acSortByState->isChecked());
    QCOMPARE(Mnemonics::Plain(window->acSortByState->text()), Translate(QStringLiteral("Sort by state")));
    // Unknown devices by address, the watched camera, the known NAS.
    QCOMPARE(addresses(), QStringList({"10.9.0.4", "10.9.0.5", "10.9.0.2", "10.9.0.3"}));
    // Sort by state has no header column, so no sort indicator is shown.
    QCOMPARE(window->lvMainView->header()->sortIndicatorSection(), -1);
    // It stays the order through a scan's end and a restart.
    window->Model->SetSortingEnabled(false);
    // Turning sorting off and on again, as at a scan's start and end, keeps the state order rather
    // than going back to address.
    window->Model->SetSortingEnabled(true);
    QCOMPARE(addresses(), QStringList({"10.9.0.4", "10.9.0.5", "10.9.0.2", "10.9.0.3"}));
    window->SaveSettings();
    QCOMPARE(window->Settings.SortColumn, int(TDeviceModel::SortByState));
    delete window;
    // The window is replaced so the settings are read back fresh; cleanup deletes the new one.
    window = new TfmKesMain(bed->net, &bed->passwords);
    QVERIFY(window->acSortByState->isChecked());
    QCOMPARE(window->Model->SortColumn(), int(TDeviceModel::SortByState));

    // The address column's header sorts by address again and clears the check.
    fillRows();
    // The same camera row is reused; fillRows added the other three to the new window's model.
    window->Model->AppendRow(camera);
    window->show();
    QVERIFY(QTest::qWaitForWindowActive(window));
    QHeaderView *header = window->lvMainView->header();
    // Clicks the middle of the address column's header section.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(TDeviceModel::ColIPAddress) +
                                 header->sectionSize(TDeviceModel::ColIPAddress) / 2,
                             header->height() / 2));
    QVERIFY(!window->acSortByState->isChecked());
    QCOMPARE(header->sortIndicatorSection(), int(TDeviceModel::ColIPAddress));
    QCOMPARE(addresses(), QStringList({"10.9.0.2", "10.9.0.3", "10.9.0.4", "10.9.0.5"}));
}

void TestKeyboard::deviceManagerFilterDeleteAndEnter_data()
{
    // The same three languages as shortcutsEnterAndTab.
    shortcutsEnterAndTab_data();
}

void TestKeyboard::deviceManagerFilterDeleteAndEnter()
{
    QFETCH(QString, section);
    UiText::ChangeLanguage(section);
    TDeviceList cache;
    for (const THWAddr &mac : {hostMac, printerMac, tvMac}) {
        // Only the host is known, and only the TV has a comment.
        cache.SetKnown(mac, mac == hostMac);
        cache.SetComment(mac, mac == tvMac ? QStringLiteral("Wohnzimmer") : QString());
    }
    TfmDevMan devMan(cache, QLatin1Char('-'));
    devMan.show();
    QVERIFY(QTest::qWaitForWindowActive(&devMan));
    auto shownMacs = [&devMan] {
        QStringList macs;
        for (int row : shownRows(devMan.lvDevs, *devMan.Model))
            macs.append(FormatHWAddr(devMan.Model->RowAt(row).Entry.HWAddr));
        return macs;
    };

    QTest::keyClicks(devMan.lfDevs->edFilter, QStringLiteral("wohnz"));
    // The comment Wohnzimmer contains wohnz when case is ignored, so only the TV shows.
    QCOMPARE(shownMacs(), QStringList{"AABBCC000004"});
    devMan.lfDevs->edFilter->clear();
    devMan.lfDevs->cbOnlyUnknown->setChecked(true);
    QCOMPARE(shownMacs().size(), 2);
    // Unknown-only hides the host, leaving the printer and the TV.
    QVERIFY(!shownMacs().contains(QStringLiteral("000048112233")));

    // Enter edits the current device; Delete forgets the selected one, after asking.
    devMan.lvDevs->setFocus();
    const int printerRow = shownRows(devMan.lvDevs, *devMan.Model).first();
    devMan.lvDevs->setCurrentIndex(devMan.Model->index(printerRow, 0));
    bool edited = false;
    answerNextDialog([&edited](QDialog *dialog) {
        edited = qobject_cast<TfmProperties *>(dialog) != nullptr;
        dialog->reject();
    });
    // The keypad's Enter, Key_Enter with KeypadModifier, is tested here; the main window test used
    // Return.
    QTest::keyClick(devMan.lvDevs, Qt::Key_Enter, Qt::KeypadModifier);
    QVERIFY(edited);
    QVERIFY(devMan.isVisible()); // Enter did not close the dialog
    QStringList asked;
    KesMessageBox::SetConfirmAnswerer([&asked](const QString &question) {
        asked.append(question);
        return true;
    });
    const THWAddr forgotten = devMan.Model->RowAt(printerRow).Entry.HWAddr;
    devMan.activateWindow(); // as the desktop does when the dialog is gone
    QVERIFY(QTest::qWaitForWindowActive(&devMan));
    QTRY_COMPARE(QApplication::focusWidget(), devMan.lvDevs); // back where it was
    QTest::keyClick(devMan.lvDevs, Qt::Key_Delete);
    // The answerer is removed at once, so it does not outlive asked.
    KesMessageBox::SetConfirmAnswerer(nullptr);
    QCOMPARE(asked.size(), 1);
    // One question was asked, and the entry is gone from the cache itself, not just from the list.
    QVERIFY(!std::as_const(cache).Find(forgotten));
    // Delete in the filter box deletes a character, not a device.
    devMan.lfDevs->edFilter->setText(QStringLiteral("ab"));
    devMan.lfDevs->edFilter->setFocus();
    devMan.lfDevs->edFilter->setCursorPosition(0);
    // Taking the count before the key press shows that Delete in the box removes no device.
    const int left = cache.Count();
    QTest::keyClick(devMan.lfDevs->edFilter, Qt::Key_Delete);
    QCOMPARE(devMan.lfDevs->edFilter->text(), QStringLiteral("b"));
    QCOMPARE(cache.Count(), left);
}

QTEST_MAIN(TestKeyboard)
#include "tst_keyboard.moc"
