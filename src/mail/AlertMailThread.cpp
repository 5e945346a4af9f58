/*
 * Wraps one alert send in THandBackThread: Send hands over to StartOrRunHere, Execute does the
 * send and keeps the outcome in m_sent, and HandBack then passes m_sent to the done callback.
 */
#include "AlertMailThread.h"

TAlertMailThread::TAlertMailThread(const TSettings &settings, const QString &subject,
                                   const QStringList &lines, TMailSender sender, QObject *receiver,
                                   std::function<void(bool sent)> done)
    : m_settings(settings), m_subject(subject), m_lines(lines), m_sender(std::move(sender)),
      m_done(std::move(done))
{
    SetHandBackReceiver(receiver);
}

void TAlertMailThread::Send()
{
    StartOrRunHere();
}

void TAlertMailThread::Execute()
{
    m_sent = SendAlertMailIfConfigured(m_settings, m_subject, m_lines, m_sender);
}

void TAlertMailThread::HandBack()
{
    // An empty callback drops the outcome.
    if (m_done)
        m_done(m_sent);
}
