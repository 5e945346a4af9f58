#include "UnknownDeviceAlert.h"

#include "alert/AlertJournal.h"
#include "alert/DesktopNotifier.h"
#include "alert/PushThread.h"
#include "gui/AlertNotice.h"
#include "lang/LangClass.h"
#include "mail/AlertMailThread.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QScreen>
#include <QUrl>

#include <algorithm>

TUnknownDeviceAlert::TUnknownDeviceAlert(const TSettings &settings, QWidget *window,
                                         TDesktopNotifier *notifier)
    : QObject(window), Failures(new TAlertFailures(this)), m_settings(settings), m_window(window),
      m_notice(new TAlertNotice(window)), m_notifier(notifier ? notifier : new TDesktopNotifier(this))
{
    connect(m_notifier, &TDesktopNotifier::notFlown, this, [this](const TAlert &alert) {
        // The service refused or went away: the notice takes the notification's place.
        if (m_settings.AlertDisplay != TSettings::AlertAsBoth)
            showNotice(alert);
    });
    connect(m_notifier, &TDesktopNotifier::markKnownRequested, this,
            &TUnknownDeviceAlert::markKnownRequested);
    connect(m_notifier, &TDesktopNotifier::showRequested, this, &TUnknownDeviceAlert::showRequested);
    connect(this, &TUnknownDeviceAlert::mailFinished, this, [this](bool sent) {
        Failures->Outcome(TAlertChannel::Mail, sent,
                          Translate(QStringLiteral("The alert e-mail could not be sent")));
    });
    connect(this, &TUnknownDeviceAlert::pushFinished, this, [this](const QString &failure) {
        Failures->Outcome(TAlertChannel::Push, failure.isEmpty(),
                          Translate(QStringLiteral("The alert could not be sent to a push service")) +
                              QStringLiteral(": ") + failure);
    });
}

void TUnknownDeviceAlert::Report(const QList<TAlertEntry> &entries)
{
    if (entries.isEmpty())
        return;
    Raise(UnknownDevicesAlert(entries));
}

void TUnknownDeviceAlert::Raise(const TAlert &alert)
{
    if (alert.Devices.isEmpty())
        return;
    PlaySound();
    // The notification where a service takes it; the notice when asked for, or in its place.
    const int display = m_settings.AlertDisplay;
    const bool notification = display != TSettings::AlertAsNotice;
    // A value outside the three reads as the default, as the settings dialog shows it.
    const bool notice = display == TSettings::AlertAsNotice || display == TSettings::AlertAsBoth;
    const bool sent = notification && m_notifier->Available() && m_notifier->Notify(alert);
    if (notice || !sent)
        showNotice(alert);
    TAlertJournal::Write(alert);
    if (AlertMailConfigured(m_settings)) {
        // The e-mail goes last and on its own thread: the window stays live however long the
        // server takes.
        auto *mail = new TAlertMailThread(m_settings, alert.Summary, alert.MailLines(), MailSender, this,
                                          [this](bool sent) { Q_EMIT mailFinished(sent); });
        mail->Send();
    }
    if (TPushSender::Configured(m_settings)) {
        // Built here, where the texts are translated; sent on a thread of its own.
        auto *push = new TPushThread(TPushSender::Requests(m_settings, alert), PushOptions, this,
                                     [this](const QString &failure) { Q_EMIT pushFinished(failure); });
        push->Send();
    }
}

void TUnknownDeviceAlert::showNotice(const TAlert &alert)
{
    m_noticeKind = alert.Kind;
    m_noticeCount = alert.Devices.size();
    m_notice->SetTitle(alert.Summary);
    m_notice->SetSameDevice({}); // the window adds its hint for this alert's devices
    m_notice->SetText(alert.NoticeText());
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QSize screenSize = screen ? screen->size() : QSize(1024, 768);
    const bool onWindow = m_window->isVisible() && !m_window->isMinimized();
    m_notice->ShowAt(TAlertNotice::Position(onWindow, QRect(m_window->pos(), m_window->size()), screenSize,
                                            m_notice->size()));
}

void TUnknownDeviceAlert::RetranslateNotice()
{
    if (m_noticeCount == 0 || m_noticeKind != QLatin1String("unknown"))
        return;
    const QRect before = m_notice->geometry();
    m_notice->SetTitle(AlertTitle(m_noticeCount));
    if (!m_notice->isVisible() || m_notice->size() == before.size())
        return;
    // A title of another length resizes an open notice: it keeps its centre and stays whole on
    // the screen.
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QSize screenSize = screen ? screen->size() : QSize(1024, 768);
    const QSize size = m_notice->size();
    QPoint topLeft =
        before.topLeft() + QPoint((before.width() - size.width()) / 2, (before.height() - size.height()) / 2);
    topLeft.setX(std::clamp(topLeft.x(), 0, std::max(0, screenSize.width() - size.width())));
    topLeft.setY(std::clamp(topLeft.y(), 0, std::max(0, screenSize.height() - size.height())));
    m_notice->move(topLeft);
}

void TUnknownDeviceAlert::PlaySound()
{
    const QString file = m_settings.SoundAlert;
    if (file.isEmpty() || !QFileInfo(file).isFile())
        return;
    // The FFmpeg backend ships with Qt Multimedia itself and plays wav, mp3 and ogg; the
    // GStreamer one depends on plugin packages and crashes where they are missing.  Chosen
    // before the first look at the audio devices, which loads the backend.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    // Without an audio output the media backend's audio thread has nothing to write to (and
    // takes the program down with it): the sound is not tried, and the user is told once.
    const bool output = HasAudioOutput ? HasAudioOutput() : !QMediaDevices::audioOutputs().isEmpty();
    Failures->Outcome(TAlertChannel::Sound, output,
                      Translate(QStringLiteral("The alert sound cannot be played: this computer has no audio "
                                               "output device")));
    if (!output)
        return;
    if (SoundPlayer) {
        SoundPlayer(file);
        return;
    }
    if (!m_player) {
        m_player = new QMediaPlayer(this);
        m_audioOutput = new QAudioOutput(this);
        m_player->setAudioOutput(m_audioOutput);
    }
    // The output may have changed since the last alert (a headset plugged in or out).
    m_audioOutput->setDevice(QMediaDevices::defaultAudioOutput());
    // Playback runs on its own; a file the backend cannot play just stays silent.
    m_player->stop();
    m_player->setSource(QUrl::fromLocalFile(file));
    m_player->play();
}
