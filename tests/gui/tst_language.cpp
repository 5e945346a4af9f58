// Every window in the user's language: the first-run choice, the Language menu, a change of
// language while windows are open, right-to-left languages and screen scaling.
#include "../scan/FakeProbes.h"
#include "GuiTestSupport.h"
#include "gui/About.h"
#include "gui/AlertNotice.h"
#include "gui/BaseDialog.h"
#include "gui/DataItemDelegate.h"
#include "gui/DevMan.h"
#include "gui/GUIMain.h"
#include "gui/LangChoice.h"
#include "gui/Mnemonics.h"
#include "gui/SettingsDialog.h"
#include "gui/UiText.h"
#include "gui/UpdateDialog.h"
#include "lang/LangClass.h"
#include "lang/SystemLanguage.h"
#include "mail/AlertReport.h"
#include "net/IPv4.h"
#include "scan/DevManModel.h"
#include "scan/LastSeen.h"
#include "types/DateTime.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeView>
#include <QtTest>

namespace {

// The style option a cell of the view is drawn with, from the view's own delegate.
QStyleOptionViewItem cellOption(const QAbstractItemView *view, int row, int column)
{
    const auto *delegate = qobject_cast<const TDataItemDelegate *>(view->itemDelegate());
    if (!delegate)
        qFatal("the view draws no data cells");
    return delegate->CellOption(view, view->model()->index(row, column));
}

// A cache of two devices: one seen five days ago with a comment in Persian, one seen today.
TDeviceList twoDevices()
{
    TDeviceList cache;
    TDeviceItem first;
    first.HWAddr = ParseHWAddr(QStringLiteral("000048010203"));
    first.Comment = QStringLiteral("\u0686\u0627\u067E\u06AF\u0631");
    first.LastSeen = Now() - 5;
    cache.Add(first);
    TDeviceItem second;
    second.HWAddr = ParseHWAddr(QStringLiteral("3CA62F4B4501"));
    second.Known = true;
    second.Comment = QStringLiteral("router");
    second.LastSeen = Now();
    cache.Add(second);
    return cache;
}

} // namespace

class TestLanguage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void firstRunPreselectsTheSystemLanguage_data();
    void firstRunPreselectsTheSystemLanguage();
    void noChoiceWhenALanguageIsStored();
    void languageMenu_data();
    void languageMenu();
    void changeRetranslatesOpenWindowsAtOnce();
    void openDeviceManagerAndUpdateDialogFollowAChange();
    void captionTranslatedThroughItsKey();
    void rightToLeftKeepsDataLeftToRight();
    void deviceManagerMirrorsWithDataLeftToRight();
    void rowTextsFollowTheLanguage();
    void scaleForScreenDpi_data();
    void scaleForScreenDpi();
    void designSizeIsNotScaledTwice();
    void fixedDesignSizesScaledOnce();
    void aboutTitlesOnOneEdge();

private:
    void writeLanguage(const QString &language);
    TfmKesMain *makeWindow();

    QTemporaryDir *dir = nullptr;
    FakeNetwork *net = nullptr;
    NoPasswordStore passwords;
    MessageRecorder *messages = nullptr;
};

void TestLanguage::init()
{
    dir = new QTemporaryDir;
    SetSettingsFilePath(dir->filePath(QStringLiteral("Kestrone.cfg")));
    net = new FakeNetwork;
    net->adapters.append(fakeAdapter(QStringLiteral("eth0"), QStringLiteral("10.9.0.2"),
                                     QStringLiteral("255.255.255.248"), fakeMac(2, 0, 0, 0, 0, 0x10)));
    messages = new MessageRecorder;
}

void TestLanguage::cleanup()
{
    delete messages;
    delete net;
    delete dir;
    SetSettingsFilePath(QString());
    LangChoiceTesting::setPresenter(chooseEnglish);
    UiText::ChangeLanguage(QStringLiteral("English"));
}

void TestLanguage::writeLanguage(const QString &language)
{
    QFile file(SettingsFilePath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(
        QStringLiteral("<?xml version=\"1.0\"?>\n<CONFIG>\n  <General Language=\"%1\" IfName=\"eth0\"/>\n"
                       "</CONFIG>\n")
            .arg(language)
            .toUtf8());
}

TfmKesMain *TestLanguage::makeWindow()
{
    auto *window = new TfmKesMain(*net, &passwords);
    window->Settings.IfName = QStringLiteral("eth0");
    return window;
}

void TestLanguage::firstRunPreselectsTheSystemLanguage_data()
{
    // ctest pins the locale to European Portuguese, which preselects "Portuguese (Brazil)".
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("pick");
    QTest::addColumn<QString>("chosen");
    QTest::newRow("close box keeps the preselection") << int(QDialog::Rejected) << "German"
                                                      << "Portuguese (Brazil)";
    QTest::newRow("OK takes the selection") << int(QDialog::Accepted) << "German"
                                            << "German";
    QTest::newRow("OK without a selection keeps the preselection")
        << int(QDialog::Accepted) << QString() << "Portuguese (Brazil)";
}

void TestLanguage::firstRunPreselectsTheSystemLanguage()
{
    QFETCH(int, result);
    QFETCH(QString, pick);
    QFETCH(QString, chosen);
    QString preselected;
    QString caption;
    int shown = 0;
    int count = 0;
    QString okText;
    bool windowVisible = true;
    TfmKesMain *window = nullptr;
    LangChoiceTesting::setPresenter([&](TfmLangChoice &dialog) {
        ++shown;
        preselected = dialog.cmbLang->currentData().toString();
        caption = dialog.windowTitle();
        windowVisible = window && window->isVisible();
        count = dialog.cmbLang->count();
        okText = dialog.btOK->text();
        dialog.cmbLang->setCurrentIndex(dialog.cmbLang->findData(pick));
        return result;
    });
    window = makeWindow();
    QCOMPARE(shown, 1);
    QVERIFY(!windowVisible);
    QCOMPARE(preselected, QStringLiteral("Portuguese (Brazil)"));
    QCOMPARE(caption, QStringLiteral("Kestrone"));
    QCOMPARE(count, 37);
    QCOMPARE(okText, QStringLiteral("OK")); // no language yet: English
    QCOMPARE(AppLanguage().CurrentLanguage(), chosen);
    QCOMPARE(Mnemonics::Plain(window->acSettings->text()), Translate(QStringLiteral("Settings")));
    delete window;
}

void TestLanguage::noChoiceWhenALanguageIsStored()
{
    writeLanguage(QStringLiteral("French"));
    int shown = 0;
    LangChoiceTesting::setPresenter([&](TfmLangChoice &) {
        ++shown;
        return int(QDialog::Rejected);
    });
    TfmKesMain *window = makeWindow();
    QCOMPARE(shown, 0);
    QCOMPARE(AppLanguage().CurrentLanguage(), QStringLiteral("French"));
    QCOMPARE(Mnemonics::Plain(window->mmiFile->title()), QStringLiteral("Fichier"));
    delete window;
}

void TestLanguage::languageMenu_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("checked");
    QTest::newRow("exact name") << "Persian"
                                << "Persian";
    QTest::newRow("other letter case checks none") << "persian" << QString();
}

void TestLanguage::languageMenu()
{
    QFETCH(QString, stored);
    QFETCH(QString, checked);
    writeLanguage(stored);
    TfmKesMain *window = makeWindow();
    QCOMPARE(window->mmiHelp->actions().last()->menu(), window->mmiLanguage);
    const QList<QAction *> items = window->mmiLanguage->actions();
    // Each language in its own name and script, sorted by that name; the item knows its section.
    QStringList captions;
    QStringList sections;
    QStringList checkedItems;
    for (QAction *item : items) {
        captions << Mnemonics::Plain(item->text());
        sections << item->data().toString();
        if (item->isChecked())
            checkedItems << item->data().toString();
    }
    QCOMPARE(sections, LanguagesByOwnName());
    QCOMPARE(captions.size(), 37);
    for (int i = 0; i < captions.size(); ++i)
        QCOMPARE(captions[i], LanguageOwnName(sections[i]));
    for (const char *own : {"Deutsch", "English", "فارسی", "日本語", "Русский", "Français"})
        QVERIFY2(captions.contains(QString::fromUtf8(own)), own);
    QVERIFY(captions.indexOf(QStringLiteral("Dansk")) < captions.indexOf(QStringLiteral("Deutsch")));
    QVERIFY(captions.indexOf(QStringLiteral("Deutsch")) < captions.indexOf(QStringLiteral("English")));
    QVERIFY(captions.indexOf(QStringLiteral("Suomi")) < captions.indexOf(QStringLiteral("Русский")));
    QCOMPARE(checkedItems, checked.isEmpty() ? QStringList() : QStringList{checked});

    // A click selects the language; the captions stay as they are, and nothing is saved yet.
    items[sections.indexOf(QStringLiteral("German"))]->trigger();
    QCOMPARE(AppLanguage().CurrentLanguage(), QStringLiteral("German"));
    QCOMPARE(Mnemonics::Plain(
                 window->mmiLanguage->actions().at(sections.indexOf(QStringLiteral("Japanese")))->text()),
             QStringLiteral("日本語"));
    QFile file(SettingsFilePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(!file.readAll().contains("German"));
    delete window;
}

void TestLanguage::changeRetranslatesOpenWindowsAtOnce()
{
    writeLanguage(QStringLiteral("German"));
    TfmKesMain *window = makeWindow();
    QCOMPARE(Mnemonics::Plain(window->acSettings->text()), QStringLiteral("Einstellungen"));
    QCOMPARE(window->sbPanels[0]->text(), QStringLiteral("Bereit"));
    auto *settings = new TfmSettings(*net, false, window); // the window deletes it
    TfmSettings &dialog = *settings;
    dialog.show();
    QCOMPARE(dialog.gbNetAdapter->title(), QStringLiteral("Netzwerkadapter"));

    UiText::ChangeLanguage(QStringLiteral("French"));
    // From the English keys, not from the German texts.
    QCOMPARE(Mnemonics::Plain(window->acSettings->text()), QStringLiteral("Paramètres"));
    QCOMPARE(window->acSettings->toolTip(), Translate(QStringLiteral("Change settings")));
    QCOMPARE(Mnemonics::Plain(window->mmiFile->title()), QStringLiteral("Fichier"));
    QCOMPARE(Mnemonics::Plain(window->acShowApp->text()),
             FormatText(Translate(QStringLiteral("Show %s")), {"Kestrone"}));
    QCOMPARE(window->sbPanels[0]->text(), Translate(QStringLiteral("Idle")));
    QCOMPARE(window->Model->headerData(0, Qt::Horizontal).toString(),
             Translate(QStringLiteral("IP address")));
    QCOMPARE(dialog.windowTitle(), Translate(QStringLiteral("Settings")));
    QCOMPARE(dialog.gbNetAdapter->title(), Translate(QStringLiteral("Network adapter")));
    QCOMPARE(dialog.pcSettings->tabText(1), Translate(QStringLiteral("Advanced")));
    QCOMPARE(dialog.btOK->text(), Translate(QStringLiteral("OK")));
    QVERIFY(dialog.lbMaxThreads->text().startsWith(
        Translate(QStringLiteral("Scan this many devices simultaneously:"))));
    QCOMPARE(dialog.cmbConnType->itemText(2), Translate(QStringLiteral("Secure to dedicated port (TLS)")));
    // Labels that appear only in some cases follow too.
    QCOMPARE(dialog.cbFastSweep->text(), Translate(QStringLiteral("Fast sweep")));
    QCOMPARE(dialog.lbPlainPasswordNotice->text(),
             Translate(QStringLiteral("With a regular connection the password travels unencrypted")));
    QCOMPARE(dialog.lbNoNotificationArea->text(),
             Translate(QStringLiteral(
                 "This desktop has no notification area, so the window is minimised instead.")));
    // A text that wraps to more lines in the new language gets the height it needs.
    QLabel *notice = dialog.lbNoNotificationArea;
    QTRY_VERIFY(notice->isHidden() || notice->height() >= notice->heightForWidth(notice->width()));
    dialog.close();
    delete window;
}

void TestLanguage::openDeviceManagerAndUpdateDialogFollowAChange()
{
    UiText::ChangeLanguage(QStringLiteral("German"));
    TDeviceList cache = twoDevices();
    TfmDevMan devMan(cache, QLatin1Char('-'));
    devMan.show();
    TfmUpdate update(QStringLiteral("1.0.6"));
    update.show();
    const QString product = QStringLiteral("Kestrone");
    const QString version = QStringLiteral(KESTRONE_VERSION);
    // What each text must read in the current language: from its English key, with the
    // run-time parts composed again.
    const auto expectations = [&] {
        const auto formatted = [](const char *key, const QString &arg) {
            return UiText::InLanguageDirection(FormatText(Translate(QString::fromUtf8(key)), {arg}));
        };
        return QList<QPair<QString, QString>>{
            {devMan.windowTitle(), Translate(QStringLiteral("All devices ever seen on the network"))},
            {devMan.btClose->text(), Translate(QStringLiteral("Close"))},
            {devMan.btEdit->text(), Translate(QStringLiteral("Edit"))},
            {devMan.btDelete->text(), Translate(QStringLiteral("Forget"))},
            {devMan.btExport->text(), Translate(QStringLiteral("Export..."))},
            {Mnemonics::Plain(devMan.acMarkAsKnown->text()), Translate(QStringLiteral("Mark as Known"))},
            {devMan.Model->headerData(TDevManModel::ColLastSeen, Qt::Horizontal).toString(),
             Translate(QStringLiteral("Last Seen"))},
            {devMan.Model->index(0, TDevManModel::ColLastSeen).data().toString(),
             FormatText(Translate(QStringLiteral("%d days ago")), {QStringLiteral("5")})},
            {devMan.Model->index(1, TDevManModel::ColLastSeen).data().toString(),
             Translate(QStringLiteral("Today"))},
            {update.windowTitle(), product},
            {update.lbInfo->text(), formatted("New version of %s is found!", product)},
            {update.lbCurVer->text(), formatted("Your version: %s", version)},
            {update.lbNewVer->text(), formatted("New version: %s", QStringLiteral("1.0.6"))},
            {update.btDownloadNow->text(), Translate(QStringLiteral("Download Now"))},
        };
    };
    for (const auto &[shown, expected] : expectations())
        QCOMPARE(shown, expected);
    QCOMPARE(devMan.btClose->text(), QStringLiteral("Schließen"));
    // A caption longer than its design width widens its column.
    QVERIFY(devMan.lvDevs->columnWidth(TDevManModel::ColLastSeen) >=
            devMan.lvDevs->header()->sectionSizeHint(TDevManModel::ColLastSeen));

    UiText::ChangeLanguage(QStringLiteral("French"));
    for (const auto &[shown, expected] : expectations())
        QCOMPARE(shown, expected);
    QCOMPARE(devMan.btClose->text(), QStringLiteral("Fermer"));
    // A fixed-size dialog grows to what the new texts need.
    QVERIFY(update.width() >= update.sizeHint().width());
}

void TestLanguage::captionTranslatedThroughItsKey()
{
    UiText::ChangeLanguage(QStringLiteral("German"));
    TfmSettings dialog(*net, false);
    QCOMPARE(UiText::KeyOf(dialog.cgBehaviour), QStringLiteral("UI behaviour"));
    QCOMPARE(dialog.cgBehaviour->title(), Translate(QStringLiteral("UI Behaviour")));
    QVERIFY(dialog.cgBehaviour->title() != QStringLiteral("UI behaviour"));
}

void TestLanguage::rightToLeftKeepsDataLeftToRight()
{
    writeLanguage(QStringLiteral("Persian"));
    TfmKesMain *window = makeWindow();
    QCOMPARE(QGuiApplication::layoutDirection(), Qt::RightToLeft);
    QCOMPARE(window->layoutDirection(), Qt::RightToLeft);
    TDeviceModel::Row row;
    row.Entry.HWAddr = fakeMac(0, 0, 0x48, 1, 2, 3);
    row.RTT = 0;
    row.IPAddr = ParseIPv4(QStringLiteral("10.9.0.3"));
    row.Name = QStringLiteral("router.ktla.lan");
    row.Info = QStringLiteral("\u0686\u0627\u067E\u06AF\u0631");
    row.Vendor = QStringLiteral("Google, Inc.");
    window->Model->AppendRow(row);

    for (int column = 0; column < TDeviceModel::ColumnCount; ++column) {
        const QStyleOptionViewItem option = cellOption(window->lvMainView, 0, column);
        const bool persianComment = column == TDeviceModel::ColInfo;
        QCOMPARE(option.direction, persianComment ? Qt::RightToLeft : Qt::LeftToRight);
        QCOMPARE(option.displayAlignment & Qt::AlignHorizontal_Mask,
                 persianComment ? Qt::AlignLeft : Qt::AlignRight); // mirrored cell either way
    }
    // A translated sentence that begins with the product name still reads right to left.
    QVERIFY(UiText::InLanguageDirection(QStringLiteral("Kestrone \u0627\u0633\u062A")).isRightToLeft());
    window->pnAlert->SetTitle(AlertTitle(3)); // "Kestrone" first in Persian
    QVERIFY(window->pnAlert->lbTitle->text().isRightToLeft());
    QCOMPARE(window->pnAlert->Title(), AlertTitle(3));
    delete window;
}

void TestLanguage::deviceManagerMirrorsWithDataLeftToRight()
{
    UiText::ChangeLanguage(QStringLiteral("Persian"));
    TDeviceList cache = twoDevices();
    TfmDevMan devMan(cache, QLatin1Char('-'));
    devMan.show();
    QVERIFY(QTest::qWaitForWindowExposed(&devMan));
    QCOMPARE(devMan.layoutDirection(), Qt::RightToLeft);
    // Mirrored: the buttons stand left of the list.
    QVERIFY(devMan.btClose->geometry().right() < devMan.lvDevs->geometry().left());

    struct Cell
    {
        int row;
        int column;
        Qt::LayoutDirection direction;
    };
    const Cell cells[] = {
        {0, TDevManModel::ColMACAddress, Qt::LeftToRight}, {0, TDevManModel::ColVendor, Qt::LeftToRight},
        {0, TDevManModel::ColLastSeen, Qt::RightToLeft},   {0, TDevManModel::ColInfo, Qt::RightToLeft},
        {1, TDevManModel::ColInfo, Qt::LeftToRight}, // a comment typed in Latin letters
    };
    for (const Cell &cell : cells) {
        const QStyleOptionViewItem option = cellOption(devMan.lvDevs, cell.row, cell.column);
        QCOMPARE(option.direction, cell.direction);
        // The cell itself stays mirrored: its text starts at the right either way.
        QCOMPARE(QStyle::visualAlignment(option.direction, option.displayAlignment) &
                     (Qt::AlignLeft | Qt::AlignRight | Qt::AlignHCenter),
                 Qt::AlignRight);
    }
    QCOMPARE(devMan.Model->Text(0, TDevManModel::ColMACAddress), QStringLiteral("00-00-48-01-02-03"));
}

void TestLanguage::rowTextsFollowTheLanguage()
{
    writeLanguage(QStringLiteral("Persian"));
    TfmKesMain *window = makeWindow();
    TDeviceModel::Row answered;
    answered.RTT = 7;
    TDeviceModel::Row silent;
    window->Model->AppendRow(answered);
    window->Model->AppendRow(silent);
    QCOMPARE(window->Model->Text(0, TDeviceModel::ColRTT), QStringLiteral("7 ") + Translate("ms"));

    UiText::ChangeLanguage(QStringLiteral("Japanese"));
    QCOMPARE(QGuiApplication::layoutDirection(), Qt::LeftToRight);
    QCOMPARE(window->Model->Text(0, TDeviceModel::ColRTT), QStringLiteral("7 ") + Translate("ms"));
    QCOMPARE(window->Model->Text(1, TDeviceModel::ColRTT), QStringLiteral("---"));
    delete window;
}

void TestLanguage::scaleForScreenDpi_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("dpi");
    QTest::addColumn<int>("expected");
    QTest::newRow("design dpi") << 75 << 96 << 75;
    QTest::newRow("120 dpi") << 75 << 120 << 94; // 93.75
    QTest::newRow("half up") << 1 << 144 << 2;   // 1.5
    QTest::newRow("negative half away from zero") << -1 << 144 << -2;
    QTest::newRow("144 dpi") << 320 << 144 << 480;
    QTest::newRow("below design") << 75 << 72 << 56; // 56.25
}

void TestLanguage::scaleForScreenDpi()
{
    QFETCH(int, value);
    QFETCH(int, dpi);
    QFETCH(int, expected);
    QCOMPARE(ScaleForScreenDpi(value, dpi), expected);
}

// The logical dpi the run's environment gives on the offscreen platform: the font dpi only
// where Qt's own scaling is off; otherwise Qt turns it into a device pixel ratio.
static int expectedLogicalDpi()
{
    const QByteArray fontDpi = qgetenv("QT_FONT_DPI");
    return qgetenv("QT_ENABLE_HIGHDPI_SCALING") == "0" && !fontDpi.isEmpty() ? fontDpi.toInt() : 96;
}

void TestLanguage::designSizeIsNotScaledTwice()
{
    // Run with QT_FONT_DPI=120 and with QT_SCALE_FACTOR=2 too (see CMakeLists.txt): Qt's device
    // pixel ratio scales logical pixels, so a 75-pixel design button stays 75 logical pixels.
    // At 144 logical dpi with Qt's scaling off the program scales it, once: 112.5 gives 113.
    const bool at144 = expectedLogicalDpi() == 144;
    TfmBaseDialog dialog;
    auto *button = new QPushButton(&dialog);
    button->setFixedWidth(ScaleForScreenDpi(75, dialog.logicalDpiX()));
    dialog.show();
    QCOMPARE(dialog.logicalDpiX(), expectedLogicalDpi());
    QCOMPARE(button->width(), at144 ? 113 : 75);
    QCOMPARE(dialog.size(), at144 ? QSize(480, 360) : QSize(320, 240));
    const QByteArray factor = qgetenv("QT_SCALE_FACTOR");
    if (!factor.isEmpty())
        QCOMPARE(dialog.devicePixelRatioF(), factor.toDouble());
}

void TestLanguage::fixedDesignSizesScaledOnce()
{
    // The fixed pixel sizes that remain are design sizes at 96 dpi; at 144 logical dpi they grow
    // by half, once (twice would make them 2.25 times as large).  Widths fitted to texts are
    // measured in fonts that already have the screen's size and are never scaled again.
    const bool at144 = expectedLogicalDpi() == 144;
    // A stored window size: a first start would narrow the info column to fit the 800-pixel
    // offscreen screen (firstStartShowsEveryColumnWhole).
    QFile settings(SettingsFilePath());
    QVERIFY(settings.open(QIODevice::WriteOnly));
    settings.write("<?xml version=\"1.0\"?>\n<CONFIG>\n  <General Language=\"English\" IfName=\"eth0\"/>\n"
                   "  <Window Width=\"500\" Height=\"400\"/>\n</CONFIG>\n");
    settings.close();
    TfmKesMain *window = makeWindow();
    TDeviceList cache = twoDevices();
    TfmDevMan devMan(cache, QLatin1Char('-'));
    const int devManDesignWidth = devMan.width();
    devMan.show();
    // Shown, the dialog keeps to the screen however large its scaled design size (the offscreen
    // screen is 800 pixels wide).
    const QRect available = devMan.screen()->availableGeometry();
    QVERIFY2(available.contains(devMan.frameGeometry()), qPrintable(QStringLiteral("%1x%2 on a %3x%4 screen")
                                                                        .arg(devMan.width())
                                                                        .arg(devMan.height())
                                                                        .arg(available.width())
                                                                        .arg(available.height())));
    const QHeaderView *header = window->lvMainView->header();
    // The info column starts at its design width: no row and a short header need less.
    QVERIFY(header->sectionSizeHint(TDeviceModel::ColInfo) < 150);
    struct Size
    {
        const char *what;
        int shown;
        int at96;
        int at144;
    };
    const Size sizes[] = {
        {"main list's info column", window->lvMainView->columnWidth(TDeviceModel::ColInfo), 150, 225},
        {"device manager's MAC column", devMan.lvDevs->columnWidth(TDevManModel::ColMACAddress), 150, 225},
        {"device manager's vendor column", devMan.lvDevs->columnWidth(TDevManModel::ColVendor), 140, 210},
        {"device manager's design width", devManDesignWidth, 820, 1230},
        {"alert notice's width", window->pnAlert->width(), TAlertNotice::NoticeWidth, 488},
        {"alert notice's height", window->pnAlert->height(), TAlertNotice::NoticeHeight, 165},
        // The pictures grow with the text.
        {"toolbar's pictures", named<QToolBar>(window, "tbMain")->iconSize().height(), 24, 36},
        {"main list's balls", window->lvMainView->iconSize().height(), 16, 24},
    };
    for (const Size &size : sizes) {
        if (size.shown != (at144 ? size.at144 : size.at96))
            QFAIL(qPrintable(QStringLiteral("%1: %2, expected %3")
                                 .arg(QLatin1String(size.what))
                                 .arg(size.shown)
                                 .arg(at144 ? size.at144 : size.at96)));
    }
    delete window;
}

void TestLanguage::aboutTitlesOnOneEdge()
{
    // The product name and copyright are English in every language; the version line is
    // translated.  In a mirrored window all three end at its right edge, as they start at the
    // left in English, whatever the direction of their own text.
    TfmAbout about;
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    // The first and last columns of the label's picture that differ from its background.
    const auto ink = [](QLabel *label) {
        const QImage image = label->grab().toImage();
        const QRgb background = image.pixel(0, 0);
        int first = image.width();
        int last = -1;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (image.pixel(x, y) != background) {
                    first = qMin(first, x);
                    last = qMax(last, x);
                }
            }
        }
        return std::pair<int, int>(label->x() + first, label->x() + last);
    };
    for (const char *language : {"English", "Persian", "English"}) {
        UiText::ChangeLanguage(QLatin1String(language));
        QCoreApplication::processEvents();
        const bool mirrored = qstrcmp(language, "Persian") == 0;
        QCOMPARE(about.isRightToLeft(), mirrored);
        QList<int> edges;
        for (QLabel *title : {about.lbProdName, about.lbVersion, about.lbCopyright}) {
            const auto [first, last] = ink(title);
            QVERIFY2(last >= first, qPrintable(title->objectName()));
            edges.append(mirrored ? last : first);
        }
        const auto [low, high] = std::minmax_element(edges.begin(), edges.end());
        // Glyphs start a pixel or two inside their advance.
        QVERIFY2(*high - *low <= 3,
                 qPrintable(QStringLiteral("%1: %2 to %3").arg(language).arg(*low).arg(*high)));
    }
}

QTEST_MAIN(TestLanguage)
#include "tst_language.moc"
