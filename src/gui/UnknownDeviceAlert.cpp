#include "UnknownDeviceAlert.h"

#include "gui/AlertNotice.h"
#include "mail/AlertMailThread.h"
#include "mail/EventAlert.h"

#include <QAudioOutput>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMediaPlayer>
#include <QScreen>
#include <QUrl>

#include <algorithm>

TUnknownDeviceAlert::TUnknownDeviceAlert(const TSettings &settings, QWidget *window)
    : QObject(window), m_settings(settings), m_window(window), m_notice(new TAlertNotice(window))
{}

void TUnknownDeviceAlert::Report(const QList<TAlertEntry> &entries)
{
    if (entries.isEmpty())
        return;
    m_noticeCount = entries.size();
    m_noticeOfEvents = false;
    give(AlertTitle(entries.size()), AlertNoticeText(entries), AlertMailLines(entries));
}

void TUnknownDeviceAlert::ReportEvents(const QStringList &lines)
{
    if (lines.isEmpty())
        return;
    m_noticeCount = lines.size();
    m_noticeOfEvents = true;
    give(EventAlertTitle(lines.size()), EventAlertNoticeText(lines), lines);
}

void TUnknownDeviceAlert::give(const QString &title, const QString &noticeText, const QStringList &mailLines)
{
    PlaySound();
    m_notice->SetTitle(title);
    m_notice->SetText(noticeText);
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QSize screenSize = screen ? screen->size() : QSize(1024, 768);
    const bool onWindow = m_window->isVisible() && !m_window->isMinimized();
    m_notice->ShowAt(TAlertNotice::Position(onWindow, QRect(m_window->pos(), m_window->size()), screenSize,
                                            m_notice->size()));
    if (AlertMailConfigured(m_settings)) {
        // The e-mail goes last and on its own thread: the window stays live however long the
        // server takes.
        auto *mail = new TAlertMailThread(m_settings, title, mailLines, MailSender, this,
                                          [this](bool sent) { Q_EMIT mailFinished(sent); });
        mail->Send();
    }
}

void TUnknownDeviceAlert::RetranslateNotice()
{
    if (m_noticeCount == 0)
        return;
    const QRect before = m_notice->geometry();
    m_notice->SetTitle(m_noticeOfEvents ? EventAlertTitle(m_noticeCount) : AlertTitle(m_noticeCount));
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
    if (SoundPlayer) {
        SoundPlayer(file);
        return;
    }
    if (!m_player) {
        // The FFmpeg backend ships with Qt Multimedia itself and plays wav, mp3 and ogg; the
        // GStreamer one depends on plugin packages and crashes where they are missing.
        if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
            qputenv("QT_MEDIA_BACKEND", "ffmpeg");
        m_player = new QMediaPlayer(this);
        m_audioOutput = new QAudioOutput(this);
        m_player->setAudioOutput(m_audioOutput);
    }
    // Playback runs on its own; a file the backend cannot play just stays silent.
    m_player->stop();
    m_player->setSource(QUrl::fromLocalFile(file));
    m_player->play();
}
