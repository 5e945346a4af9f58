/*
 * Runs TPushSender::Send on the copied requests in Execute and passes the joined failure text to
 * the callback in HandBack; the constructor points the options' Cancel at this object's own flag.
 */
#include "PushThread.h"

TPushThread::TPushThread(const QList<TPushRequest> &requests, const TPushOptions &options, QObject *receiver,
                         std::function<void(const QString &failure)> done)
    : m_requests(requests), m_options(options), m_done(std::move(done))
{
    m_options.Cancel = &m_cancel;
    SetHandBackReceiver(receiver);
}

void TPushThread::Send()
{
    StartOrRunHere();
}

void TPushThread::Execute()
{
    m_failure = TPushSender::Send(m_requests, m_options);
}

void TPushThread::HandBack()
{
    if (m_done)
        m_done(m_failure);
}
