/*
 * Builds the settings dialog's five tabs (basic, advanced, history, e-mail, push) and moves values
 * between their controls and a TSettings. The caller loads it with FillFrom, which holds m_filling
 * so that the connection box does not rewrite the server's port, and after OK reads it back with
 * ApplyTo. The first show that the program asks for fills the adapter list from the probe factory.
 * UpdateControlStates and the two Update methods keep the enabling and the test buttons in step
 * with the fields. OK runs the checks in order, sets autostart, and accepts only when both
 * succeed; a test e-mail runs behind a progress dialog until its hand-back, while a test push
 * waits in a local event loop.
 */
#include "SettingsDialog.h"

#include "alert/PushThread.h"
#include "config/Autostart.h"
#include "gui/ActionButton.h"
#include "gui/FileDialog.h"
#include "gui/MessageBox.h"
#include "gui/NotificationArea.h"
#include "gui/PlainLabel.h"
#include "gui/UiText.h"
#include "lang/KesError.h"
#include "lang/LangClass.h"
#include "mail/MailSender.h"
#include "net/IPv4.h"
#include "net/IPv4PairList.h"
#include "session/SettingValues.h"
#include "session/WatchSession.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QScopeGuard>
#include <QShowEvent>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>

namespace {

// Set through SettingsDialogTesting: when it holds a value, it replaces IsSecureMailAvailable for
// dialogs built afterwards.
std::optional<bool> g_secureMailOverride;

// Sets the object name and returns the widget, so that creating and naming fit in one expression.
template <typename T> T *named(T *widget, const char *name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// Passes an English UTF-8 literal through Translate.
QString translated(const char *english)
{
    return Translate(QString::fromUtf8(english));
}

} // namespace

namespace SettingsDialogTesting {
void setSecureMailAvailable(std::optional<bool> available)
{
    // Read only in the constructor, so it affects dialogs made after the call; nullopt returns to
    // the real check.
    g_secureMailOverride = available;
}
} // namespace SettingsDialogTesting

TfmSettings::TfmSettings(const TProbeFactory &probes, bool passwordInFile, QWidget *parent)
    : TfmBaseDialog(parent), m_probes(probes)
{
    setObjectName(QStringLiteral("fmSettings"));
    UiText::Keyed(this, "Settings");
    // Fixed for the dialog's life: it decides whether the OpenSSL notice is built and whether the
    // connection box can be enabled.
    m_secureMail = g_secureMailOverride ? *g_secureMailOverride : IsSecureMailAvailable();

    pcSettings = named(new QTabWidget(this), "pcSettings");

    // Basic.
    tsBasic = named(new QWidget, "tsBasic");
    gbNetAdapter = named(UiText::Keyed(new QGroupBox(tsBasic), "Network adapter"), "gbNetAdapter");
    cmbIfList = named(new QComboBox(gbNetAdapter), "cmbIfList");
    cmbIfList->setSizeAdjustPolicy(QComboBox::AdjustToContents); // display names are short
    (new QVBoxLayout(gbNetAdapter))->addWidget(cmbIfList);

    gbScanSettings = named(UiText::Keyed(new QGroupBox(tsBasic), "Scanning options"), "gbScanSettings");
    lbMaxThreads = PlainLabel(QString(), gbScanSettings, "lbMaxThreads");
    tbMaxThreads = named(new QSlider(Qt::Horizontal, gbScanSettings), "tbMaxThreads");
    // At least one device at a time; the upper bound comes from the session.
    tbMaxThreads->setRange(1, TWatchSession::MaxWorkers);
    tbMaxThreads->setTickPosition(QSlider::TicksBelow);
    tbMaxThreads->setTickInterval(1);
    lbRescanFreq = PlainLabel(QString(), gbScanSettings, "lbRescanFreq");
    tbRescanFreq = named(new QSlider(Qt::Horizontal, gbScanSettings), "tbRescanFreq");
    // 0 stands for never, and UpdateSliderLabels shows it as such.
    tbRescanFreq->setRange(0, 60);
    tbRescanFreq->setTickPosition(QSlider::TicksBelow);
    tbRescanFreq->setTickInterval(5);
    // Every minute from 0 (never) to 60 can be chosen by keyboard: the arrow keys step 1, the
    // page keys 10.
    tbRescanFreq->setSingleStep(1);
    tbRescanFreq->setPageStep(10);
    // Buddies, so that each label's shortcut moves the focus to its slider.
    lbMaxThreads->setBuddy(tbMaxThreads);
    lbRescanFreq->setBuddy(tbRescanFreq);
    auto *scan = new QVBoxLayout(gbScanSettings);
    scan->addWidget(lbMaxThreads);
    scan->addWidget(tbMaxThreads);
    scan->addWidget(lbRescanFreq);
    scan->addWidget(tbRescanFreq);

    cgBehaviour = named(UiText::Keyed(new QGroupBox(tsBasic), "UI behaviour"), "cgBehaviour");
    // This text is a placeholder; PrepareTexts fills in %s and translates the result.
    cgBehaviourItem0 =
        named(new QCheckBox(QStringLiteral("When minimised show %s"), cgBehaviour), "cgBehaviourItem0");
    lbNoNotificationArea =
        named(UiText::Keyed(new QLabel(cgBehaviour),
                            "This desktop has no notification area, so the window is minimised instead."),
              "lbNoNotificationArea");
    lbNoNotificationArea->setWordWrap(true);
    // The note shows only where the desktop lacks a notification area.
    lbNoNotificationArea->setHidden(NotificationAreaAvailable());
    cgBehaviourItem1 =
        named(UiText::Keyed(new QCheckBox(cgBehaviour), "Start automatically with the operating system"),
              "cgBehaviourItem1");
    cgBehaviourItem2 =
        named(UiText::Keyed(new QCheckBox(cgBehaviour), "Automatically check for new versions"),
              "cgBehaviourItem2");
    auto *behaviour = new QVBoxLayout(cgBehaviour);
    behaviour->addWidget(cgBehaviourItem0);
    behaviour->addWidget(lbNoNotificationArea);
    behaviour->addWidget(cgBehaviourItem1);
    behaviour->addWidget(cgBehaviourItem2);

    auto *basic = new QVBoxLayout(tsBasic);
    basic->addWidget(gbNetAdapter);
    basic->addWidget(gbScanSettings);
    basic->addWidget(cgBehaviour);
    basic->addStretch();

    // Advanced.
    asAdvanced = named(new QWidget, "asAdvanced");
    gbCustomRange = named(
        UiText::Keyed(new QGroupBox(asAdvanced), "Custom IP address range (e.g. 10.0.0.1 - 10.0.0.100)"),
        "gbCustomRange");
    edCustomRange = named(new QLineEdit(gbCustomRange), "edCustomRange");
    (new QVBoxLayout(gbCustomRange))->addWidget(edCustomRange);

    // A label and its field on one row, from the left.
    const auto labelledRow = [](QLabel *label, QWidget *field) {
        label->setBuddy(field);
        auto *row = new QHBoxLayout;
        row->addWidget(label);
        row->addWidget(field);
        row->addStretch();
        return row;
    };
    gbPlaySound = named(UiText::Keyed(new QGroupBox(asAdvanced), "Play sound on detection"), "gbPlaySound");
    fePlaySound = named(new QLineEdit(gbPlaySound), "fePlaySound");
    fePlaySoundButton = named(new QToolButton(gbPlaySound), "fePlaySoundButton");
    fePlaySoundButton->setText(QStringLiteral("..."));
    auto *soundFile = new QHBoxLayout;
    soundFile->addWidget(fePlaySound, 1);
    soundFile->addWidget(fePlaySoundButton);
    // How the alert shows, in the order of TSettings::TAlertDisplay.
    lbAlertDisplay = UiText::Keyed(PlainLabel(QString(), gbPlaySound, "lbAlertDisplay"), "Show alerts as");
    cmbAlertDisplay = named(new QComboBox(gbPlaySound), "cmbAlertDisplay");
    // The item keys are translatable texts; the index, not the text, is what FillFrom and ApplyTo
    // exchange with TSettings.
    UiText::SetItemKeys(cmbAlertDisplay,
                        {QStringLiteral("Desktop notification"), QStringLiteral("Own notice"),
                         QStringLiteral("Notification and own notice")});
    auto *sound = new QVBoxLayout(gbPlaySound);
    sound->addLayout(soundFile);
    sound->addLayout(labelledRow(lbAlertDisplay, cmbAlertDisplay));

    cgScanningOptions =
        named(UiText::Keyed(new QGroupBox(asAdvanced), "Scanning options"), "cgScanningOptions");
    cgScanningOptionsItem0 =
        named(UiText::Keyed(new QCheckBox(cgScanningOptions), "Get web-page title from HTTP enabled devices"),
              "cgScanningOptionsItem0");
    cbFastSweep = named(UiText::Keyed(new QCheckBox(cgScanningOptions), "Fast sweep"), "cbFastSweep");
    // The name sources asked besides the resolver.
    cbMdnsNames =
        named(UiText::Keyed(new QCheckBox(cgScanningOptions), "Look up names with multicast DNS (mDNS)"),
              "cbMdnsNames");
    cbNetBiosNames = named(UiText::Keyed(new QCheckBox(cgScanningOptions), "Look up names with NetBIOS"),
                           "cbNetBiosNames");
    cbUpnpNames =
        named(UiText::Keyed(new QCheckBox(cgScanningOptions), "Look up names with UPnP"), "cbUpnpNames");
    // The pace of the fast sweep's ARP requests, where the program may send raw frames.
    lbArpRate =
        UiText::Keyed(PlainLabel(QString(), cgScanningOptions, "lbArpRate"), "ARP requests per second");
    seArpRate = named(new QSpinBox(cgScanningOptions), "seArpRate");
    // The bounds come from TSettings; each arrow step changes the rate by 100.
    seArpRate->setRange(TSettings::MinArpRate, TSettings::MaxArpRate);
    seArpRate->setSingleStep(100);
    QHBoxLayout *arpRate = labelledRow(lbArpRate, seArpRate);
    auto *scanningOptions = new QVBoxLayout(cgScanningOptions);
    scanningOptions->addWidget(cgScanningOptionsItem0);
    scanningOptions->addWidget(cbFastSweep);
    scanningOptions->addLayout(arpRate);
    scanningOptions->addWidget(cbMdnsNames);
    scanningOptions->addWidget(cbNetBiosNames);
    scanningOptions->addWidget(cbUpnpNames);

    auto *advanced = new QVBoxLayout(asAdvanced);
    advanced->addWidget(gbCustomRange);
    advanced->addWidget(gbPlaySound);
    advanced->addWidget(cgScanningOptions);
    advanced->addStretch();

    // History: when unknown and watched devices raise the alert, and how long devices and events
    // are remembered.
    tsHistory = named(new QWidget, "tsHistory");
    gbHistoryAlerts = named(UiText::Keyed(new QGroupBox(tsHistory), "Alerts"), "gbHistoryAlerts");
    // When unknown devices raise the alert, in the order of TSettings::TUnknownAlert.
    lbUnknownAlert = PlainLabel(QString(), gbHistoryAlerts, "lbUnknownAlert");
    cmbUnknownAlert = named(new QComboBox(gbHistoryAlerts), "cmbUnknownAlert");
    UiText::SetItemKeys(cmbUnknownAlert, {QStringLiteral("At every scan that finds them"),
                                          QStringLiteral("Only when one is new or back")});
    // What unknown devices with a private address do, in the order of TSettings::TPrivateUnknown.
    lbPrivateUnknown = UiText::Keyed(PlainLabel(QString(), gbHistoryAlerts, "lbPrivateUnknown"),
                                     "Unknown devices with a private address");
    cmbPrivateUnknown = named(new QComboBox(gbHistoryAlerts), "cmbPrivateUnknown");
    UiText::SetItemKeys(cmbPrivateUnknown,
                        {QStringLiteral("Alert as for any unknown device"),
                         QStringLiteral("List them without an alert"), QStringLiteral("Ignore them")});
    lbGoneAfter = PlainLabel(QString(), gbHistoryAlerts, "lbGoneAfter");
    seGoneAfter = named(new QSpinBox(gbHistoryAlerts), "seGoneAfter");
    // The bounds come from TSettings, like the ARP rate's.
    seGoneAfter->setRange(TSettings::MinGoneAfter, TSettings::MaxGoneAfter);

    gbHistoryKeep = named(UiText::Keyed(new QGroupBox(tsHistory), "Keeping and forgetting"), "gbHistoryKeep");
    // Unknown devices not seen for so many days are forgotten: those with a vendor's MAC, and those
    // with a private one; the history's own events and presence by their own count.
    const auto daysBox = [this](const char *name, int high) {
        auto *box = named(new QSpinBox(gbHistoryKeep), name);
        // 0 is allowed; each caption says whether it means never or always.
        box->setRange(0, high);
        return box;
    };
    lbKeepDays = PlainLabel(QString(), gbHistoryKeep, "lbKeepDays");
    seKeepDays = daysBox("seKeepDays", TSettings::MaxKeepDays);
    lbForgetUnknownDays = UiText::Keyed(PlainLabel(QString(), gbHistoryKeep, "lbForgetUnknownDays"),
                                        "Forget unknown devices not seen for this many days (0: never)");
    seForgetUnknownDays = daysBox("seForgetUnknownDays", TSettings::MaxForgetDays);
    lbForgetPrivateDays =
        UiText::Keyed(PlainLabel(QString(), gbHistoryKeep, "lbForgetPrivateDays"),
                      "Forget unknown devices with a private address not seen for this many days (0: never)");
    seForgetPrivateDays = daysBox("seForgetPrivateDays", TSettings::MaxForgetDays);

    // The captions whose value needs a word more, with that hint on the caption and on the field.
    const auto hinted = [](QLabel *label, const char *key, QWidget *field, const char *hint) {
        UiText::SetKey(label, QString::fromUtf8(key), QString::fromUtf8(hint));
        UiText::SetKey(field, QString(), QString::fromUtf8(hint));
    };
    hinted(lbUnknownAlert, "Alert on unknown devices", cmbUnknownAlert,
           "New: never seen before. Back: seen again after scans that missed it.");
    hinted(lbGoneAfter, "Report a watched device as gone after this many scans without it", seGoneAfter,
           "Only scans that cover the device's last address count. A higher number spares devices that sleep "
           "now and then.");
    hinted(lbKeepDays, "Keep events and presence for this many days (0: always)", seKeepDays,
           "Older events and presence are deleted once a day; the device list stays as it is.");

    for (QLabel *label : {lbGoneAfter, lbKeepDays, lbForgetUnknownDays, lbForgetPrivateDays})
        label->setWordWrap(true);
    // Captions in one column (wrapping), their fields lined up in the next.
    const auto captionGrid = [](QGroupBox *group, const QList<QPair<QLabel *, QWidget *>> &rows) {
        auto *grid = new QGridLayout(group);
        // Column 0 takes the spare width, so long captions wrap there while the fields stay at
        // their natural size in column 1.
        grid->setColumnStretch(0, 1);
        for (int row = 0; row < rows.size(); ++row) {
            rows[row].first->setBuddy(rows[row].second);
            grid->addWidget(rows[row].first, row, 0);
            grid->addWidget(rows[row].second, row, 1, Qt::AlignLeading | Qt::AlignVCenter);
        }
    };
    captionGrid(gbHistoryAlerts, {{lbUnknownAlert, cmbUnknownAlert},
                                  {lbPrivateUnknown, cmbPrivateUnknown},
                                  {lbGoneAfter, seGoneAfter}});
    captionGrid(gbHistoryKeep, {{lbKeepDays, seKeepDays},
                                {lbForgetUnknownDays, seForgetUnknownDays},
                                {lbForgetPrivateDays, seForgetPrivateDays}});

    auto *history = new QVBoxLayout(tsHistory);
    history->addWidget(gbHistoryAlerts);
    history->addWidget(gbHistoryKeep);
    history->addStretch();

    // E-mail.
    tsEmail = named(new QWidget, "tsEmail");
    gbEmail = named(UiText::Keyed(new QGroupBox(tsEmail), "E-mail"), "gbEmail");
    cbEnableEmail =
        named(UiText::Keyed(new QCheckBox(gbEmail), "Send an e-mail when unknown devices are detected"),
              "cbEnableEmail");
    auto *mail = new QGridLayout;
    int row = 0;
    // Each call puts a label and its edit on the next row of the mail grid; row is captured by
    // reference and keeps counting for the rows added after the fields.
    auto addField = [&](QLabel *&label, QLineEdit *&edit, const char *text, const char *labelName,
                        const char *editName) {
        label = UiText::Keyed(PlainLabel(QString(), gbEmail, labelName), text);
        edit = named(new QLineEdit(gbEmail), editName);
        label->setBuddy(edit);
        mail->addWidget(label, row, 0);
        mail->addWidget(edit, row, 1);
        ++row;
    };
    addField(lbMailServer, leMailServer, "SMTP server", "lbMailServer", "leMailServer");
    addField(lbRecipients, leRecipients, "To", "lbRecipients", "leRecipients");
    addField(lbUserName, leUserName, "User name", "lbUserName", "leUserName");
    addField(lbPassword, lePassword, "Password", "lbPassword", "lePassword");
    // The password is masked as it is typed.
    lePassword->setEchoMode(QLineEdit::Password);

    lbConnection = UiText::Keyed(PlainLabel(QString(), gbEmail, "lbConnection"), "Connection");
    cmbConnType = named(new QComboBox(gbEmail), "cmbConnType");
    UiText::SetItemKeys(cmbConnType,
                        {QStringLiteral("Regular"), QStringLiteral("Secure to regular port (STARTTLS)"),
                         QStringLiteral("Secure to dedicated port (TLS)")});
    lbConnection->setBuddy(cmbConnType);
    mail->addWidget(lbConnection, row, 0);
    mail->addWidget(cmbConnType, row, 1);
    ++row;
    // A regular connection sends the log-in as it is: whoever is on the path can read the
    // password (and can strip the server's challenge-response offer to force a plain log-in).
    lbPlainPasswordNotice = UiText::Keyed(PlainLabel(QString(), gbEmail, "lbPlainPasswordNotice"),
                                          "With a regular connection the password travels unencrypted");
    lbPlainPasswordNotice->setWordWrap(true);
    // The notice sits in column 1, under the fields, and UpdateControlStates decides whether it
    // shows.
    mail->addWidget(lbPlainPasswordNotice, row, 1);
    ++row;
    // Without secure mail, a bold notice follows as well; UpdateControlStates keeps the connection
    // box disabled.
    if (!m_secureMail) {
        lbSecureMailNotice = UiText::Keyed(PlainLabel(QString(), gbEmail, "lbSecureMailNotice"),
                                           "OpenSSL libraries are required for a secure connection");
        QFont font = lbSecureMailNotice->font();
        font.setBold(true);
        lbSecureMailNotice->setFont(font);
        lbSecureMailNotice->setWordWrap(true);
        lbSecureMailNotice->setContentsMargins(0, 4, 0, 0);
        mail->addWidget(lbSecureMailNotice, row, 1);
        ++row;
    }

    acTestEmail = named(UiText::Keyed(new QAction(this), "Test"), "acTestEmail");
    // The button follows its action, so enabling acTestEmail enables the button.
    btnTest = ActionButton(acTestEmail, gbEmail, "btnTest");
    connect(acTestEmail, &QAction::triggered, this, &TfmSettings::acTestEmailExecute);

    auto *email = new QVBoxLayout(gbEmail);
    email->addWidget(cbEnableEmail);
    email->addLayout(mail);
    auto *test = new QHBoxLayout;
    test->addStretch();
    test->addWidget(btnTest);
    email->addLayout(test);
    // Only when the caller says the password lives in the settings file.
    if (passwordInFile) {
        lbPasswordInFile = UiText::Keyed(
            PlainLabel(QString(), gbEmail, "lbPasswordInFile"),
            "No secret store is available, so the e-mail password is kept in the settings file.");
        lbPasswordInFile->setWordWrap(true);
        email->addWidget(lbPasswordInFile);
    }
    auto *emailPage = new QVBoxLayout(tsEmail);
    emailPage->addWidget(gbEmail);
    emailPage->addStretch();

    // Push: ntfy, Gotify and a webhook, each with its own switch.
    tsPush = named(new QWidget, "tsPush");
    // A service's group: its switch, then its fields, a label and an edit a row.
    const auto pushGroup = [&](QGroupBox *&group, const char *groupName, QCheckBox *&enabled,
                               const char *enabledName) {
        // Each group gets its title from the caller afterwards.
        group = named(new QGroupBox(tsPush), groupName);
        enabled = named(UiText::Keyed(new QCheckBox(group), "Send alerts to this service"), enabledName);
        auto *grid = new QGridLayout;
        auto *box = new QVBoxLayout(group);
        box->addWidget(enabled);
        box->addLayout(grid);
        return grid;
    };
    QGridLayout *ntfy = pushGroup(gbNtfy, "gbNtfy", cbNtfyEnabled, "cbNtfyEnabled");
    gbNtfy->setTitle(QStringLiteral("ntfy")); // the service's own name
    QGridLayout *gotify = pushGroup(gbGotify, "gbGotify", cbGotifyEnabled, "cbGotifyEnabled");
    gbGotify->setTitle(QStringLiteral("Gotify"));
    QGridLayout *webhook = pushGroup(gbWebhook, "gbWebhook", cbWebhookEnabled, "cbWebhookEnabled");
    // The webhook's title is the only translated one; ntfy and Gotify keep their own names.
    UiText::Keyed(gbWebhook, "Webhook");
    // The grids are not yet in their groups' layouts when the fields are made: parents by hand.
    const auto fieldIn = [&](QGroupBox *group, QGridLayout *grid, QLabel *&label, QLineEdit *&edit,
                             const char *text, const char *labelName, const char *editName) {
        label = UiText::Keyed(PlainLabel(QString(), group, labelName), text);
        edit = named(new QLineEdit(group), editName);
        label->setBuddy(edit);
        // Each field goes on the row after those already in the grid, so fields appear in the
        // order of the calls.
        const int at = grid->rowCount();
        grid->addWidget(label, at, 0);
        grid->addWidget(edit, at, 1);
    };
    fieldIn(gbNtfy, ntfy, lbNtfyServer, leNtfyServer, "Address (URL)", "lbNtfyServer", "leNtfyServer");
    fieldIn(gbNtfy, ntfy, lbNtfyTopic, leNtfyTopic, "Topic", "lbNtfyTopic", "leNtfyTopic");
    fieldIn(gbNtfy, ntfy, lbNtfyToken, leNtfyToken, "Access token (optional)", "lbNtfyToken", "leNtfyToken");
    fieldIn(gbGotify, gotify, lbGotifyServer, leGotifyServer, "Address (URL)", "lbGotifyServer",
            "leGotifyServer");
    fieldIn(gbGotify, gotify, lbGotifyToken, leGotifyToken, "Application token", "lbGotifyToken",
            "leGotifyToken");
    fieldIn(gbWebhook, webhook, lbWebhookURL, leWebhookURL, "Address (URL)", "lbWebhookURL", "leWebhookURL");
    // Tokens are secrets: masked like the e-mail password, and kept in the secret store.
    leNtfyToken->setEchoMode(QLineEdit::Password);
    leGotifyToken->setEchoMode(QLineEdit::Password);
    // Placeholders only hint at the form of the address; an empty field stays empty in the
    // settings.
    leNtfyServer->setPlaceholderText(QStringLiteral("https://ntfy.sh"));
    leGotifyServer->setPlaceholderText(QStringLiteral("https://gotify.example.net"));
    leWebhookURL->setPlaceholderText(QStringLiteral("https://hooks.example.net/kestrone"));

    acTestPush = named(UiText::Keyed(new QAction(this), "Test"), "acTestPush");
    btnTestPush = ActionButton(acTestPush, tsPush, "btnTestPush");
    connect(acTestPush, &QAction::triggered, this, &TfmSettings::acTestPushExecute);
    auto *pushPage = new QVBoxLayout(tsPush);
    pushPage->addWidget(gbNtfy);
    pushPage->addWidget(gbGotify);
    pushPage->addWidget(gbWebhook);
    auto *testPush = new QHBoxLayout;
    testPush->addStretch();
    testPush->addWidget(btnTestPush);
    pushPage->addLayout(testPush);
    pushPage->addStretch();

    // Tabs are added with empty titles; SetTabKey then gives each one its translatable key.
    pcSettings->addTab(tsBasic, QString());
    pcSettings->addTab(asAdvanced, QString());
    pcSettings->addTab(tsHistory, QString());
    pcSettings->addTab(tsEmail, QString());
    pcSettings->addTab(tsPush, QString());
    UiText::SetTabKey(pcSettings, tsBasic, QStringLiteral("Basic"));
    UiText::SetTabKey(pcSettings, asAdvanced, QStringLiteral("Advanced"));
    UiText::SetTabKey(pcSettings, tsHistory, QStringLiteral("History"));
    UiText::SetTabKey(pcSettings, tsEmail, QStringLiteral("E-mail"));
    UiText::SetTabKey(pcSettings, tsPush, QStringLiteral("Push"));
    // The dialog always opens on the Basic tab.
    pcSettings->setCurrentIndex(0);

    QHBoxLayout *buttons = NewOKButtonRow(btOK);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->addWidget(pcSettings);
    layout->addLayout(buttons);

    // What the dialog itself knows: autostart, and the secure connection types.
    cgBehaviourItem1->setChecked(IsAutostartOn());
    // UpdateControlStates below narrows this further, to mail being enabled as well.
    cmbConnType->setEnabled(m_secureMail);

    connect(tbMaxThreads, &QSlider::valueChanged, this, &TfmSettings::tbMaxThreadsChange);
    connect(tbRescanFreq, &QSlider::valueChanged, this, &TfmSettings::tbRescanFreqChange);
    connect(cbEnableEmail, &QCheckBox::toggled, this, &TfmSettings::cbEnableEmailChange);
    for (QCheckBox *item : {cgBehaviourItem0, cgBehaviourItem1, cgBehaviourItem2})
        connect(item, &QCheckBox::toggled, this, &TfmSettings::cgBehaviourItemClick);
    // While FillFrom runs, a change of the connection box does not rewrite the server's port.
    connect(cmbConnType, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_filling)
            cmbConnTypeChange();
    });
    // Test e-mail is enabled only with a server and a recipient address.
    connect(leMailServer, &QLineEdit::textChanged, this, &TfmSettings::acTestEmailUpdate);
    connect(leRecipients, &QLineEdit::textChanged, this, &TfmSettings::acTestEmailUpdate);
    // The user name and password decide whether the plain-password notice shows.
    connect(leUserName, &QLineEdit::textChanged, this, &TfmSettings::UpdateControlStates);
    connect(lePassword, &QLineEdit::textChanged, this, &TfmSettings::UpdateControlStates);
    // Connected after the port handler, so the notice is rechecked after each change of connection
    // type.
    connect(cmbConnType, &QComboBox::currentIndexChanged, this, &TfmSettings::UpdateControlStates);
    connect(fePlaySoundButton, &QToolButton::clicked, this, &TfmSettings::fePlaySoundBrowse);
    connect(btOK, &QPushButton::clicked, this, &TfmSettings::btOKClick);
    for (QCheckBox *service : {cbNtfyEnabled, cbGotifyEnabled, cbWebhookEnabled}) {
        connect(service, &QCheckBox::toggled, this, &TfmSettings::UpdateControlStates);
        connect(service, &QCheckBox::toggled, this, &TfmSettings::acTestPushUpdate);
    }
    for (QLineEdit *field : {leNtfyServer, leNtfyTopic, leGotifyServer, leWebhookURL})
        connect(field, &QLineEdit::textChanged, this, &TfmSettings::acTestPushUpdate);

    // Initial states before any FillFrom; FillFrom runs these again for the loaded values.
    UpdateControlStates();
    PrepareTexts();
    acTestEmailUpdate();
    acTestPushUpdate();
}

TfmSettings::~TfmSettings()
{
    // A test e-mail still on its way ends soon; its hand-back finds the dialog gone.
    if (m_testMail)
        m_testMail->Cancel();
}

void TfmSettings::RetranslateUi()
{
    TfmBaseDialog::RetranslateUi();
    PrepareTexts();
    // Only while a test e-mail is in progress; the progress dialog's texts are set by hand, not
    // keyed.
    if (pdTestEmail) {
        pdTestEmail->setLabelText(translated("Sending the test e-mail..."));
        pdTestEmail->setCancelButtonText(translated("Cancel"));
        pdTestEmail->setWindowTitle(translated("Test"));
    }
}

void TfmSettings::FillFrom(const TSettings &settings)
{
    // qScopeGuard clears the flag on every way out of the function, an exception included.
    m_filling = true;
    const auto done = qScopeGuard([this] { m_filling = false; });

    // Only the name is stored here; the adapter list is built at the first show, which selects the
    // matching entry.
    CurrentIfName = settings.IfName;
    // setValue emits valueChanged, so the slider labels follow the loaded values.
    tbRescanFreq->setValue(settings.RescanFreq);
    tbMaxThreads->setValue(settings.MaxThreads);
    cgBehaviourItem0->setChecked(settings.MinToTray);
    cgBehaviourItem2->setChecked(settings.AutoUpdateEnabled);
    edCustomRange->setText(settings.CustomRanges.ToDisplayText());
    cgScanningOptionsItem0->setChecked(settings.GetPageTitle);
    cbFastSweep->setChecked(settings.FastSweep);
    seArpRate->setValue(settings.ArpRate);
    seForgetUnknownDays->setValue(settings.ForgetUnknownDays);
    seForgetPrivateDays->setValue(settings.ForgetPrivateDays);
    seGoneAfter->setValue(settings.GoneAfter);
    seKeepDays->setValue(settings.KeepDays);
    cbMdnsNames->setChecked(settings.MdnsNames);
    cbNetBiosNames->setChecked(settings.NetBiosNames);
    cbUpnpNames->setChecked(settings.UpnpNames);
    fePlaySound->setText(settings.SoundAlert);
    const int display = settings.AlertDisplay;
    // A stored value out of range falls back to the first item; for example, 5 gives index 0.
    cmbAlertDisplay->setCurrentIndex(display >= 0 && display <= 2 ? display : 0);
    const int privateUnknown = settings.PrivateUnknown;
    cmbPrivateUnknown->setCurrentIndex(
        privateUnknown >= 0 && privateUnknown < cmbPrivateUnknown->count() ? privateUnknown : 0);
    const int unknownAlert = settings.UnknownAlert;
    cmbUnknownAlert->setCurrentIndex(
        unknownAlert >= 0 && unknownAlert < cmbUnknownAlert->count() ? unknownAlert : 0);
    cbEnableEmail->setChecked(settings.EnableMail);
    leMailServer->setText(settings.MailServer);
    leRecipients->setText(settings.Recipients);
    leUserName->setText(settings.MailUserName);
    lePassword->setText(settings.MailPassword);
    const int connection = settings.MailConnection;
    // Here a stored value out of range leaves no item chosen (-1), and ApplyTo then keeps the
    // stored MailConnection.
    cmbConnType->setCurrentIndex(connection >= 0 && connection <= 2 ? connection : -1);
    cbNtfyEnabled->setChecked(settings.NtfyEnabled);
    leNtfyServer->setText(settings.NtfyServer);
    leNtfyTopic->setText(settings.NtfyTopic);
    leNtfyToken->setText(settings.NtfyToken);
    cbGotifyEnabled->setChecked(settings.GotifyEnabled);
    leGotifyServer->setText(settings.GotifyServer);
    leGotifyToken->setText(settings.GotifyToken);
    cbWebhookEnabled->setChecked(settings.WebhookEnabled);
    leWebhookURL->setText(settings.WebhookURL);

    // Filling emitted signals only for controls whose state changed, so enabling and the test
    // buttons are rechecked here for all the loaded values.
    UpdateControlStates();
    acTestEmailUpdate();
    acTestPushUpdate();
}

void TfmSettings::ApplyTo(TSettings &settings) const
{
    // Parsed first, so that a failure (the dialog has checked the text) changes nothing.
    TIPv4PairList ranges;
    ranges.FromText(edCustomRange->text());

    settings.RescanFreq = tbRescanFreq->value();
    settings.MaxThreads = tbMaxThreads->value();
    settings.MinToTray = cgBehaviourItem0->isChecked();
    settings.AutoUpdateEnabled = cgBehaviourItem2->isChecked();
    settings.CustomRanges = ranges;
    settings.GetPageTitle = cgScanningOptionsItem0->isChecked();
    settings.FastSweep = cbFastSweep->isChecked();
    // A hand-edited value beyond the box's range is stored as the box shows it.
    settings.ArpRate = seArpRate->value();
    settings.ForgetUnknownDays = seForgetUnknownDays->value();
    settings.ForgetPrivateDays = seForgetPrivateDays->value();
    settings.GoneAfter = seGoneAfter->value();
    settings.KeepDays = seKeepDays->value();
    settings.MdnsNames = cbMdnsNames->isChecked();
    settings.NetBiosNames = cbNetBiosNames->isChecked();
    settings.UpnpNames = cbUpnpNames->isChecked();
    settings.SoundAlert = fePlaySound->text();
    // max(0, ...) turns a combo box with no item chosen (-1) into the first item.
    settings.AlertDisplay = std::max(0, cmbAlertDisplay->currentIndex());
    settings.PrivateUnknown = std::max(0, cmbPrivateUnknown->currentIndex());
    settings.UnknownAlert = std::max(0, cmbUnknownAlert->currentIndex());
    settings.EnableMail = cbEnableEmail->isChecked();
    settings.MailServer = leMailServer->text();
    settings.Recipients = leRecipients->text();
    settings.MailUserName = leUserName->text();
    settings.MailPassword = lePassword->text();
    const int connection = cmbConnType->currentIndex();
    // With no connection chosen (-1), the stored value stays as it was.
    if (connection >= 0 && connection <= 2)
        settings.MailConnection = connection;
    // The push fields go through the same helper that the push test and check use, so all three
    // see the same trimmed values.
    pushSettings(settings);
    const int adapter = cmbIfList->currentIndex();
    // With no adapter chosen the stored IfName stays; CheckAdapterChosen allows that only when
    // CurrentIfName is not empty.
    if (adapter >= 0 && adapter < IfList.size())
        settings.IfName = IfList[adapter].Name;
}

void TfmSettings::pushSettings(TSettings &settings) const
{
    settings.NtfyEnabled = cbNtfyEnabled->isChecked();
    // Addresses and topics are trimmed of surrounding spaces; tokens are taken as typed.
    settings.NtfyServer = leNtfyServer->text().trimmed();
    settings.NtfyTopic = leNtfyTopic->text().trimmed();
    settings.NtfyToken = leNtfyToken->text();
    settings.GotifyEnabled = cbGotifyEnabled->isChecked();
    settings.GotifyServer = leGotifyServer->text().trimmed();
    settings.GotifyToken = leGotifyToken->text();
    settings.WebhookEnabled = cbWebhookEnabled->isChecked();
    settings.WebhookURL = leWebhookURL->text().trimmed();
}

void TfmSettings::showEvent(QShowEvent *event)
{
    // Runs once, on the first show the program asks for; a spontaneous show from the window system
    // does not count. Listing adapters waits until then.
    if (!m_shown && !event->spontaneous()) {
        m_shown = true;
        FillAdapterList();
        UpdateControlStates();
        PrepareTexts();
    }
    TfmBaseDialog::showEvent(event);
}

void TfmSettings::FillAdapterList()
{
    IfList.clear();
    // Without a config object the list stays empty.
    if (const auto config = m_probes.CreateInetConfig())
        config->GetInterfaces(IfList);

    cmbIfList->clear();
    int selected = -1;
    for (qsizetype i = 0; i < IfList.size(); ++i) {
        const TIfItem &adapter = IfList[i];
        // Each entry reads as the display name followed by address/mask in brackets; combo index i
        // matches IfList[i], which ApplyTo relies on.
        cmbIfList->addItem(AdapterDisplayName(adapter.Name) + QStringLiteral(" (") +
                           FormatIPv4Net(adapter.Address) + QLatin1Char('/') + FormatIPv4Net(adapter.Mask) +
                           QLatin1Char(')'));
        // The names are compared without regard to case. With no match, selected stays -1 and no
        // entry is chosen; with several matches, the last one wins.
        if (adapter.Name.compare(CurrentIfName, Qt::CaseInsensitive) == 0)
            selected = static_cast<int>(i);
    }
    cmbIfList->setCurrentIndex(selected);
}

void TfmSettings::UpdateControlStates()
{
    const bool autostart = cgBehaviourItem1->isChecked();
    // Starting with the system forces minimise-to-tray on and locks that box.
    cgBehaviourItem0->setEnabled(!autostart);
    if (autostart)
        cgBehaviourItem0->setChecked(true);

    const bool mail = cbEnableEmail->isChecked();
    for (QWidget *field : {static_cast<QWidget *>(lbMailServer), static_cast<QWidget *>(leMailServer),
                           static_cast<QWidget *>(lbRecipients), static_cast<QWidget *>(leRecipients),
                           static_cast<QWidget *>(lbUserName), static_cast<QWidget *>(leUserName),
                           static_cast<QWidget *>(lbPassword), static_cast<QWidget *>(lePassword)})
        field->setEnabled(mail);
    // The connection type needs both mail enabled and secure mail available.
    lbConnection->setEnabled(mail && m_secureMail);
    cmbConnType->setEnabled(mail && m_secureMail);
    // The notice shows for a regular connection (index 0) or none chosen (-1), and only when a
    // user name or password is filled in: Regular with only a user name shows it, while both
    // fields empty hides it.
    lbPlainPasswordNotice->setVisible(cmbConnType->currentIndex() <= 0 &&
                                      !(leUserName->text().isEmpty() && lePassword->text().isEmpty()));

    const auto enable = [](bool on, std::initializer_list<QWidget *> fields) {
        for (QWidget *field : fields)
            field->setEnabled(on);
    };
    // Each push service's fields are enabled only while its own switch is on.
    enable(cbNtfyEnabled->isChecked(),
           {lbNtfyServer, leNtfyServer, lbNtfyTopic, leNtfyTopic, lbNtfyToken, leNtfyToken});
    enable(cbGotifyEnabled->isChecked(), {lbGotifyServer, leGotifyServer, lbGotifyToken, leGotifyToken});
    enable(cbWebhookEnabled->isChecked(), {lbWebhookURL, leWebhookURL});
}

void TfmSettings::PrepareTexts()
{
    // Formatted first and translated as a whole.
    cgBehaviourItem0->setText(Translate(
        FormatText(QStringLiteral("When minimised show %s"), {QStringLiteral("in the notification area")})));
    // The file dialog's filter: the translated caption followed by the fixed patterns.
    PlaySoundFilter = translated("Audio files") + QStringLiteral(" (*.wav *.mp3 *.ogg)");
    UpdateSliderLabels();
}

void TfmSettings::UpdateSliderLabels()
{
    lbMaxThreads->setText(translated("Scan this many devices simultaneously:") + QLatin1Char(' ') +
                          QString::number(tbMaxThreads->value()));
    // 0 reads as never; 15, for example, reads as the caption followed by 15.
    lbRescanFreq->setText(
        translated("Rescan the network every (minutes):") + QLatin1Char(' ') +
        (tbRescanFreq->value() == 0 ? translated("never") : QString::number(tbRescanFreq->value())));
}

void TfmSettings::tbMaxThreadsChange()
{
    UpdateSliderLabels();
}

void TfmSettings::tbRescanFreqChange()
{
    UpdateSliderLabels();
}

void TfmSettings::cbEnableEmailChange()
{
    UpdateControlStates();
    acTestEmailUpdate();
}

void TfmSettings::cgBehaviourItemClick()
{
    UpdateControlStates();
}

void TfmSettings::cmbConnTypeChange()
{
    const int index = cmbConnType->currentIndex();
    // With no item chosen, the server text is left alone.
    if (index < 0)
        return;
    // Index 2 (TLS) picks port 465; the other two pick 25.
    const QString port = index == 2 ? QStringLiteral("465") : QStringLiteral("25");
    const QString server = leMailServer->text();
    const qsizetype colon = server.indexOf(QLatin1Char(':'));
    // Replaces everything after the first colon: "mail:587" with TLS becomes "mail:465", and
    // "mail" with no colon becomes "mail:25".
    leMailServer->setText(colon >= 0 ? server.left(colon + 1) + port : server + QLatin1Char(':') + port);
}

void TfmSettings::acTestEmailUpdate()
{
    // For the recipients, only an '@' somewhere in the text is required.
    acTestEmail->setEnabled(cbEnableEmail->isChecked() && !leMailServer->text().isEmpty() &&
                            leRecipients->text().contains(QLatin1Char('@')));
}

void TfmSettings::acTestEmailExecute()
{
    // One test at a time; testEmailDone clears m_testMail when the send hands back.
    if (m_testMail)
        return;
    // The hand-back runs testEmailDone; a connection index of -1 is passed as 0.
    auto *send = new TTestMailThread(
        {translated("Test message from Kestrone")}, QStringLiteral("Kestrone"), leRecipients->text(),
        leMailServer->text(), leUserName->text(), lePassword->text(), qMax(0, cmbConnType->currentIndex()),
        this, [this](const TTestMailThread::TOutcome &outcome) { testEmailDone(outcome); });
    m_testMail = send;
    pdTestEmail =
        new QProgressDialog(translated("Sending the test e-mail..."), translated("Cancel"), 0, 0, this);
    pdTestEmail->setObjectName(QStringLiteral("pdTestEmail"));
    pdTestEmail->setWindowTitle(translated("Test"));
    // Window-modal: it blocks only this dialog while the send runs.
    pdTestEmail->setWindowModality(Qt::WindowModal);
    // The range 0 to 0 shows a busy indicator; with no automatic reset or close, only
    // testEmailDone takes the box away.
    pdTestEmail->setAutoReset(false);
    pdTestEmail->setAutoClose(false);
    // A minimum duration of 0 shows the box at once.
    pdTestEmail->setMinimumDuration(0);
    // Cancel (or Escape) ends the exchange; the hand-back that follows says so.
    connect(pdTestEmail, &QProgressDialog::canceled, this, [this] {
        if (m_testMail)
            m_testMail->Cancel();
    });
    pdTestEmail->show();
    // Started after the progress box is up, so even a quick hand-back finds it there to hide.
    send->Send();
}

void TfmSettings::testEmailDone(const TTestMailThread::TOutcome &outcome)
{
    // Cleared first, so that a new test can start and the destructor no longer cancels a finished
    // send.
    m_testMail = nullptr;
    if (pdTestEmail) {
        pdTestEmail->hide();
        // Deleted later rather than at once; the cleared pointer stops RetranslateUi from touching
        // it.
        pdTestEmail->deleteLater();
        pdTestEmail = nullptr;
    }
    // The outcome is read in order: cancellation first, then an error text, then success, then a
    // plain failure with its detail on a second line when one is given.
    if (outcome.Cancelled)
        KesMessageBox::Information(this, translated("The test e-mail was cancelled."));
    else if (!outcome.Error.isEmpty())
        KesMessageBox::Error(this, outcome.Error);
    else if (outcome.Sent)
        KesMessageBox::Information(this, translated("E-mail sent successfully"));
    else
        KesMessageBox::Error(this, outcome.Failure.isEmpty() ? translated("E-mail sending failed")
                                                             : translated("E-mail sending failed") +
                                                                   QLatin1Char('\n') + outcome.Failure);
}

void TfmSettings::acTestPushUpdate()
{
    // A scratch TSettings takes only the push fields, and Configured decides from those.
    TSettings settings;
    pushSettings(settings);
    acTestPush->setEnabled(TPushSender::Configured(settings));
}

void TfmSettings::acTestPushExecute()
{
    // A problem is shown as information, and nothing is sent.
    if (const QString problem = CheckPushSettings(); !problem.isEmpty()) {
        KesMessageBox::Information(this, problem);
        return;
    }
    TSettings settings;
    pushSettings(settings);
    const QList<TPushRequest> requests = TPushSender::Requests(settings, TPushSender::TestAlert());
    // With no request for the enabled services there is nothing to send, and no message is shown.
    if (requests.isEmpty())
        return;

    // The send runs on its own thread; a progress box (with Qt's own Cancel) waits for it.
    QProgressDialog progress(this);
    progress.setObjectName(QStringLiteral("pdTestPush"));
    progress.setLabelText(translated("Sending the test alert..."));
    progress.setRange(0, 0);
    progress.setWindowModality(Qt::WindowModal);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    // Locals are captured by reference; the loop below runs until the hand-back sets done and
    // quits it.
    bool done = false;
    bool cancelled = false;
    QString failure;
    QEventLoop wait;
    // QPointer turns null if the thread object is deleted, so Cancel is not called on a deleted
    // object.
    QPointer<TPushThread> thread = new TPushThread(requests, PushOptions, this, [&](const QString &outcome) {
        done = true;
        failure = outcome;
        wait.quit();
    });
    // Cancel only asks the thread to stop; the loop keeps running until its hand-back quits it.
    connect(&progress, &QProgressDialog::canceled, this, [&] {
        cancelled = true;
        if (thread)
            thread->Cancel();
    });
    thread->Send();
    // A hand-back during Send itself sets done, and then no progress box appears.
    if (!done) {
        progress.show();
        // Events run only inside the loop: the hand-back cannot have come between the check and it.
        if (!done)
            wait.exec();
    }
    progress.hide();
    // After Cancel no result is shown, whatever the thread reported.
    if (cancelled)
        return;
    // An empty outcome text means the alert was sent.
    if (failure.isEmpty())
        KesMessageBox::Information(this, translated("The test alert was sent successfully"));
    else
        KesMessageBox::Error(this,
                             translated("The test alert could not be sent") + QLatin1Char('\n') + failure);
}

QString TfmSettings::CheckPushSettings() const
{
    TSettings settings;
    pushSettings(settings);
    return PushSettingsProblem(settings);
}

QString TfmSettings::CheckAdapterChosen() const
{
    // Fails only when there is neither a stored adapter name nor a selection; a stored name that
    // is no longer listed passes.
    if (CurrentIfName.isEmpty() && cmbIfList->currentIndex() < 0)
        return translated("You must choose a network adapter");
    return {};
}

QString TfmSettings::CheckMailSettings() const
{
    // The rules live in MailSettingsProblem; it gets the switch too, so disabled mail can leave
    // the fields as they are.
    return MailSettingsProblem(cbEnableEmail->isChecked(), leMailServer->text(), leRecipients->text());
}

QString TfmSettings::CheckSoundFile() const
{
    const QString file = fePlaySound->text();
    // An empty path is allowed; a directory or a missing path fails.
    if (file.isEmpty() || QFileInfo(file).isFile())
        return {};
    return FormatText(translated("The sound file %s does not exist."), {file});
}

QString TfmSettings::CheckCustomRanges() const
{
    // The text is judged by CustomRangesProblem, the same text that ApplyTo parses.
    return CustomRangesProblem(edCustomRange->text());
}

void TfmSettings::btOKClick()
{
    // The checks run in this order and stop at the first message: adapter, mail, ranges, sound
    // file, push.
    QString message = CheckAdapterChosen();
    if (message.isEmpty())
        message = CheckMailSettings();
    if (message.isEmpty())
        message = CheckCustomRanges();
    bool soundFileMissing = false;
    if (message.isEmpty()) {
        message = CheckSoundFile();
        soundFileMissing = !message.isEmpty();
    }
    if (message.isEmpty())
        message = CheckPushSettings();
    const bool passed = message.isEmpty();
    if (!passed)
        KesMessageBox::Information(this, message);
    if (soundFileMissing) { // where it can be corrected
        // Switches to the tab that holds the sound field and puts the focus there.
        pcSettings->setCurrentWidget(asAdvanced);
        fePlaySound->setFocus();
    }

    // Autostart follows its check box at every press of OK, whatever the checks gave.
    bool autostartSet = true;
    // SetAutostart reports failure by throwing KesError; the error is shown and the dialog stays
    // open.
    try {
        SetAutostart(cgBehaviourItem1->isChecked());
    } catch (const KesError &e) {
        autostartSet = false;
        KesMessageBox::Error(this, e.message());
    }
    // Keeps the rule that autostart implies minimise-to-tray, as UpdateControlStates does.
    if (cgBehaviourItem1->isChecked())
        cgBehaviourItem0->setChecked(true);

    // After a failed switch the dialog stays open, so that the check box and the entry can be
    // brought to agree.
    if (passed && autostartSet)
        accept();
}

void TfmSettings::fePlaySoundBrowse()
{
    // Opens at the current path, with the group's title as caption and the audio filter;
    // cancelling returns an empty string and leaves the field unchanged.
    const QString chosen =
        TFileDialog::OpenFileName(this, gbPlaySound->title(), PlaySoundFilter, fePlaySound->text());
    if (!chosen.isEmpty())
        fePlaySound->setText(chosen);
}
