#pragma once

#include "alert/PushSender.h"
#include "config/Settings.h"
#include "mail/TestMailThread.h"
#include "net/NetPlatform.h"
#include "session/SettingValues.h"

#include "gui/BaseDialog.h"

#include <QPointer>

#include <functional>
#include <optional>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressDialog;
class QPushButton;
class QShowEvent;
class QSlider;
class QSpinBox;
class QTabWidget;
class QToolButton;
class QWidget;

// The settings dialog: every setting but the language, the sort orders, the column widths, the
// MAC form and the window placement, on five pages.  The main window fills it (FillFrom),
// shows it modally and, only when it closes with OK, copies the values back (ApplyTo).  The
// dialog checks the input when OK is pressed, switches autostart itself at every press of OK,
// and can send a test e-mail and a test alert to the push services, each on a thread with a
// progress box whose Cancel ends the send, while the dialog goes on painting.  There is no Cancel
// button: closing it any other way is a cancel.
class TfmSettings : public TfmBaseDialog
{
    Q_OBJECT

public:
    // Largest custom range accepted, in addresses.
    static constexpr uint64_t MaxRangeSize = MaxCustomRangeSize;

    // probes: where the adapter list comes from (kept by reference for the dialog's life).
    // passwordInFile: no secret store took the e-mail password, so the settings file keeps it;
    // the E-mail page says so.
    TfmSettings(const TProbeFactory &probes, bool passwordInFile, QWidget *parent = nullptr);
    ~TfmSettings() override;

    // The values of the settings into the controls (autostart excepted: the dialog reads it
    // itself when it is created).  A slider clamps a value outside its range; a connection
    // type other than 0, 1 or 2 leaves the list without a selection.
    void FillFrom(const TSettings &settings);
    // The controls' values back into the settings after the dialog closed with OK.  The
    // adapter and the connection type stay unchanged when none is selected; the custom ranges
    // are parsed again (an empty text empties them).
    void ApplyTo(TSettings &settings) const;

    // The adapter list anew from the current adapters; selects the last adapter whose name is
    // CurrentIfName, letter case ignored, or none.  Runs when the dialog is first shown.
    void FillAdapterList();
    // Enabled states: the tray item only while autostart is off (and checked while it is on),
    // the e-mail fields with the e-mail switch, the connection type also only with TLS, each push
    // service's fields with its switch.
    void UpdateControlStates();
    // Texts made at run time: the tray item, the sound file filter, the slider labels.
    void PrepareTexts();
    void UpdateSliderLabels();

    // Fields.
    QString CurrentIfName;   // the adapter chosen when the dialog opened ("General/IfName")
    TIfList IfList;          // the adapters behind the items of cmbIfList, in the same order
    QString PlaySoundFilter; // filter of the sound file dialog, set by PrepareTexts

    // Controls.
    QTabWidget *pcSettings = nullptr;
    QWidget *tsBasic = nullptr;
    QWidget *asAdvanced = nullptr;
    QWidget *tsHistory = nullptr;
    QWidget *tsEmail = nullptr;
    QWidget *tsPush = nullptr;

    QGroupBox *gbNetAdapter = nullptr;
    QComboBox *cmbIfList = nullptr;
    QGroupBox *gbScanSettings = nullptr;
    QLabel *lbMaxThreads = nullptr;
    QSlider *tbMaxThreads = nullptr;
    QLabel *lbRescanFreq = nullptr;
    QSlider *tbRescanFreq = nullptr;
    QGroupBox *cgBehaviour = nullptr;
    QCheckBox *cgBehaviourItem0 = nullptr;  // minimise to the notification area
    QLabel *lbNoNotificationArea = nullptr; // why that option does nothing on this desktop
    QCheckBox *cgBehaviourItem1 = nullptr;  // start with the operating system
    QCheckBox *cgBehaviourItem2 = nullptr;  // check for new versions

    QGroupBox *gbCustomRange = nullptr;
    QLineEdit *edCustomRange = nullptr;
    QGroupBox *gbPlaySound = nullptr;
    QLineEdit *fePlaySound = nullptr;
    QToolButton *fePlaySoundButton = nullptr;
    QLabel *lbAlertDisplay = nullptr;
    QComboBox *cmbAlertDisplay = nullptr;
    QGroupBox *cgScanningOptions = nullptr;
    QCheckBox *cgScanningOptionsItem0 = nullptr; // web-page titles
    QCheckBox *cbFastSweep = nullptr;
    QCheckBox *cbMdnsNames = nullptr;
    QCheckBox *cbNetBiosNames = nullptr;
    QCheckBox *cbUpnpNames = nullptr;
    QLabel *lbArpRate = nullptr;
    QSpinBox *seArpRate = nullptr;

    QGroupBox *gbHistoryAlerts = nullptr;
    QLabel *lbUnknownAlert = nullptr;
    QComboBox *cmbUnknownAlert = nullptr;
    QLabel *lbPrivateUnknown = nullptr;
    QComboBox *cmbPrivateUnknown = nullptr;
    QLabel *lbGoneAfter = nullptr;
    QSpinBox *seGoneAfter = nullptr;
    QGroupBox *gbHistoryKeep = nullptr;
    QLabel *lbKeepDays = nullptr;
    QSpinBox *seKeepDays = nullptr;
    QLabel *lbForgetUnknownDays = nullptr;
    QSpinBox *seForgetUnknownDays = nullptr;
    QLabel *lbForgetPrivateDays = nullptr;
    QSpinBox *seForgetPrivateDays = nullptr;

    QGroupBox *gbEmail = nullptr;
    QCheckBox *cbEnableEmail = nullptr;
    QLabel *lbMailServer = nullptr;
    QLineEdit *leMailServer = nullptr;
    QLabel *lbRecipients = nullptr;
    QLineEdit *leRecipients = nullptr;
    QLabel *lbUserName = nullptr;
    QLineEdit *leUserName = nullptr;
    QLabel *lbPassword = nullptr;
    QLineEdit *lePassword = nullptr;
    QLabel *lbConnection = nullptr;
    QComboBox *cmbConnType = nullptr;
    QLabel *lbSecureMailNotice = nullptr;    // only when secure connections cannot be made
    QLabel *lbPlainPasswordNotice = nullptr; // shown for a regular connection with a log-in
    QLabel *lbPasswordInFile = nullptr;      // only when the settings file keeps the password
    QAction *acTestEmail = nullptr;
    QPushButton *btnTest = nullptr;

    QGroupBox *gbNtfy = nullptr;
    QCheckBox *cbNtfyEnabled = nullptr;
    QLabel *lbNtfyServer = nullptr;
    QLineEdit *leNtfyServer = nullptr;
    QLabel *lbNtfyTopic = nullptr;
    QLineEdit *leNtfyTopic = nullptr;
    QLabel *lbNtfyToken = nullptr;
    QLineEdit *leNtfyToken = nullptr;
    QGroupBox *gbGotify = nullptr;
    QCheckBox *cbGotifyEnabled = nullptr;
    QLabel *lbGotifyServer = nullptr;
    QLineEdit *leGotifyServer = nullptr;
    QLabel *lbGotifyToken = nullptr;
    QLineEdit *leGotifyToken = nullptr;
    QGroupBox *gbWebhook = nullptr;
    QCheckBox *cbWebhookEnabled = nullptr;
    QLabel *lbWebhookURL = nullptr;
    QLineEdit *leWebhookURL = nullptr;
    QAction *acTestPush = nullptr;
    QPushButton *btnTestPush = nullptr;

    QPushButton *btOK = nullptr;
    // While a test e-mail is on its way.
    QProgressDialog *pdTestEmail = nullptr;

    // How the Test button of the Push page sends (tests: a shorter time limit, their own
    // certificate authority).
    TPushOptions PushOptions;

public Q_SLOTS:
    void tbMaxThreadsChange();
    void tbRescanFreqChange();
    void cbEnableEmailChange();
    void cgBehaviourItemClick();
    // Rewrites the port of the server text for the chosen connection type.
    void cmbConnTypeChange();
    void acTestEmailUpdate();
    void acTestEmailExecute();
    // Enabled while some push service is switched on with its address.
    void acTestPushUpdate();
    // Sends a test alert to the push services as the page's fields give them, on a thread, with
    // a progress box that can cancel it; then says whether it went.
    void acTestPushExecute();
    // Checks the input, switches autostart, and closes with OK when both went well.
    void btOKClick();
    void fePlaySoundBrowse();

protected:
    void showEvent(QShowEvent *event) override;
    void RetranslateUi() override;

private:
    // Each gives the message for the user, or the empty text when the input passes.
    QString CheckAdapterChosen() const;
    QString CheckMailSettings() const;
    QString CheckCustomRanges() const;
    // A sound file that is named must be there (an empty name plays nothing).
    QString CheckSoundFile() const;

    void testEmailDone(const TTestMailThread::TOutcome &outcome);
    QString CheckPushSettings() const;
    // The Push page's fields as settings.
    void pushSettings(TSettings &settings) const;

    const TProbeFactory &m_probes;
    QPointer<TTestMailThread> m_testMail; // the test e-mail on its way
    bool m_secureMail = false;
    bool m_shown = false;
    bool m_filling = false; // FillFrom is setting the controls
};

// Seams for tests of the dialog.
namespace SettingsDialogTesting {
// Overrides whether secure connections can be made, for dialogs created afterwards; nothing
// restores the sender's own answer.
void setSecureMailAvailable(std::optional<bool> available);
} // namespace SettingsDialogTesting
