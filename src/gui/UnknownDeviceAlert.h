#pragma once

#include "alert/Alert.h"
#include "alert/AlertFailures.h"
#include "alert/PushSender.h"
#include "config/Settings.h"
#include "mail/AlertReport.h"

#include <QList>
#include <QObject>
#include <functional>

class QAudioOutput;
class QMediaPlayer;
class QWidget;
class TAlertNotice;
class TDesktopNotifier;

// The alert: the sound, the desktop notification or the notice (or both, as the settings say),
// the journal, the e-mail and the push services, in this order.  An alert is a TAlert value, whoever raised
// it. The notice goes on the window when that is showing, else in the middle of the screen; where no
// notification service takes the notification, the notice shows instead.  The e-mail and the push messages
// are sent in the background; mailFinished and pushFinished tell when those sends are over.  A channel that
// cannot do its work (no audio output, a failed e-mail, a push service that did not take the alert) is told
// once per failing stretch (Failures).
class TUnknownDeviceAlert : public QObject
{
    Q_OBJECT

public:
    // settings: the sound file, the way alerts show and the e-mail settings, read at each alert.
    // window: where the notice goes; it also owns the notice.  notifier: the desktop
    // notifications (null: one on the session bus).
    TUnknownDeviceAlert(const TSettings &settings, QWidget *window, TDesktopNotifier *notifier = nullptr);

    // Gives the alert for the entries; nothing at all when there are none (a notice left open
    // stays as it is).
    void Report(const QList<TAlertEntry> &entries);
    // Gives the alert through every channel; nothing when it names no device.
    void Raise(const TAlert &alert);
    // Plays the alert sound file, when it names an existing file and the computer has an audio
    // output; asynchronous, silent on an unplayable file.  Without an audio output the failure
    // goes to Failures.
    void PlaySound();

    TAlertNotice *Notice() const { return m_notice; }
    TDesktopNotifier *Notifier() const { return m_notifier; }
    // The notice's title in the current language (the language changed while it may be open).
    void RetranslateNotice();

    // The failures of the alert's channels, each told once per failing stretch.
    TAlertFailures *Failures;

    // Seams for tests: the sound player (gets the file to play), whether the computer has an
    // audio output, and the e-mail sender.
    std::function<void(const QString &file)> SoundPlayer;
    std::function<bool()> HasAudioOutput;
    TMailSender MailSender = DefaultMailSender();
    // How push messages are sent (tests: a shorter time limit, their own certificate authority).
    TPushOptions PushOptions;

Q_SIGNALS:
    // A background send of the alert e-mail ended; sent: whether the server took the message.
    void mailFinished(bool sent);
    // A background send to the push services ended; failure: why one did not take the alert
    // (empty: all did).
    void pushFinished(const QString &failure);
    // The notification's actions, for these devices.
    void markKnownRequested(const QList<THWAddr> &macs);
    void showRequested(const QList<THWAddr> &macs);

private:
    void showNotice(const TAlert &alert);

    const TSettings &m_settings;
    QWidget *m_window;
    TAlertNotice *m_notice;
    TDesktopNotifier *m_notifier;
    QString m_noticeKind;        // the kind of the alert the notice shows
    qsizetype m_noticeCount = 0; // devices the notice's title counts; 0 before the first alert
    QMediaPlayer *m_player = nullptr;
    QAudioOutput *m_audioOutput = nullptr;
};
