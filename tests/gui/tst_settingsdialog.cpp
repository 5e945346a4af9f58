// The settings dialog on the offscreen platform, with fake adapters, message boxes answered in
// advance and the autostart folder inside a temporary XDG_CONFIG_HOME (set by main()).
#include "../alert/PushTestServer.h"
#include "../mail/SmtpTestServer.h"
#include "../scan/FakeProbes.h"
#include "GuiTestSupport.h"
#include "config/Autostart.h"
#include "gui/FileDialog.h"
#include "gui/SettingsDialog.h"
#include "gui/UiText.h"
#include "lang/LangClass.h"
#include "mail/MailSender.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QJsonArray>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTcpServer>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <cerrno>
#include <memory>

using Kind = KesMessageBox::Kind;
using namespace std::chrono_literals;

namespace {

// Points at the temporary configuration folder that main() owns for the whole run. It is set
// before the application object exists, and initTestCase and cleanup dereference it, so it must be
// set before qExec starts the tests.
QTemporaryDir *g_config = nullptr;

// The names of the two fake adapters that initTestCase installs. Tests also reach them by
// position, index 0 for Eth0 and index 1 for Wlan in cmbIfList, so the order used there matters.
const QString Eth0 = QStringLiteral("Intel(R) Ethernet Connection I219-V");
const QString Wlan = QStringLiteral("Wireless LAN adapter");

// Returns the text after "Exec=" on the first such line of the autostart entry. It returns an
// empty string when the file cannot be opened or has no such line, so callers cannot tell a
// missing file from a missing line.
QString autostartExec()
{
    QFile file(AutostartFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The whole file is read and split on line feeds only, and each line is tested for the key at
    // its very start.
    for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("Exec=")))
            return line.mid(5);
    }
    return {};
}

} // namespace

// A Qt Test object in which every private slot is a test. A slot ending in _data feeds rows to the
// slot of the same name without the suffix. init and cleanup run around each row, while
// initTestCase and cleanupTestCase run once for the whole run.
class TestSettingsDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once, before the first test; it fixes the language and the adapter list that every
    // later dialog is built from.
    void initTestCase();
    void cleanupTestCase();
    // Runs before every test function and every data row, so each row starts without an autostart
    // entry and with an empty message recorder.
    void init();
    void cleanup();

    // These tests build the dialog through makeDialog, or run it modally with exec() and
    // answerNextDialog, then work its controls directly.
    void controlsAndTexts();
    void translatedTexts();
    void fillAndApply();
    void adapterSelection();
    void unknownAdapterKeepsItsName();
    void okChecks_data();
    void okChecks();
    void failedCheckStaysOpenAutostartWritten();
    void autostartFailureKeepsDialogOpen();
    void closeBoxChangesNothing();
    void trayAndAutostartInterplay();
    void portRewrite_data();
    void portRewrite();
    void testButtonEnabling_data();
    void testButtonEnabling();
    void testButtonSends_data();
    void testButtonSends();
    void testButtonFailure();
    void testButtonCancelled_data();
    void testButtonCancelled();
    void rescanSliderReachesEveryMinute_data();
    void rescanSliderReachesEveryMinute();
    void missingSoundFileRefused_data();
    void missingSoundFileRefused();
    void withoutTls();
    void passwordInFileLine();
    void plainPasswordWarning_data();
    void plainPasswordWarning();
    // The push tests drive the Push page against a local PushTestServer, either answering with a
    // chosen status or staying silent.
    void pushFillAndApply();
    void pushOkChecks_data();
    void pushOkChecks();
    void pushTestButton_data();
    void pushTestButton();
    void pushTestCancel();
    // The History tests check the page's values, keyboard access, translated texts and fit within
    // an 800x600 screen.
    void historyValues_data();
    void historyValues();
    void historyPageByKeyboard();
    void historyTexts_data();
    void historyTexts();
    void historyPageFitsEveryLanguage();

private:
    // Replaces the held dialog with a new one, fills it from settings and shows it. The returned
    // pointer stays valid only until the dialog is reset or makeDialog is called again.
    // passwordInFile goes straight to the constructor; passwordInFileLine shows that it decides
    // whether lbPasswordInFile exists.
    TfmSettings *makeDialog(const TSettings &settings, bool passwordInFile = false);

    // The fake adapter list given to every dialog. It outlives each test, so a test that adds to
    // it must take the addition off again; adapterSelection does this with a scope guard.
    FakeNetwork net;
    // Held in the fixture, not locally, so that cleanup destroys the dialog even when a failed
    // check returns from the test early.
    std::unique_ptr<TfmSettings> dialog;
    // Records the message boxes the dialog would show, as pairs of kind and text. It is made anew
    // in init, so every row starts with none recorded.
    std::unique_ptr<MessageRecorder> messages;
    // The SMTP test server is started on first use by testButtonSends and kept across its rows. It
    // is only released in cleanupTestCase.
    std::unique_ptr<SmtpTestServer> smtp;
};

// Runs before any dialog exists. The autostart path is checked first so that no later test can
// touch a real autostart folder outside the temporary one.
void TestSettingsDialog::initTestCase()
{
    // Never the user's real autostart folder.
    QCOMPARE(AutostartFilePath(), g_config->path() + QStringLiteral("/autostart/Kestrone.desktop"));
    // English is chosen so the literal English texts compared by most tests match. Tests that
    // switch language restore English through scope guards, even when a check fails.
    AppLanguage().SelectLanguage(QStringLiteral("English"));
    // Index 0 is Eth0 and index 1 is Wlan. fillAndApply and failedCheckStaysOpenAutostartWritten
    // rely on this when they pick index 1 and expect Wlan back.
    net.adapters = {fakeAdapter(Eth0, "192.168.1.10", "255.255.255.0", fakeMac(0x02, 0, 0, 0, 0, 1)),
                    fakeAdapter(Wlan, "10.0.0.7", "255.255.0.0", fakeMac(0x02, 0, 0, 0, 0, 2))};
}

void TestSettingsDialog::cleanupTestCase()
{
    // Destroys the shared SMTP test server while the application object in main() still exists,
    // after its last row has run.
    smtp.reset();
}

void TestSettingsDialog::init()
{
    // Removes any autostart entry so IsAutostartOn starts false. An entry left behind would check
    // cgBehaviourItem1 as soon as a dialog is built, which trayAndAutostartInterplay shows
    // happens.
    QFile::remove(AutostartFilePath());
    // A fresh recorder, so the checks on messages->messages.size() count only the boxes shown by
    // this row.
    messages = std::make_unique<MessageRecorder>();
}

void TestSettingsDialog::cleanup()
{
    // The dialog is destroyed first, before the recorder it may report to.
    dialog.reset();
    messages.reset();
    // Clears the secure-mail availability that withoutTls forces to false, so later dialogs are
    // built without that override.
    SettingsDialogTesting::setSecureMailAvailable(std::nullopt);
    QFile::remove(AutostartFilePath());
    // After autostartFailureKeepsDialogOpen, the autostart path is a plain file; QFile::remove
    // deletes it. When the path is a real folder, removeRecursively deletes it and its entry.
    QFile::remove(g_config->path() + QStringLiteral("/autostart"));
    QDir(g_config->path() + QStringLiteral("/autostart")).removeRecursively();
    // Fails the row if a busy cursor is left overridden, for example by a test send that did not
    // restore it once it finished or was cancelled.
    QVERIFY(!QGuiApplication::overrideCursor());
}

TfmSettings *TestSettingsDialog::makeDialog(const TSettings &settings, bool passwordInFile)
{
    // make_unique builds the new dialog before the assignment destroys the previous one, so for a
    // moment two dialogs exist, both using the same net.
    dialog = std::make_unique<TfmSettings>(net, passwordInFile);
    // Filled before show(), so the first painted state already holds the settings and no test sees
    // the constructor's defaults.
    dialog->FillFrom(settings);
    dialog->show();
    return dialog.get();
}

// Checks the page order, the object names, slider ranges, fixed texts and the sound-file chooser
// of a dialog built from default settings.
void TestSettingsDialog::controlsAndTexts()
{
    TSettings settings;
    settings.IfName = Eth0;
    TfmSettings *d = makeDialog(settings);

    QCOMPARE(d->windowTitle(), QStringLiteral("Settings"));
    // The Basic page is current on opening, whatever page was current when the last dialog closed.
    QCOMPARE(d->pcSettings->currentIndex(), 0);
    QCOMPARE(d->pcSettings->count(), 5);
    QCOMPARE(d->pcSettings->widget(0), d->tsBasic);
    QCOMPARE(d->pcSettings->tabText(0), QStringLiteral("Basic"));
    QCOMPARE(d->pcSettings->tabText(1), QStringLiteral("Advanced"));
    QCOMPARE(d->pcSettings->tabText(2), QStringLiteral("History"));
    QCOMPARE(d->pcSettings->tabText(3), QStringLiteral("E-mail"));
    QCOMPARE(d->pcSettings->tabText(4), QStringLiteral("Push"));
    QCOMPARE(d->pcSettings->widget(2), d->tsHistory);
    QCOMPARE(d->pcSettings->widget(4), d->tsPush);
    // Every listed control must be found by its object name; on failure the name is printed
    // through QVERIFY2.
    for (const char *name :
         {"pcSettings",    "tsBasic",        "asAdvanced",       "tsEmail",          "gbNetAdapter",
          "cmbIfList",     "gbScanSettings", "lbMaxThreads",     "tbMaxThreads",     "lbRescanFreq",
          "tbRescanFreq",  "cgBehaviour",    "cgBehaviourItem0", "cgBehaviourItem1", "cgBehaviourItem2",
          "gbCustomRange", "edCustomRange",  "gbPlaySound",      "fePlaySound",      "cgScanningOptions",
          "gbEmail",       "cbEnableEmail",  "leMailServer",     "leRecipients",     "leUserName",
          "lePassword",    "lbConnection",   "cmbConnType",      "btnTest",          "btOK"})
        QVERIFY2(d->findChild<QWidget *>(QLatin1String(name)), name);
    // The History page's controls, looked up the same way, so a renamed or missing widget fails
    // the row by its name.
    for (const char *name :
         {"tsHistory", "gbHistoryAlerts", "cmbUnknownAlert", "cmbPrivateUnknown", "seGoneAfter",
          "gbHistoryKeep", "seKeepDays", "seForgetUnknownDays", "seForgetPrivateDays"})
        QVERIFY2(d->findChild<QWidget *>(QLatin1String(name)), name);

    // Sliders: ranges, ticks, steps, and labels that follow them.
    QCOMPARE(d->tbMaxThreads->minimum(), 1);
    // The thread slider covers 1 to 32, which is why fillAndApply's value of 100 shows as 32.
    QCOMPARE(d->tbMaxThreads->maximum(), 32);
    // The rescan slider starts at 0, where its label reads "never" (see
    // rescanSliderReachesEveryMinute), and ends at 60.
    QCOMPARE(d->tbRescanFreq->minimum(), 0);
    QCOMPARE(d->tbRescanFreq->maximum(), 60);
    QCOMPARE(d->tbRescanFreq->tickInterval(), 5);
    QVERIFY(d->tbRescanFreq->tickPosition() != QSlider::NoTicks);
    QCOMPARE(d->tbRescanFreq->singleStep(), 1);
    QCOMPARE(d->tbRescanFreq->pageStep(), 10);
    // A default TSettings gives 16 threads and 30 minutes; both labels end with the number the
    // slider holds.
    QCOMPARE(d->lbMaxThreads->text(), QStringLiteral("Scan this many devices simultaneously: 16"));
    QCOMPARE(d->lbRescanFreq->text(), QStringLiteral("Rescan the network every (minutes): 30"));
    d->tbRescanFreq->setFocus();
    // Right adds the single step of 1, so 30 becomes 31.
    QTest::keyClick(d->tbRescanFreq, Qt::Key_Right);
    QCOMPARE(d->tbRescanFreq->value(), 31);
    // Page Down takes off the page step of 10, so 31 becomes 21, and the label follows.
    QTest::keyClick(d->tbRescanFreq, Qt::Key_PageDown);
    QCOMPARE(d->tbRescanFreq->value(), 21);
    QCOMPARE(d->lbRescanFreq->text(), QStringLiteral("Rescan the network every (minutes): 21"));
    // A value set from code also updates the label, so the label tracks the slider's value and not
    // only key presses.
    d->tbMaxThreads->setValue(3);
    QCOMPARE(d->lbMaxThreads->text(), QStringLiteral("Scan this many devices simultaneously: 3"));

    // Group and item texts.
    QCOMPARE(d->cgBehaviour->title(), QStringLiteral("UI Behaviour")); // the language file's key
    // The item texts are the English translations of their language keys; the group title above
    // them is shown as its key.
    QCOMPARE(d->cgBehaviourItem0->text(), QStringLiteral("When minimised show in the notification area"));
    QCOMPARE(d->cgBehaviourItem1->text(), QStringLiteral("Start automatically with the operating system"));
    QCOMPARE(d->cgBehaviourItem2->text(), QStringLiteral("Automatically check for new versions"));
    QCOMPARE(d->cgScanningOptionsItem0->text(),
             QStringLiteral("Get web-page title from HTTP enabled devices"));
    // The three connection types, in the order that MailConnection values 0, 1 and 2 select.
    QCOMPARE(d->cmbConnType->count(), 3);
    QCOMPARE(d->cmbConnType->itemText(0), QStringLiteral("Regular"));
    QCOMPARE(d->cmbConnType->itemText(1), QStringLiteral("Secure to regular port (STARTTLS)"));
    QCOMPARE(d->cmbConnType->itemText(2), QStringLiteral("Secure to dedicated port (TLS)"));
    QCOMPARE(d->btnTest->text(), QStringLiteral("Test"));
    QCOMPARE(d->lePassword->echoMode(), QLineEdit::Password);

    // The sound file chooser: the filter, a choice taken, a cancel keeping the name.
    QCOMPARE(d->PlaySoundFilter, QStringLiteral("Audio files (*.wav *.mp3 *.ogg)"));
    // The hook replaces the real file dialog. The lambda takes its locals by reference, so
    // changing answer between clicks changes what the next "dialog" returns.
    QString askedFilter;
    QString answer = QStringLiteral("/usr/share/sounds/alert.ogg");
    bool saveDialog = true;
    TFileDialog::SetTestAnswer([&](bool save, const QString &filter) {
        saveDialog = save;
        askedFilter = filter;
        return answer;
    });
    // Clears the hook when the test ends, before the captured locals go out of scope, so no later
    // test reaches a dangling lambda.
    const auto restore = qScopeGuard([] { TFileDialog::SetTestAnswer(nullptr); });
    // The chooser is opened for reading (save is false) with the page's filter, and the path it
    // returns replaces the field text.
    d->fePlaySoundButton->click();
    QCOMPARE(askedFilter, d->PlaySoundFilter);
    QVERIFY(!saveDialog);
    QCOMPARE(d->fePlaySound->text(), answer);
    // An empty answer stands for a cancelled chooser; the second click must leave the path chosen
    // before untouched.
    answer.clear();
    d->fePlaySoundButton->click();
    QCOMPARE(d->fePlaySound->text(), QStringLiteral("/usr/share/sounds/alert.ogg"));
}

// The same dialog under Russian: window and group texts translated, adapter names left as the
// system gives them.
void TestSettingsDialog::translatedTexts()
{
    // The language is switched before the dialog is built, because the dialog takes its texts
    // while being made.
    AppLanguage().SelectLanguage(QStringLiteral("Russian"));
    const auto restore = qScopeGuard([] { AppLanguage().SelectLanguage(QStringLiteral("English")); });
    TSettings settings;
    settings.IfName = Eth0;
    TfmSettings *d = makeDialog(settings);

    QCOMPARE(d->windowTitle(), QStringLiteral("Настройки"));
    QCOMPARE(d->cgBehaviour->title(), QStringLiteral("Поведение интерфейса"));
    // Formatted first, then translated as a whole.
    QCOMPARE(d->cgBehaviourItem0->text(),
             QStringLiteral("При сворачивании показывать в области уведомлений"));
    // Only the start of the filter is compared; the file patterns inside the parentheses are not
    // checked.
    QVERIFY(d->PlaySoundFilter.startsWith(QStringLiteral("Аудиофайлы (")));
    // Device texts stay as they are.
    QVERIFY(d->cmbIfList->itemText(0).startsWith(AdapterDisplayName(Eth0)));
}

// Every control on the Basic, Advanced and E-mail pages is filled from settings, changed, then
// copied back by ApplyTo.
void TestSettingsDialog::fillAndApply()
{
    TSettings settings;
    settings.IfName = Eth0;
    settings.RescanFreq = 75; // beyond the slider: clamped
    // 100 is above the slider's maximum of 32 and shows as 32.
    settings.MaxThreads = 100;
    settings.MinToTray = true;
    settings.AutoUpdateEnabled = false;
    // The list is stored as "a-b,c" and shown with spaces around the dash and after the comma.
    settings.CustomRanges.FromText(QStringLiteral("10.0.0.1-10.0.0.5,192.168.1.7"));
    settings.GetPageTitle = true;
    settings.FastSweep = true;
    settings.ArpRate = 500;
    settings.SoundAlert = QStringLiteral("/home/ann/beep.wav");
    settings.EnableMail = true;
    settings.MailServer = QStringLiteral("mail.example.test:587");
    settings.Recipients = QStringLiteral("ann@example.test");
    settings.MailUserName = QStringLiteral("ann");
    settings.MailPassword = QStringLiteral("s3cret");
    // Index 1, STARTTLS, which the connection list must show selected.
    settings.MailConnection = 1;
    settings.NetBiosNames = false;
    TfmSettings *d = makeDialog(settings);

    QCOMPARE(d->CurrentIfName, Eth0);
    QCOMPARE(d->tbRescanFreq->value(), 60);
    QCOMPARE(d->tbMaxThreads->value(), 32);
    QVERIFY(d->cgBehaviourItem0->isChecked());
    QVERIFY(!d->cgBehaviourItem1->isChecked());
    QVERIFY(!d->cgBehaviourItem2->isChecked());
    QCOMPARE(d->edCustomRange->text(), QStringLiteral("10.0.0.1 - 10.0.0.5, 192.168.1.7"));
    QVERIFY(d->cgScanningOptionsItem0->isChecked());
    QVERIFY(d->cbFastSweep->isChecked());
    QCOMPARE(d->seArpRate->value(), 500);
    // mDNS and UPnP were never set here, so they show the TSettings defaults; NetBIOS was set to
    // false.
    QVERIFY(d->cbMdnsNames->isChecked());
    QVERIFY(!d->cbNetBiosNames->isChecked());
    QVERIFY(d->cbUpnpNames->isChecked());
    QCOMPARE(d->fePlaySound->text(), settings.SoundAlert);
    QVERIFY(d->cbEnableEmail->isChecked());
    QCOMPARE(d->leMailServer->text(), settings.MailServer); // filling rewrites no port
    QCOMPARE(d->leRecipients->text(), settings.Recipients);
    QCOMPARE(d->leUserName->text(), settings.MailUserName);
    QCOMPARE(d->lePassword->text(), settings.MailPassword);
    QCOMPARE(d->cmbConnType->currentIndex(), 1);
    QCOMPARE(d->cmbIfList->currentIndex(), 0);

    // Change everything, then copy back.
    d->cmbIfList->setCurrentIndex(1);
    d->tbRescanFreq->setValue(0);
    d->tbMaxThreads->setValue(1);
    d->cgBehaviourItem0->click();
    d->cgBehaviourItem2->click();
    d->edCustomRange->setText(QStringLiteral(" 10.0.0.9 - 10.0.0.1 "));
    d->cgScanningOptionsItem0->click();
    d->cbFastSweep->click();
    d->seArpRate->setValue(3000);
    d->cbMdnsNames->click();
    d->cbNetBiosNames->click();
    d->fePlaySound->clear();
    d->cbEnableEmail->click();
    d->leUserName->setText(QStringLiteral("bob"));
    // Choosing TLS rewrites the server's port from 587 to 465, the value checked below.
    d->cmbConnType->setCurrentIndex(2);
    QCOMPARE(d->cmbAlertDisplay->currentIndex(), int(TSettings::AlertAsNotification)); // the default
    d->cmbAlertDisplay->setCurrentIndex(TSettings::AlertAsBoth);
    // The output starts as a copy, so any field the dialog does not write keeps the original value
    // instead of a default.
    TSettings out = settings;
    d->ApplyTo(out);
    QCOMPARE(out.IfName, Wlan);
    QCOMPARE(out.RescanFreq, 0);
    QCOMPARE(out.MaxThreads, 1);
    // Both toggles are read back inverted: the tray item was on and is now off, and auto-update
    // was off and is now on.
    QVERIFY(!out.MinToTray);
    QVERIFY(out.AutoUpdateEnabled);
    QCOMPARE(out.CustomRanges.ToText(), QStringLiteral("10.0.0.1-10.0.0.9"));
    QVERIFY(!out.GetPageTitle);
    QVERIFY(!out.FastSweep);
    QCOMPARE(out.ArpRate, 3000);
    QVERIFY(!out.MdnsNames);
    QVERIFY(out.NetBiosNames);
    QVERIFY(out.UpnpNames);
    QCOMPARE(out.SoundAlert, QString());
    QVERIFY(!out.EnableMail);
    QCOMPARE(out.MailServer, QStringLiteral("mail.example.test:465"));
    QCOMPARE(out.MailUserName, QStringLiteral("bob"));
    // The password field was not touched, so the filled password comes back unchanged.
    QCOMPARE(out.MailPassword, settings.MailPassword);
    QCOMPARE(out.MailConnection, 2);
    QCOMPARE(out.AlertDisplay, int(TSettings::AlertAsBoth));

    // An empty range text empties the list.
    d->edCustomRange->clear();
    // Applied again with the range text empty: the list is cleared instead of keeping the earlier
    // range.
    d->ApplyTo(out);
    QVERIFY(out.CustomRanges.IsEmpty());

    // A connection type outside 0..2 leaves the list without a selection; copying back then
    // keeps the stored value.
    settings.MailConnection = 7;
    // A way of showing alerts outside the three shows (and is taken) as the default.
    settings.AlertDisplay = 5;
    // The same dialog is filled again with out-of-range values; the controls are not changed in
    // between.
    d->FillFrom(settings);
    QCOMPARE(d->cmbConnType->currentIndex(), -1);
    QCOMPARE(d->cmbAlertDisplay->currentIndex(), int(TSettings::AlertAsNotification));
    out = settings;
    d->ApplyTo(out);
    QCOMPARE(out.MailConnection, 7);
    QCOMPARE(out.AlertDisplay, int(TSettings::AlertAsNotification));
}

// Adds a third adapter whose name differs only in letter case, so the stored name matches two
// entries.
void TestSettingsDialog::adapterSelection()
{
    // The last adapter with the name wins, letter case ignored; the item shows the display
    // name with address and mask, and the adapter's own spelling is copied back.
    net.adapters.append(fakeAdapter(QStringLiteral("WIRELESS LAN ADAPTER"), "10.0.0.8", "255.255.255.0",
                                    fakeMac(0x02, 0, 0, 0, 0, 3)));
    // Takes the added adapter off net again, so later tests see only the two from initTestCase.
    const auto restore = qScopeGuard([this] { net.adapters.removeLast(); });
    TSettings settings;
    settings.IfName = QStringLiteral("wireless lan adapter");
    TfmSettings *d = makeDialog(settings);

    // IfList holds all three adapters, duplicate name included; none is dropped for matching
    // another.
    QCOMPARE(d->IfList.size(), 3);
    QCOMPARE(d->cmbIfList->count(), 3);
    // Each item shows the display name, then " (address/mask)".
    QCOMPARE(d->cmbIfList->itemText(0),
             AdapterDisplayName(Eth0) + QStringLiteral(" (192.168.1.10/255.255.255.0)"));
    QCOMPARE(d->cmbIfList->itemText(1), QStringLiteral("Wireless LAN adapter (10.0.0.7/255.255.0.0)"));
    // Index 2 is chosen and not index 1: both match without regard to case, and the later one
    // wins.
    QCOMPARE(d->cmbIfList->currentIndex(), 2);
    TSettings out = settings;
    d->ApplyTo(out);
    QCOMPARE(out.IfName, QStringLiteral("WIRELESS LAN ADAPTER"));
}

// A stored adapter name that no current adapter has: OK still passes, and the name is kept instead
// of being replaced.
void TestSettingsDialog::unknownAdapterKeepsItsName()
{
    TSettings settings;
    settings.IfName = QStringLiteral("USB adapter unplugged");
    TfmSettings *d = makeDialog(settings);
    // Nothing is selected, yet OK raises no message. Compared with the "no adapter" row of
    // okChecks, the adapter check depends on the stored name being non-empty, not on the list's
    // selection.
    QCOMPARE(d->cmbIfList->currentIndex(), -1);
    d->btOK->click();
    QVERIFY(messages->messages.isEmpty());
    QCOMPARE(d->result(), int(QDialog::Accepted));
    TSettings out = settings;
    d->ApplyTo(out);
    QCOMPARE(out.IfName, settings.IfName);
}

// Each row gives the adapter name, the e-mail switch, server, recipients and range text, and the
// one message expected, or none.
void TestSettingsDialog::okChecks_data()
{
    QTest::addColumn<QString>("ifName");
    QTest::addColumn<bool>("enableMail");
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("recipients");
    QTest::addColumn<QString>("ranges");
    QTest::addColumn<QString>("message"); // empty: the dialog closes with OK

    const QString adapterMessage = QStringLiteral("You must choose a network adapter");
    const QString mailMessage = QStringLiteral("Please specify your SMTP server and a recipient");
    const QString server = QStringLiteral("mail.example.test");
    const QString to = QStringLiteral("ann@example.test");

    // An empty adapter name brings the adapter message, with nothing else wrong.
    QTest::newRow("no adapter") << "" << false << ""
                                << ""
                                << "" << adapterMessage;
    // The mail and range inputs are also wrong here, yet only the adapter message appears: the
    // adapter is checked first, and a failed check stops the others.
    QTest::newRow("no adapter comes first") << "" << true << server << ""
                                            << "10.0.0.0-10.0.255.255" << adapterMessage;
    QTest::newRow("mail on, no recipient") << Eth0 << true << server << ""
                                           << "" << mailMessage;
    QTest::newRow("mail on, no server") << Eth0 << true << "" << to << "" << mailMessage;
    // The range is broken too, but the mail message is the one shown, so mail is checked before
    // ranges.
    QTest::newRow("mail check before ranges") << Eth0 << true << server << ""
                                              << "10.0.0" << mailMessage;
    QTest::newRow("mail off, both empty") << Eth0 << false << ""
                                          << ""
                                          << ""
                                          << "";
    QTest::newRow("mail on, both given") << Eth0 << true << server << to << ""
                                         << "";
    QTest::newRow("65535 addresses") << Eth0 << false << ""
                                     << ""
                                     << "10.0.0.1 - 10.0.255.255"
                                     << "";
    // Starting one address lower gives 65536 addresses, which is refused. The message shows the
    // range without spaces.
    QTest::newRow("65536 addresses") << Eth0 << false << ""
                                     << ""
                                     << "10.0.0.0 - 10.0.255.255"
                                     << "Too large IP address range entered: 10.0.0.0-10.0.255.255";
    QTest::newRow("first too large range named")
        << Eth0 << false << ""
        << ""
        << "192.168.1.7, 10.0.255.255 - 10.0.0.0, 172.16.0.0-172.17.0.0"
        << "Too large IP address range entered: 10.0.0.0-10.0.255.255";
    // The items are split on commas without trimming, so the message quotes " 10.0.0" with its
    // leading blank.
    QTest::newRow("bad range") << Eth0 << false << ""
                               << ""
                               << "10.0.0.1, 10.0.0"
                               << " 10.0.0 is not a valid range"; // the item as typed, blank included
    // The empty item after the trailing comma is reported as an empty text, leaving the message to
    // start with a blank.
    QTest::newRow("trailing comma") << Eth0 << false << ""
                                    << ""
                                    << "10.0.0.1,"
                                    << " is not a valid range";
}

// Builds the dialog from the row's values, sets the range text, presses OK, then checks either
// that it closed or that it raised exactly one message.
void TestSettingsDialog::okChecks()
{
    QFETCH(QString, ifName);
    QFETCH(bool, enableMail);
    QFETCH(QString, server);
    QFETCH(QString, recipients);
    QFETCH(QString, ranges);
    QFETCH(QString, message);

    TSettings settings;
    settings.IfName = ifName;
    settings.EnableMail = enableMail;
    settings.MailServer = server;
    settings.Recipients = recipients;
    TfmSettings *d = makeDialog(settings);
    // A row without an adapter name must leave the list with no selection; the message then comes
    // from the empty name.
    if (ifName.isEmpty())
        QCOMPARE(d->cmbIfList->currentIndex(), -1);
    // Set after filling, so the typed text, not a stored list, is what OK checks.
    d->edCustomRange->setText(ranges);

    d->btOK->click();
    // No message expected: nothing was recorded, the result is Accepted and the dialog is hidden.
    if (message.isEmpty()) {
        QCOMPARE(messages->texts(), QStringList());
        QCOMPARE(d->result(), int(QDialog::Accepted));
        QVERIFY(!d->isVisible());
    } else {
        // A failed check shows one Information box. The dialog stays visible, and its result keeps
        // the Rejected value it has before done() is ever called.
        QCOMPARE(messages->messages.size(), 1);
        QCOMPARE(messages->messages[0].first, Kind::Information);
        QCOMPARE(messages->messages[0].second, message);
        QVERIFY(d->isVisible());
        QCOMPARE(d->result(), int(QDialog::Rejected));
        // Everything stays as entered.
        QCOMPARE(d->edCustomRange->text(), ranges);
        QCOMPARE(d->leMailServer->text(), server);
    }
}

// The dialog is run modally with exec(). answerNextDialog works it from inside that loop, where a
// failed OK must leave the loop running.
void TestSettingsDialog::failedCheckStaysOpenAutostartWritten()
{
    // Not shown here: exec() shows it. With no adapter name set, the first OK must fail.
    dialog = std::make_unique<TfmSettings>(net, false);
    TSettings settings; // no adapter chosen
    dialog->FillFrom(settings);
    int rounds = 0;
    // The callback gets the dialog being executed and goes through two rounds of OK within the one
    // exec() call.
    answerNextDialog([&](QDialog *shown) {
        // Whatever fails below, the dialog ends so that exec() returns.
        const auto closeAnyway = qScopeGuard([shown] {
            if (shown->isVisible())
                shown->reject();
        });
        auto *d = qobject_cast<TfmSettings *>(shown);
        QVERIFY(d);
        // Checking autostart and pressing OK: the adapter check fails, but the entry is written
        // before that check.
        d->cgBehaviourItem1->click();
        d->btOK->click();
        ++rounds;
        // The check failed, the dialog is still open, and autostart was written regardless.
        QCOMPARE(messages->texts(), QStringList{QStringLiteral("You must choose a network adapter")});
        QVERIFY(d->isVisible());
        QVERIFY(IsAutostartOn());
        // The Exec line names this test binary's file; the path is printed on failure.
        QVERIFY2(autostartExec().contains(QFileInfo(QCoreApplication::applicationFilePath()).fileName()),
                 qPrintable(autostartExec()));
        // The Exec line ends with the quoted program path followed by " /hide".
        QVERIFY(autostartExec().endsWith(QStringLiteral("\" /hide")));
        // The tray item was checked together with autostart.
        QVERIFY(d->cgBehaviourItem0->isChecked());

        // Fixed and switched off again: closes with OK and removes the entry.
        d->cmbIfList->setCurrentIndex(1);
        // Unchecking autostart, then pressing OK, removes the entry written in the first round.
        d->cgBehaviourItem1->click();
        d->btOK->click();
        ++rounds;
    });
    // exec() returns only after the second OK accepts the dialog; rounds being 2 proves both
    // presses ran.
    QCOMPARE(dialog->exec(), int(QDialog::Accepted));
    QCOMPARE(rounds, 2);
    // Only the first round's message is recorded; the second OK added none.
    QCOMPARE(messages->texts().size(), 1);
    QVERIFY(!IsAutostartOn());
    TSettings out;
    dialog->ApplyTo(out);
    QCOMPARE(out.IfName, Wlan);
    QVERIFY(out.MinToTray); // checked while autostart was on, and left so
}

// The autostart entry cannot be written, so OK shows an error and leaves the dialog open.
void TestSettingsDialog::autostartFailureKeepsDialogOpen()
{
    // The autostart folder is a file, so the entry cannot be written (also as root).
    {
        // An empty file is created where the autostart folder belongs. Leaving the block closes
        // it, and cleanup removes it later.
        QFile blocker(g_config->path() + QStringLiteral("/autostart"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }
    TSettings settings;
    settings.IfName = Eth0;
    TfmSettings *d = makeDialog(settings);
    d->cgBehaviourItem1->click();
    d->btOK->click();
    QCOMPARE(messages->messages.size(), 1);
    // An Error box, not an Information one, whose text includes the system's message for ENOTDIR.
    QCOMPARE(messages->messages[0].first, Kind::Error);
    QVERIFY2(messages->messages[0].second.contains(qt_error_string(ENOTDIR)),
             qPrintable(messages->texts()[0]));
    QVERIFY(d->isVisible());

    // Switched off (there is nothing to remove), OK goes through.
    d->cgBehaviourItem1->click();
    d->btOK->click();
    QCOMPARE(messages->messages.size(), 1);
    QCOMPARE(d->result(), int(QDialog::Accepted));
}

// Closing with the window's close box: nothing changed in the dialog reaches the autostart folder,
// and no message is shown.
void TestSettingsDialog::closeBoxChangesNothing()
{
    dialog = std::make_unique<TfmSettings>(net, false);
    TSettings settings;
    settings.IfName = Eth0;
    dialog->FillFrom(settings);
    answerNextDialog([](QDialog *d) {
        const auto closeAnyway = qScopeGuard([d] {
            if (d->isVisible())
                d->reject();
        });
        // static_cast is used because the only dialog executed here is the settings dialog.
        auto *s = static_cast<TfmSettings *>(d);
        s->cgBehaviourItem1->click();
        s->tbMaxThreads->setValue(2);
        // close() ends exec() with Rejected, so the checked autostart item is never written.
        s->close();
    });
    QCOMPARE(dialog->exec(), int(QDialog::Rejected));
    QVERIFY(!IsAutostartOn());
    QVERIFY(messages->messages.isEmpty());
}

// Checks how the tray item is enabled and checked as autostart changes, and when the dialog is
// opened with an entry already present.
void TestSettingsDialog::trayAndAutostartInterplay()
{
    TSettings settings;
    settings.IfName = Eth0;
    TfmSettings *d = makeDialog(settings);
    QCheckBox *tray = d->cgBehaviourItem0;
    QCheckBox *autostart = d->cgBehaviourItem1;

    // Autostart off: the user checks the tray item and it stays checked.
    QVERIFY(!autostart->isChecked());
    QVERIFY(tray->isEnabled());
    tray->click();
    QVERIFY(tray->isChecked());
    tray->click();
    QVERIFY(!tray->isChecked());

    // Autostart on: tray checked and greyed.
    autostart->click();
    QVERIFY(tray->isChecked());
    QVERIFY(!tray->isEnabled());
    tray->click();
    QVERIFY(tray->isChecked());

    // Autostart off again: tray stays checked and the user may clear it.
    autostart->click();
    QVERIFY(tray->isChecked());
    QVERIFY(tray->isEnabled());
    tray->click();
    QVERIFY(!tray->isChecked());

    // An existing entry checks autostart when the dialog is made; the tray item follows even
    // though the settings say otherwise.
    SetAutostart(true);
    // The old dialog is destroyed before the new one reads the entry.
    dialog.reset();
    d = makeDialog(settings);
    QVERIFY(d->cgBehaviourItem1->isChecked());
    QVERIFY(d->cgBehaviourItem0->isChecked());
    QVERIFY(!d->cgBehaviourItem0->isEnabled());
    // OK with autostart still checked keeps the entry, and ApplyTo reports the tray setting as on.
    d->btOK->click();
    QCOMPARE(d->result(), int(QDialog::Accepted));
    QVERIFY(IsAutostartOn());
    TSettings out;
    d->ApplyTo(out);
    QVERIFY(out.MinToTray);
}

// Each row gives a server text, a connection index and the text expected after choosing it.
// Regular and STARTTLS set port 25, TLS sets 465.
void TestSettingsDialog::portRewrite_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<int>("choice");
    QTest::addColumn<QString>("expected");

    QTest::newRow("TLS replaces a port") << "mail.example.test:587" << 2 << "mail.example.test:465";
    QTest::newRow("regular replaces a port") << "mail.example.test:465" << 0 << "mail.example.test:25";
    QTest::newRow("STARTTLS replaces a port") << "mail.example.test:465" << 1 << "mail.example.test:25";
    QTest::newRow("port appended") << "mail.example.test" << 2 << "mail.example.test:465";
    // Everything after the first colon is replaced, so ":25:x" becomes ":465".
    QTest::newRow("after the first colon") << "mail.example.test:25:x" << 2 << "mail.example.test:465";
    QTest::newRow("trailing colon") << "mail.example.test:" << 1 << "mail.example.test:25";
    // An empty server still gets the port, leaving just ":25".
    QTest::newRow("empty, regular") << "" << 0 << ":25";
    QTest::newRow("empty, TLS") << "" << 2 << ":465";
}

// Choosing a connection type rewrites the port in the server field, while filling the dialog does
// not.
void TestSettingsDialog::portRewrite()
{
    QFETCH(QString, server);
    QFETCH(int, choice);
    QFETCH(QString, expected);

    TSettings settings;
    settings.IfName = Eth0;
    settings.EnableMail = true;
    settings.MailServer = server;
    // The filled connection is always another one than the row's choice, for example choice 2
    // fills 0, so setCurrentIndex below is a real change of selection.
    settings.MailConnection = (choice + 1) % 3;
    TfmSettings *d = makeDialog(settings);
    // Filling alone leaves the server text as given.
    QCOMPARE(d->leMailServer->text(), server);
    d->cmbConnType->setCurrentIndex(choice);
    QCOMPARE(d->leMailServer->text(), expected);
}

// The button needs e-mail switched on, a non-empty server, and an "@" somewhere in the recipients.
void TestSettingsDialog::testButtonEnabling_data()
{
    QTest::addColumn<bool>("enableMail");
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("recipients");
    QTest::addColumn<bool>("enabled");

    QTest::newRow("ready") << true << "mail.example.test"
                           << "ann@example.test" << true;
    QTest::newRow("no @ in recipients") << true << "mail.example.test"
                                        << "ann.example.test" << false;
    QTest::newRow("no server") << true << ""
                               << "ann@example.test" << false;
    QTest::newRow("e-mail off") << false << "mail.example.test"
                                << "ann@example.test" << false;
}

void TestSettingsDialog::testButtonEnabling()
{
    QFETCH(bool, enableMail);
    QFETCH(QString, server);
    QFETCH(QString, recipients);
    QFETCH(bool, enabled);

    TSettings settings;
    settings.IfName = Eth0;
    settings.EnableMail = enableMail;
    settings.MailServer = server;
    settings.Recipients = recipients;
    TfmSettings *d = makeDialog(settings);
    // Both the action and the button show the same state.
    QCOMPARE(d->acTestEmail->isEnabled(), enabled);
    QCOMPARE(d->btnTest->isEnabled(), enabled);
    if (!enabled) {
        d->btnTest->click(); // nothing happens (and nothing is sent: these servers are not loopback)
        QVERIFY(messages->messages.isEmpty());
    }

    // It follows the inputs as they change.
    d->cbEnableEmail->setChecked(true);
    d->leMailServer->setText(QStringLiteral("mail.example.test"));
    // "ann" has no "@", so the button stays off; "ann@" is enough to turn it on.
    d->leRecipients->setText(QStringLiteral("ann"));
    QVERIFY(!d->btnTest->isEnabled());
    d->leRecipients->setText(QStringLiteral("ann@"));
    QVERIFY(d->btnTest->isEnabled());
    d->cbEnableEmail->setChecked(false);
    QVERIFY(!d->btnTest->isEnabled());

    // Without "@" the Test button stays off even though OK passes.
    d->cbEnableEmail->setChecked(true);
    // OK only asks for some recipient text, so "postmaster" passes OK while the Test button stays
    // off.
    d->leRecipients->setText(QStringLiteral("postmaster"));
    QVERIFY(!d->btnTest->isEnabled());
    // Clears anything recorded earlier in this row, so only OK's result is checked.
    messages->messages.clear();
    d->btOK->click();
    QCOMPARE(messages->texts(), QStringList());
    QCOMPARE(d->result(), int(QDialog::Accepted));
}

// 7 is outside 0..2, so nothing is selected in the list, and the message must still be sent
// without TLS.
void TestSettingsDialog::testButtonSends_data()
{
    QTest::addColumn<int>("connection");
    QTest::newRow("regular") << 0;
    QTest::newRow("no selection counts as regular") << 7;
}

// Sends a real test message through the local SMTP server and checks what reached it.
void TestSettingsDialog::testButtonSends()
{
    QFETCH(int, connection);
    // The server is started once and kept for later rows. On failure it is released so that a
    // later row can try again.
    if (!smtp) {
        smtp = std::make_unique<SmtpTestServer>();
        QString error;
        if (!smtp->start(SmtpTestServer::Options(), &error)) {
            smtp.reset();
            QFAIL(qPrintable(error));
        }
    }
    // Drops the events of earlier rows, so the single message counted below is this row's.
    smtp->clearEvents();

    TSettings settings;
    settings.IfName = Eth0;
    settings.EnableMail = true;
    settings.MailServer = smtp->serverText();
    settings.Recipients = QStringLiteral("saved@example.test");
    settings.MailConnection = connection;
    TfmSettings *d = makeDialog(settings);
    // The controls' values count, not the ones filled in.
    d->leRecipients->setText(QStringLiteral("Watch <watch@example.test>"));
    QVERIFY(d->btnTest->isEnabled());

    d->btnTest->click();
    // Sent on a thread: the progress box stands until the answer comes.
    QTRY_COMPARE_WITH_TIMEOUT(messages->messages.size(), 1, 30000);
    QCOMPARE(messages->messages[0].first, Kind::Information);
    QCOMPARE(messages->messages[0].second, QStringLiteral("E-mail sent successfully"));
    QTRY_VERIFY(!d->findChild<QProgressDialog *>());
    QVERIFY(!QGuiApplication::overrideCursor());

    const QList<QJsonObject> sent = smtp->eventsOf(QStringLiteral("message"));
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent[0].value(QStringLiteral("rcpt_tos")).toArray().toVariantList(),
             QVariantList{QStringLiteral("watch@example.test")});
    // The regular connection, and the row without a selection, send without TLS.
    QVERIFY(!sent[0].value(QStringLiteral("tls")).toBool());
    // The server event carries the message as Base64, decoded here to raw bytes.
    const QByteArray data =
        QByteArray::fromBase64(sent[0].value(QStringLiteral("data")).toString().toLatin1());
    // The subject must be a UTF-8, Base64 encoded word holding the application name.
    QVERIFY2(data.contains("\r\nSubject: =?utf-8?B?" + QByteArray("Kestrone").toBase64() + "?=\r\n"),
             data.constData());
    // The body follows the blank line that ends the headers and is itself Base64 encoded.
    QVERIFY2(data.contains("\r\n\r\n" + QByteArray("Test message from Kestrone\r\n").toBase64()),
             data.constData());
    QVERIFY(d->isVisible()); // the test leaves the dialog open
}

// A failed send produces an Error box with a heading line and, on a second line, the reason.
void TestSettingsDialog::testButtonFailure()
{
    // A loopback port with nobody listening.
    quint16 port = 0;
    {
        // Listening on any free local port and closing again at the end of the block leaves a port
        // where no one is listening.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        port = probe.serverPort();
    }
    // Caps each step at 5 seconds so a failure comes quickly. The guard restores the mail sender's
    // defaults for later tests.
    MailSenderTesting::setStepTimeout(5s);
    const auto restore = qScopeGuard([] { MailSenderTesting::reset(); });
    TSettings settings;
    settings.IfName = Eth0;
    settings.EnableMail = true;
    settings.MailServer = QStringLiteral("127.0.0.1:%1").arg(port);
    settings.Recipients = QStringLiteral("ann@example.test");
    TfmSettings *d = makeDialog(settings);
    d->btnTest->click();
    QTRY_COMPARE_WITH_TIMEOUT(messages->messages.size(), 1, 30000);
    QCOMPARE(messages->messages[0].first, Kind::Error);
    // The reason (here the refused connection) on a line of its own.
    const QStringList lines = messages->messages[0].second.split(QLatin1Char('\n'));
    // Exactly two lines: the fixed heading and the reason.
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0], QStringLiteral("E-mail sending failed"));
    QVERIFY2(lines[1].contains(QLatin1String("connect"), Qt::CaseInsensitive), qPrintable(lines[1]));
    QVERIFY(!QGuiApplication::overrideCursor());
}

// Each row gives a language, the expected texts of the progress box and the message after
// cancelling, and whether Escape or the Cancel button is used.
void TestSettingsDialog::testButtonCancelled_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("sending");   // the progress box's text
    QTest::addColumn<QString>("cancel");    // its button
    QTest::addColumn<QString>("cancelled"); // the message after it
    QTest::addColumn<bool>("byEscape");     // else the Cancel button, by Space
    QTest::newRow("English") << "English"
                             << "Sending the test e-mail..."
                             << "Cancel"
                             << "The test e-mail was cancelled." << false;
    QTest::newRow("German") << "German"
                            << "Die Test-E-Mail wird gesendet..."
                            << "Abbrechen"
                            << "Das Senden der Test-E-Mail wurde abgebrochen." << false;
    QTest::newRow("Persian") << "Persian"
                             << "در حال ارسال ایمیل آزمایشی..."
                             << "لغو"
                             << "ارسال ایمیل آزمایشی لغو شد." << false;
    QTest::newRow("English, Escape") << "English"
                                     << "Sending the test e-mail..."
                                     << "Cancel"
                                     << "The test e-mail was cancelled." << true;
}

// Cancelling a send to a server that never greets ends with an Information box well before that
// wait could end.
void TestSettingsDialog::testButtonCancelled()
{
    QFETCH(QString, language);
    QFETCH(QString, sending);
    QFETCH(QString, cancel);
    QFETCH(QString, cancelled);
    QFETCH(bool, byEscape);
    // A server that takes the connection and never says a word: the exchange would wait a
    // minute for the greeting.
    SmtpTestServer silent;
    SmtpTestServer::Options options;
    options.mode = QStringLiteral("silent");
    QString error;
    QVERIFY2(silent.start(options, &error), qPrintable(error));
    // The language is switched before the dialog is built, so the progress box and the cancelled
    // message come out in it.
    UiText::ChangeLanguage(language);
    const auto restore = qScopeGuard([] { UiText::ChangeLanguage(QStringLiteral("English")); });
    TSettings settings;
    settings.IfName = Eth0;
    settings.EnableMail = true;
    settings.MailServer = silent.serverText();
    settings.Recipients = QStringLiteral("ann@example.test");
    TfmSettings *d = makeDialog(settings);
    // Waits until the window is active, so the key presses below reach the focused button.
    QVERIFY(QTest::qWaitForWindowActive(d));
    d->btnTest->setFocus();
    // Space on the focused button presses it, as a user would; click() would skip the keyboard
    // path.
    QTest::keyClick(d->btnTest, Qt::Key_Space);

    // The press came back at once: the progress box stands, nothing was said yet, and the
    // dialog's event loop runs on.
    QProgressDialog *progress = d->findChild<QProgressDialog *>(QStringLiteral("pdTestEmail"));
    QVERIFY(progress);
    QTRY_VERIFY(progress->isVisible());
    QCOMPARE(progress->labelText(), sending);
    QVERIFY(messages->messages.isEmpty());
    bool eventLoopRan = false;
    // A zero timer fires only if the dialog's event loop turns, which shows the press did not
    // block inside the send.
    QTimer::singleShot(0, d, [&eventLoopRan] { eventLoopRan = true; });
    QTRY_VERIFY(eventLoopRan);
    // A second later still no message and the progress box still there: the send is waiting on the
    // silent server.
    QTest::qWait(1000); // by now connected, waiting for a greeting that never comes
    QVERIFY(messages->messages.isEmpty());
    QVERIFY(d->findChild<QProgressDialog *>(QStringLiteral("pdTestEmail")));

    // The progress box's push button, whose text must be the row's Cancel text.
    QPushButton *button = progress->findChild<QPushButton *>();
    QVERIFY(button);
    QCOMPARE(button->text(), cancel);
    if (byEscape)
        QTest::keyClick(progress, Qt::Key_Escape);
    else
        QTest::keyClick(button, Qt::Key_Space);
    // Well before the minute the server would have been waited for.
    QTRY_COMPARE_WITH_TIMEOUT(messages->messages.size(), 1, 15000);
    QCOMPARE(messages->messages[0].first, Kind::Information);
    QCOMPARE(messages->messages[0].second, cancelled);
    // The progress box is gone once the message is shown, while the settings dialog stays open.
    QTRY_VERIFY(!d->findChild<QProgressDialog *>());
    QVERIFY(d->isVisible()); // the settings dialog stays open
}

// The "never" label shown at 0, in each language; the Persian row also gives a mirrored slider.
void TestSettingsDialog::rescanSliderReachesEveryMinute_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("never"); // the label at 0
    QTest::newRow("English") << "English"
                             << "Rescan the network every (minutes): never";
    QTest::newRow("German") << "German"
                            << "Intervall für erneuten Netzwerkscan (Minuten): nie";
    QTest::newRow("Persian") << "Persian"
                             << "فاصلهٔ اسکن دوبارهٔ شبکه (دقیقه): هرگز";
}

// Steps the rescan slider one key at a time from 0 to 60 and checks that every minute value is
// reached.
void TestSettingsDialog::rescanSliderReachesEveryMinute()
{
    QFETCH(QString, language);
    QFETCH(QString, never);
    UiText::ChangeLanguage(language);
    const auto restore = qScopeGuard([] { UiText::ChangeLanguage(QStringLiteral("English")); });
    TSettings settings;
    settings.IfName = Eth0;
    TfmSettings *d = makeDialog(settings);
    d->tbRescanFreq->setFocus();
    // Home moves to the minimum, 0, where the label shows "never".
    QTest::keyClick(d->tbRescanFreq, Qt::Key_Home);
    QCOMPARE(d->tbRescanFreq->value(), 0);
    QCOMPARE(d->lbRescanFreq->text(), never);
    // In a mirrored dialog the arrow that grows the slider points the other way.
    const Qt::Key up = d->tbRescanFreq->isRightToLeft() ? Qt::Key_Left : Qt::Key_Right;
    // The list starts with 0, and each of the 60 presses adds one value. Only steps of exactly 1
    // make it equal to 0, 1, …, 60.
    QList<int> reached{d->tbRescanFreq->value()};
    for (int i = 0; i < 60; ++i) {
        QTest::keyClick(d->tbRescanFreq, up);
        reached.append(d->tbRescanFreq->value());
    }
    QList<int> every;
    for (int minutes = 0; minutes <= 60; ++minutes)
        every.append(minutes);
    QCOMPARE(reached, every);
    // At the top the label shows the number 60 instead of a word.
    QVERIFY(d->lbRescanFreq->text().endsWith(QLatin1String(" 60")));
    d->btOK->click();
    QCOMPARE(d->result(), int(QDialog::Accepted));
    // Applied back onto settings itself, so RescanFreq must be 60.
    d->ApplyTo(settings);
    QCOMPARE(settings.RescanFreq, 60);
}

// The file column names a path inside a scratch folder, or nothing. The message column holds %s
// where the full path goes.
void TestSettingsDialog::missingSoundFileRefused_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("file");    // relative to a scratch folder; empty: none
    QTest::addColumn<QString>("message"); // %s: the file; empty: accepted
    QTest::newRow("none") << "English"
                          << ""
                          << "";
    QTest::newRow("there") << "English"
                           << "alert.wav"
                           << "";
    QTest::newRow("missing") << "English"
                             << "gone.wav"
                             << "The sound file %s does not exist.";
    QTest::newRow("a folder") << "English"
                              << "folder"
                              << "The sound file %s does not exist.";
    QTest::newRow("missing, German") << "German"
                                     << "gone.wav"
                                     << "Die Klangdatei %s existiert nicht.";
    QTest::newRow("missing, Persian") << "Persian"
                                      << "gone.wav"
                                      << "فایل صدای %s وجود ندارد.";
}

// OK refuses a sound path that is not an existing file; a folder is refused as well.
void TestSettingsDialog::missingSoundFileRefused()
{
    QFETCH(QString, language);
    QFETCH(QString, file);
    QFETCH(QString, message);
    QTemporaryDir scratch;
    // The scratch folder gets a subfolder and an empty alert.wav, so each row's path exists or not
    // as its name says.
    QVERIFY(QDir(scratch.path()).mkdir(QStringLiteral("folder")));
    QFile wav(scratch.filePath(QStringLiteral("alert.wav")));
    QVERIFY(wav.open(QIODevice::WriteOnly));
    wav.close();
    // An empty file column gives an empty path, which means no sound and is accepted.
    const QString path = file.isEmpty() ? QString() : scratch.filePath(file);
    UiText::ChangeLanguage(language);
    const auto restore = qScopeGuard([] { UiText::ChangeLanguage(QStringLiteral("English")); });
    TSettings settings;
    settings.IfName = Eth0;
    TfmSettings *d = makeDialog(settings);
    d->fePlaySound->setText(path);
    d->btOK->setFocus();
    // OK is pressed by keyboard, with Space on the focused button.
    QTest::keyClick(d->btOK, Qt::Key_Space);
    if (message.isEmpty()) {
        QCOMPARE(messages->texts(), QStringList());
        QCOMPARE(d->result(), int(QDialog::Accepted));
        return;
    }
    // One message, with %s replaced by the full path typed.
    QCOMPARE(messages->texts(), QStringList(QString(message).replace(QLatin1String("%s"), path)));
    QVERIFY(d->isVisible()); // open, the name kept for correcting, and shown
    QCOMPARE(d->fePlaySound->text(), path);
    // The dialog turns to the Advanced page and puts focus in the sound field, so the user can
    // correct the path.
    QCOMPARE(d->pcSettings->currentWidget(), d->asAdvanced);
    QCOMPARE(d->focusWidget(), d->fePlaySound);
}

// Compares the E-mail page with and without secure mail available.
void TestSettingsDialog::withoutTls()
{
    TSettings settings;
    settings.IfName = Eth0;
    settings.EnableMail = true;

    // With TLS: no notice, the connection type follows the e-mail switch.
    TfmSettings *d = makeDialog(settings);
    // With secure mail available, the notice is never made: the pointer is null and no child has
    // its name.
    QVERIFY(!d->lbSecureMailNotice);
    QVERIFY(!d->findChild<QLabel *>(QStringLiteral("lbSecureMailNotice")));
    QVERIFY(d->cmbConnType->isEnabled());
    QVERIFY(d->lbConnection->isEnabled());
    // Unchecking e-mail disables the connection type, the server and the password fields together.
    d->cbEnableEmail->click();
    QVERIFY(!d->cmbConnType->isEnabled());
    QVERIFY(!d->leMailServer->isEnabled());
    QVERIFY(!d->lePassword->isEnabled());

    // Forces "not available" for the next dialog; cleanup clears this again.
    SettingsDialogTesting::setSecureMailAvailable(false);
    // A new dialog, since the notice and the disabled connection type are set while the dialog is
    // being built.
    d = makeDialog(settings);
    // E-mail is still on, so the server field stays enabled, while the connection type and its
    // caption are disabled.
    QVERIFY(d->leMailServer->isEnabled());
    QVERIFY(!d->cmbConnType->isEnabled());
    QVERIFY(!d->lbConnection->isEnabled());
    QVERIFY(d->lbSecureMailNotice);
    QCOMPARE(d->lbSecureMailNotice->text(),
             QStringLiteral("OpenSSL libraries are required for a secure connection"));
    QVERIFY(d->lbSecureMailNotice->font().bold());
    QCOMPARE(d->lbSecureMailNotice->parentWidget(), d->gbEmail);
    // The E-mail page is made current so the notice is visible and has a real geometry to compare.
    d->pcSettings->setCurrentWidget(d->tsEmail);
    QVERIFY(d->lbSecureMailNotice->isVisible());
    const QRect combo = d->cmbConnType->geometry();
    const QRect notice = d->lbSecureMailNotice->geometry();
    // The notice is left-aligned with the connection list and placed below it.
    QCOMPARE(notice.left(), combo.left());
    QVERIFY(notice.top() > combo.bottom());
}

// The password-in-file line exists only when the dialog is made with that flag.
void TestSettingsDialog::passwordInFileLine()
{
    TSettings settings;
    settings.IfName = Eth0;
    TfmSettings *d = makeDialog(settings, false);
    // Without the flag, no label is made at all, instead of one being hidden.
    QVERIFY(!d->lbPasswordInFile);

    d = makeDialog(settings, true);
    QVERIFY(d->lbPasswordInFile);
    QCOMPARE(d->lbPasswordInFile->parentWidget(), d->gbEmail);
    // Plain text, so the label's text is never read as markup.
    QCOMPARE(d->lbPasswordInFile->textFormat(), Qt::PlainText);
    QVERIFY(d->lbPasswordInFile->text().contains(QStringLiteral("settings file")));
    QVERIFY(!d->lbPasswordInFile->font().bold());
}

// A warning only for a regular connection with a user name; an empty name or either secure type
// gives none.
void TestSettingsDialog::plainPasswordWarning_data()
{
    QTest::addColumn<QString>("userName");
    QTest::addColumn<int>("connection");
    QTest::addColumn<bool>("warned");
    QTest::newRow("regular with a user name") << "bob" << 0 << true;
    QTest::newRow("regular without a log-in") << "" << 0 << false;
    QTest::newRow("STARTTLS with a user name") << "bob" << 1 << false;
    QTest::newRow("TLS with a user name") << "bob" << 2 << false;
}

// The warning's visibility follows the user name and connection type as they change.
void TestSettingsDialog::plainPasswordWarning()
{
    // Beside the connection type, as the user chooses it.
    QFETCH(QString, userName);
    QFETCH(int, connection);
    QFETCH(bool, warned);
    TSettings settings;
    settings.IfName = Eth0;
    settings.EnableMail = true;
    TfmSettings *d = makeDialog(settings);
    auto *warning = d->findChild<QLabel *>(QStringLiteral("lbPlainPasswordNotice"));
    QVERIFY(warning);
    QCOMPARE(warning->parentWidget(), d->gbEmail);
    // The controls are looked up by object name, so the test also checks those names.
    d->findChild<QLineEdit *>(QStringLiteral("leUserName"))->setText(userName);
    d->findChild<QComboBox *>(QStringLiteral("cmbConnType"))->setCurrentIndex(connection);
    // isHidden is used because the E-mail page is not current, so isVisible would be false even
    // for a shown label.
    QCOMPARE(!warning->isHidden(), warned);
    if (warned)
        QVERIFY(warning->text().contains(QStringLiteral("unencrypted")));
}

// The Push page shows the settings, masks the tokens, enables each service's fields with its
// switch, and gives back what was typed.
void TestSettingsDialog::pushFillAndApply()
{
    // Filled values: ntfy and webhook on; the Gotify server and token given but the service left
    // off.
    TSettings settings;
    settings.IfName = Eth0;
    settings.NtfyEnabled = true;
    settings.NtfyServer = QStringLiteral("https://ntfy.example.net");
    settings.NtfyTopic = QStringLiteral("home-lan");
    settings.NtfyToken = QStringLiteral("tk_ntfy");
    settings.GotifyServer = QStringLiteral("https://gotify.example.net");
    settings.GotifyToken = QStringLiteral("AgotifyT");
    settings.WebhookEnabled = true;
    settings.WebhookURL = QStringLiteral("http://127.0.0.1:8080/hook");
    TfmSettings *d = makeDialog(settings);

    QVERIFY(d->cbNtfyEnabled->isChecked());
    QCOMPARE(d->leNtfyServer->text(), settings.NtfyServer);
    QCOMPARE(d->leNtfyTopic->text(), settings.NtfyTopic);
    QCOMPARE(d->leNtfyToken->text(), settings.NtfyToken);
    QVERIFY(!d->cbGotifyEnabled->isChecked());
    QCOMPARE(d->leGotifyServer->text(), settings.GotifyServer);
    QCOMPARE(d->leGotifyToken->text(), settings.GotifyToken);
    QVERIFY(d->cbWebhookEnabled->isChecked());
    QCOMPARE(d->leWebhookURL->text(), settings.WebhookURL);
    QCOMPARE(d->leNtfyToken->echoMode(), QLineEdit::Password);
    QCOMPARE(d->leGotifyToken->echoMode(), QLineEdit::Password);
    QCOMPARE(d->cbNtfyEnabled->text(), QStringLiteral("Send alerts to this service"));
    QCOMPARE(d->lbNtfyToken->text(), QStringLiteral("Access token (optional)"));
    QVERIFY(d->leNtfyServer->isEnabled());
    // The Gotify fields are disabled because its switch is off.
    QVERIFY(!d->leGotifyServer->isEnabled() && !d->leGotifyToken->isEnabled());
    // With at least one service on, the push Test button is enabled.
    QVERIFY(d->btnTestPush->isEnabled());

    d->cbGotifyEnabled->setChecked(true);
    QVERIFY(d->leGotifyServer->isEnabled() && d->leGotifyToken->isEnabled());
    d->cbNtfyEnabled->setChecked(false);
    QVERIFY(!d->leNtfyTopic->isEnabled());
    d->leGotifyToken->setText(QStringLiteral("newToken"));
    // The blanks around the webhook address are dropped when applied.
    d->leWebhookURL->setText(QStringLiteral("  https://hooks.example.net/k  "));

    TSettings out = settings;
    d->ApplyTo(out);
    QVERIFY(!out.NtfyEnabled);
    QCOMPARE(out.NtfyServer, settings.NtfyServer); // kept while switched off
    QCOMPARE(out.NtfyToken, settings.NtfyToken);
    QVERIFY(out.GotifyEnabled);
    // The typed token replaces the filled one.
    QCOMPARE(out.GotifyToken, QStringLiteral("newToken"));
    QVERIFY(out.WebhookEnabled);
    QCOMPARE(out.WebhookURL, QStringLiteral("https://hooks.example.net/k"));

    // Nothing switched on: nothing to test.
    d->cbGotifyEnabled->setChecked(false);
    d->cbWebhookEnabled->setChecked(false);
    QVERIFY(!d->btnTestPush->isEnabled());
}

// Each row sets the ntfy switch, server and topic and the webhook switch and address, and gives
// the expected message or none.
void TestSettingsDialog::pushOkChecks_data()
{
    QTest::addColumn<bool>("ntfyOn");
    QTest::addColumn<QString>("ntfyServer");
    QTest::addColumn<QString>("topic");
    QTest::addColumn<bool>("webhookOn");
    QTest::addColumn<QString>("webhook");
    QTest::addColumn<QString>("message"); // empty: the dialog closes with OK

    // One message covers a switched-on service without an address, and ntfy without a topic.
    const QString missing =
        QStringLiteral("Please give the address of each push service you switch on (and the topic for ntfy)");
    // %1 takes the address as typed.
    const QString notWeb = QStringLiteral("Not a web address (http:// or https:// and a server): %1");
    QTest::newRow("all off and empty") << false << ""
                                       << "" << false << ""
                                       << "";
    QTest::newRow("ntfy and webhook given") << true << "https://ntfy.sh"
                                            << "lan" << true << "http://10.0.0.2:8080/hook"
                                            << "";
    QTest::newRow("ntfy on without topic") << true << "https://ntfy.sh"
                                           << "" << false << "" << missing;
    QTest::newRow("webhook on without address") << false << ""
                                                << "" << true << "" << missing;
    QTest::newRow("another scheme") << false << ""
                                    << "" << true << "ftp://files.example.net/x"
                                    << notWeb.arg("ftp://files.example.net/x");
    QTest::newRow("no server") << false << ""
                               << "" << false << "https://" << notWeb.arg("https://");
    // A non-empty address is checked even while its service is off.
    QTest::newRow("no scheme, even switched off") << false << "ntfy.sh"
                                                  << "" << false << "" << notWeb.arg("ntfy.sh");
}

// Pressing OK with the Push page filled from the row: either the dialog closes or the row's
// message is shown.
void TestSettingsDialog::pushOkChecks()
{
    QFETCH(bool, ntfyOn);
    QFETCH(QString, ntfyServer);
    QFETCH(QString, topic);
    QFETCH(bool, webhookOn);
    QFETCH(QString, webhook);
    QFETCH(QString, message);

    TSettings settings;
    settings.IfName = Eth0;
    TfmSettings *d = makeDialog(settings);
    // Set after filling, so the controls' values are the ones OK checks.
    d->cbNtfyEnabled->setChecked(ntfyOn);
    d->leNtfyServer->setText(ntfyServer);
    d->leNtfyTopic->setText(topic);
    d->cbWebhookEnabled->setChecked(webhookOn);
    d->leWebhookURL->setText(webhook);
    d->btOK->click();
    if (message.isEmpty()) {
        QCOMPARE(messages->texts(), QStringList());
        QCOMPARE(d->result(), int(QDialog::Accepted));
    } else {
        QCOMPARE(messages->texts(), QStringList{message});
        QCOMPARE(messages->messages[0].first, Kind::Information);
        QVERIFY(d->isVisible());
        // The webhook text is kept as entered, not trimmed, after a refused OK.
        QCOMPARE(d->leWebhookURL->text(), webhook); // as entered
    }
}

// The Test button sends a test alert as the page's fields (not the saved settings) give it, on
// a thread, and says how it went.
void TestSettingsDialog::pushTestButton_data()
{
    // status is the HTTP status the test server answers with. kind and message give the box
    // expected after it.
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("taken") << 200 << int(Kind::Information) << "The test alert was sent successfully";
    // A 401 gives an Error box whose second line names the service, the reason and the status.
    QTest::newRow("token refused")
        << 401 << int(Kind::Error)
        << "The test alert could not be sent\nGotify: the server refused the access token (status 401)";
}

// The Gotify fields are filled by typing after the dialog is made, so a request reaching the test
// server proves the typed values are used.
void TestSettingsDialog::pushTestButton()
{
    QFETCH(int, status);
    QFETCH(int, kind);
    QFETCH(QString, message);
    PushTestServer server;
    QString error;
    // The server answers every request with the row's status.
    QVERIFY2(server.start(PushTestServer::Options::Answering(status), &error), qPrintable(error));

    TSettings settings;
    settings.IfName = Eth0;
    // A saved server different from the typed one, so a request reaching the test server cannot
    // come from the saved settings.
    settings.GotifyServer = QStringLiteral("http://127.0.0.1:9");
    TfmSettings *d = makeDialog(settings);
    d->cbGotifyEnabled->setChecked(true);
    d->leGotifyServer->setText(server.url());
    d->leGotifyToken->setText(QStringLiteral("typedToken"));
    QVERIFY(d->btnTestPush->isEnabled());

    d->btnTestPush->click();
    // Checked right after the click with no waiting: the click returns only after the box has been
    // recorded.
    QCOMPARE(messages->messages.size(), 1);
    QCOMPARE(int(messages->messages[0].first), kind);
    QCOMPARE(messages->messages[0].second, message);
    const QList<PushTestServer::TRequest> requests = server.requests();
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests[0].line, QStringLiteral("POST /message HTTP/1.1"));
    // Header names are looked up in lower case; the typed token must be sent.
    QCOMPARE(requests[0].headers.value(QStringLiteral("x-gotify-key")), QStringLiteral("typedToken"));
    // The JSON body's title is the fixed test title.
    QCOMPARE(
        QJsonDocument::fromJson(requests[0].body.toUtf8()).object().value(QStringLiteral("title")).toString(),
        QStringLiteral("Test message from Kestrone"));
    QVERIFY(d->isVisible());
}

// A server that never answers: the progress box's Cancel gives the send up, and nothing is said.
void TestSettingsDialog::pushTestCancel()
{
    // A webhook address on a server that never answers.
    PushTestServer silent;
    QString error;
    QVERIFY2(silent.start(PushTestServer::Options::Silent(), &error), qPrintable(error));
    TSettings settings;
    settings.IfName = Eth0;
    settings.WebhookEnabled = true;
    settings.WebhookURL = silent.url();
    TfmSettings *d = makeDialog(settings);
    bool progressSeen = false;
    // The progress box is run as a dialog. The callback checks its label, then clicks its button
    // to cancel.
    answerNextDialog([&](QDialog *shown) {
        auto *progress = qobject_cast<QProgressDialog *>(shown);
        progressSeen = progress && progress->labelText() == QStringLiteral("Sending the test alert...");
        shown->findChild<QPushButton *>()->click();
    });
    d->btnTestPush->click();
    // The callback ran, so the progress box was shown with the expected label.
    QVERIFY(progressSeen);
    // After cancelling, no message at all, and the settings dialog stays open.
    QCOMPARE(messages->texts(), QStringList());
    QVERIFY(d->isVisible());
}

// Ranges shown by these rows: GoneAfter 1..100, KeepDays and the two forget values 0..3650,
// UnknownAlert two items, PrivateUnknown three.
void TestSettingsDialog::historyValues_data()
{
    QTest::addColumn<int>("goneAfter");
    QTest::addColumn<int>("keepDays");
    QTest::addColumn<int>("unknownAlert");
    QTest::addColumn<int>("privateUnknown");
    QTest::addColumn<int>("forgetUnknownDays");
    QTest::addColumn<int>("forgetPrivateDays");
    QTest::newRow("defaults") << 2 << 365 << 0 << 0 << 0 << 30;
    QTest::newRow("lowest") << 1 << 0 << 0 << 0 << 0 << 0;
    QTest::newRow("highest") << 100 << 3650 << 1 << 2 << 3650 << 3650;
    QTest::newRow("in between") << 5 << 30 << 1 << 1 << 7 << 90;
}

// The six History values go into the page and come back out unchanged; changed on the page they
// reach the settings when the dialog closes with OK (as the main window copies them back), and
// not when it is closed otherwise.
void TestSettingsDialog::historyValues()
{
    // Each row's values are filled in, read back, then stepped and either confirmed with OK or
    // dropped by closing.
    QFETCH(int, goneAfter);
    QFETCH(int, keepDays);
    QFETCH(int, unknownAlert);
    QFETCH(int, privateUnknown);
    QFETCH(int, forgetUnknownDays);
    QFETCH(int, forgetPrivateDays);
    TSettings settings;
    settings.IfName = Eth0;
    settings.GoneAfter = goneAfter;
    settings.KeepDays = keepDays;
    settings.UnknownAlert = unknownAlert;
    settings.PrivateUnknown = privateUnknown;
    settings.ForgetUnknownDays = forgetUnknownDays;
    settings.ForgetPrivateDays = forgetPrivateDays;
    // The six values in a fixed order, so whole lists can be compared.
    const auto history = [](const TSettings &s) {
        return QList<int>{s.GoneAfter,      s.KeepDays,          s.UnknownAlert,
                          s.PrivateUnknown, s.ForgetUnknownDays, s.ForgetPrivateDays};
    };

    TfmSettings *d = makeDialog(settings);
    QCOMPARE(d->seGoneAfter->value(), goneAfter);
    QCOMPARE(d->seKeepDays->value(), keepDays);
    QCOMPARE(d->cmbUnknownAlert->currentIndex(), unknownAlert);
    QCOMPARE(d->cmbPrivateUnknown->currentIndex(), privateUnknown);
    QCOMPARE(d->seForgetUnknownDays->value(), forgetUnknownDays);
    QCOMPARE(d->seForgetPrivateDays->value(), forgetPrivateDays);
    TSettings out;
    // -1 is outside every range. A value ApplyTo failed to write would stay -1 and differ from the
    // row.
    out.GoneAfter = out.KeepDays = out.UnknownAlert = out.PrivateUnknown = out.ForgetUnknownDays =
        out.ForgetPrivateDays = -1; // a value the dialog leaves out shows
    d->ApplyTo(out);
    QCOMPARE(history(out), history(settings));
    // The shown dialog is destroyed before the modal rounds build their own.
    dialog.reset();

    // Each value one step away, within its range: up from the value, down from the top.
    const auto stepped = [](int value, int top) {
        return value < top ? value + 1 : value - 1;
    };
    // The lists move to the next item and wrap around, for example PrivateUnknown 2 becomes 0.
    const QList<int> changed{stepped(goneAfter, 100),          stepped(keepDays, 3650),
                             (unknownAlert + 1) % 2,           (privateUnknown + 1) % 3,
                             stepped(forgetUnknownDays, 3650), stepped(forgetPrivateDays, 3650)};
    // First closed without OK, then accepted, each from a fresh copy of the settings.
    for (const bool ok : {false, true}) {
        TSettings current = settings;
        // A stack dialog run with exec(), like the one the main window shows.
        TfmSettings shown(net, false);
        shown.FillFrom(current);
        answerNextDialog([ok](QDialog *open) {
            auto *s = static_cast<TfmSettings *>(open);
            const auto closeAnyway = qScopeGuard([s] {
                if (s->isVisible())
                    s->reject();
            });
            s->pcSettings->setCurrentWidget(s->tsHistory);
            for (QSpinBox *box :
                 {s->seGoneAfter, s->seKeepDays, s->seForgetUnknownDays, s->seForgetPrivateDays})
                QTest::keyClick(box, box->value() < box->maximum() ? Qt::Key_Up : Qt::Key_Down);
            for (QComboBox *combo : {s->cmbUnknownAlert, s->cmbPrivateUnknown})
                combo->setCurrentIndex((combo->currentIndex() + 1) % combo->count());
            if (ok)
                s->btOK->click();
            else
                s->close();
        });
        // Applied only when accepted, as the main window does, so a closed dialog must leave
        // current unchanged.
        if (shown.exec() == QDialog::Accepted)
            shown.ApplyTo(current);
        QCOMPARE(shown.result(), ok ? int(QDialog::Accepted) : int(QDialog::Rejected));
        // Accepted gives the stepped values; closed gives the filled ones.
        QCOMPARE(history(current), ok ? changed : history(settings));
    }
    QVERIFY(messages->messages.isEmpty());
}

// The History page sits between Advanced and E-mail for Ctrl+Tab, and its captions are linked to
// their fields.
void TestSettingsDialog::historyPageByKeyboard()
{
    TSettings settings;
    settings.IfName = Eth0;
    TfmSettings *d = makeDialog(settings);
    // Ctrl+Tab from the Advanced page leads to the History page, and Ctrl+Shift+Tab back.
    d->pcSettings->setCurrentWidget(d->asAdvanced);
    // Ctrl+Tab on a field inside the Advanced page moves to the next page.
    QTest::keyClick(d->edCustomRange, Qt::Key_Tab, Qt::ControlModifier);
    QWidget *page = d->pcSettings->currentWidget();
    QCOMPARE(page->objectName(), QStringLiteral("tsHistory"));
    QCOMPARE(d->pcSettings->tabText(d->pcSettings->currentIndex()), QStringLiteral("History"));
    QTest::keyClick(page, Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(d->pcSettings->currentWidget(), d->tsEmail);
    // Ctrl+Shift+Tab arrives as Backtab with both modifiers and goes back one page.
    QTest::keyClick(d->leMailServer, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(d->pcSettings->currentWidget(), d->tsHistory);
    // Each caption names its field, for the screen readers and the click on the caption.
    QCOMPARE(d->lbUnknownAlert->buddy(), d->cmbUnknownAlert);
    QCOMPARE(d->lbPrivateUnknown->buddy(), d->cmbPrivateUnknown);
    QCOMPARE(d->lbGoneAfter->buddy(), d->seGoneAfter);
    QCOMPARE(d->lbKeepDays->buddy(), d->seKeepDays);
    QCOMPARE(d->lbForgetUnknownDays->buddy(), d->seForgetUnknownDays);
    QCOMPARE(d->lbForgetPrivateDays->buddy(), d->seForgetPrivateDays);
    // The moved settings are no longer on the Advanced page.
    for (QWidget *moved :
         {static_cast<QWidget *>(d->cmbPrivateUnknown), static_cast<QWidget *>(d->seForgetUnknownDays),
          static_cast<QWidget *>(d->seForgetPrivateDays)}) {
        QVERIFY(d->tsHistory->isAncestorOf(moved));
        QVERIFY(!d->asAdvanced->isAncestorOf(moved));
    }
}

// The page name, the keeping group's title and the second unknown-alert item, in each language.
void TestSettingsDialog::historyTexts_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("tab");
    QTest::addColumn<QString>("keepGroup");
    QTest::addColumn<QString>("newOrBack"); // the second item of the unknown-device alert
    QTest::newRow("English") << "English"
                             << "History"
                             << "Keeping and forgetting"
                             << "Only when one is new or back";
    QTest::newRow("German") << "German"
                            << "Verlauf"
                            << "Aufbewahren und vergessen"
                            << "Nur wenn eines neu oder zurück ist";
    QTest::newRow("Persian") << "Persian"
                             << "تاریخچه"
                             << "نگه‌داری و فراموشی"
                             << "فقط وقتی یکی تازه است یا برگشته است";
}

// The page's captions and hints in the language, and the page fits the dialog without cutting
// anything off, the dialog the 800x600 screen.
void TestSettingsDialog::historyTexts()
{
    // Checks the History texts in the row's language, the hints on captions and fields, and that
    // nothing is cut off.
    QFETCH(QString, language);
    QFETCH(QString, tab);
    QFETCH(QString, keepGroup);
    QFETCH(QString, newOrBack);
    // Switched before the dialog is built, so its texts come from this language.
    AppLanguage().SelectLanguage(language);
    const auto restore = qScopeGuard([] { AppLanguage().SelectLanguage(QStringLiteral("English")); });
    TSettings settings;
    settings.IfName = Eth0;
    TfmSettings *d = makeDialog(settings);
    QCOMPARE(d->pcSettings->tabText(d->pcSettings->indexOf(d->tsHistory)), tab);
    QCOMPARE(d->gbHistoryKeep->title(), keepGroup);
    // The item is found through TSettings::UnknownAlertNewOrBack, not a fixed number.
    QCOMPARE(d->cmbUnknownAlert->itemText(TSettings::UnknownAlertNewOrBack), newOrBack);
    // Each text must equal the translation of its English key. Outside English it must also differ
    // from the key, so an untranslated text fails, named by its key.
    for (const auto &[text, key] : QList<QPair<QString, const char *>>{
             {d->gbHistoryAlerts->title(), "Alerts"},
             {d->lbUnknownAlert->text(), "Alert on unknown devices"},
             {d->cmbUnknownAlert->itemText(0), "At every scan that finds them"},
             {d->lbGoneAfter->text(), "Report a watched device as gone after this many scans without it"},
             {d->lbKeepDays->text(), "Keep events and presence for this many days (0: always)"}}) {
        QCOMPARE(text, Translate(QString::fromUtf8(key)));
        QVERIFY2(language == QLatin1String("English") || text != QLatin1String(key), key);
    }
    // The hints, on the caption and on the field alike.
    for (const auto &[label, field] :
         QList<QPair<QLabel *, QWidget *>>{{d->lbUnknownAlert, d->cmbUnknownAlert},
                                           {d->lbGoneAfter, d->seGoneAfter},
                                           {d->lbKeepDays, d->seKeepDays}}) {
        // Every field has a hint, and its caption carries the same one.
        QVERIFY(!field->toolTip().isEmpty());
        QCOMPARE(label->toolTip(), field->toolTip());
    }
    // The two spin boxes carry different hints.
    QVERIFY(d->seGoneAfter->toolTip() != d->seKeepDays->toolTip());

    d->pcSettings->setCurrentWidget(d->tsHistory);
    QTRY_VERIFY(d->tsHistory->isVisible());
    // Within the smallest screen the dialog is made for, and on the test screen as it was placed.
    QVERIFY(QRect(0, 0, 800, 600).contains(QRect(QPoint(), d->frameGeometry().size())));
    // The whole frame, position included, lies within the test screen's available area.
    QVERIFY(d->screen()->availableGeometry().contains(d->frameGeometry()));
    QLayout *page = d->tsHistory->layout();
    // The page layout needs no more height, at the page's width, than the page has.
    QVERIFY(page->totalHeightForWidth(d->tsHistory->width()) <= d->tsHistory->height());
    QVERIFY(page->totalMinimumSize().width() <= d->tsHistory->width());
    // Each label is at least as tall as its text needs at its width; a failure names the label.
    for (QLabel *label : d->tsHistory->findChildren<QLabel *>())
        QVERIFY2(label->height() >= label->heightForWidth(label->width()), qPrintable(label->objectName()));
}

// The longest translation still fits: the History page needs no more than the dialog gives it,
// and the dialog stays within the 800x600 screen it is made for.
void TestSettingsDialog::historyPageFitsEveryLanguage()
{
    // Set before the loop, so English is restored after the last language even when a check fails
    // midway.
    const auto restore = qScopeGuard([] { AppLanguage().SelectLanguage(QStringLiteral("English")); });
    TSettings settings;
    settings.IfName = Eth0;
    // Every section of the language file, so a newly added language is covered too.
    for (const QString &language : AppLanguage().SectionNames()) {
        AppLanguage().SelectLanguage(language);
        TfmSettings *d = makeDialog(settings);
        d->pcSettings->setCurrentWidget(d->tsHistory);
        QTRY_VERIFY(d->tsHistory->isVisible());
        const QByteArray where = language.toUtf8();
        QVERIFY2(QRect(0, 0, 800, 600).contains(QRect(QPoint(), d->frameGeometry().size())), where);
        QVERIFY2(d->tsHistory->layout()->totalHeightForWidth(d->tsHistory->width()) <= d->tsHistory->height(),
                 where);
        QVERIFY2(d->tsHistory->layout()->totalMinimumSize().width() <= d->tsHistory->width(), where);
        // The dialog is destroyed before the next language is selected.
        dialog.reset();
    }
}

// Points the configuration folder at a fresh temporary one before the application exists, then
// runs the tests.
int main(int argc, char *argv[])
{
    // Lives on main's stack for the whole run; its folder is deleted when main returns.
    QTemporaryDir config;
    // Without a usable temporary folder, no test runs and the process exits with 1.
    if (!config.isValid())
        return 1;
    g_config = &config;
    // Set before QApplication is made, so AutostartFilePath resolves inside the temporary folder,
    // as initTestCase then checks.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    QApplication app(argc, argv);
    TestSettingsDialog test;
    // qExec gets the command line, so single tests or rows can be chosen from it.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_settingsdialog.moc"
