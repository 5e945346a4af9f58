#pragma once

#include "config/Settings.h"
#include "mail/AlertReport.h"

#include <QList>
#include <QObject>
#include <functional>

class QAudioOutput;
class QMediaPlayer;
class QWidget;
class TAlertNotice;

// The alert about devices not marked known: the sound, the notice and the e-mail, in this
// order.  The notice goes on the window when that is showing, else in the middle of the screen.
// The e-mail is sent in the background; mailFinished tells when that send is over.
class TUnknownDeviceAlert : public QObject
{
    Q_OBJECT

public:
    // settings: the sound file and the e-mail settings, read at each alert.  window: where the
    // notice goes; it also owns the notice.
    TUnknownDeviceAlert(const TSettings &settings, QWidget *window);

    // Gives the alert for the entries; nothing at all when there are none (a notice left open
    // stays as it is).
    void Report(const QList<TAlertEntry> &entries);
    // Gives the alert of history events (a watched device gone or back, another MAC at the
    // gateway's address) the same way, one line each (EventAlertLines); nothing when there are
    // none.
    void ReportEvents(const QStringList &lines);
    // Plays the alert sound file, when it names an existing file; asynchronous, silent on failure.
    void PlaySound();

    TAlertNotice *Notice() const { return m_notice; }
    // The notice's title in the current language (the language changed while it may be open).
    void RetranslateNotice();

    // Seams for tests: the sound player (gets the file to play) and the e-mail sender.
    std::function<void(const QString &file)> SoundPlayer;
    TMailSender MailSender = DefaultMailSender();

Q_SIGNALS:
    // A background send of the alert e-mail ended; sent: whether the server took the message.
    void mailFinished(bool sent);

private:
    // The sound, the notice and the e-mail.
    void give(const QString &title, const QString &noticeText, const QStringList &mailLines);

    const TSettings &m_settings;
    QWidget *m_window;
    TAlertNotice *m_notice;
    qsizetype m_noticeCount = 0;   // devices the notice's title counts; 0 before the first alert
    bool m_noticeOfEvents = false; // the notice tells of history events, not unknown devices
    QMediaPlayer *m_player = nullptr;
    QAudioOutput *m_audioOutput = nullptr;
};
