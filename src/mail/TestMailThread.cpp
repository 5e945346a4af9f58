/*
 * Runs SendAlertMail under THandBackThread. Execute fills m_outcome, either on the thread that
 * Send starts or inside Send itself, and HandBack passes that outcome to the callback. m_cancel is
 * handed to SendAlertMail as its cancel flag, and this is how Cancel reaches the transfer.
 */
#include "TestMailThread.h"

#include "lang/KesError.h"
#include "mail/MailSender.h"

#include <exception>

TTestMailThread::TTestMailThread(const QStringList &lines, const QString &subject, const QString &recipients,
                                 const QString &server, const QString &userName, const QString &password,
                                 int connType, QObject *receiver, std::function<void(const TOutcome &)> done)
    : m_lines(lines), m_subject(subject), m_recipients(recipients), m_server(server), m_userName(userName),
      m_password(password), m_connType(connType), m_done(std::move(done))
{
    SetHandBackReceiver(receiver);
}

void TTestMailThread::Send()
{
    StartOrRunHere();
}

void TTestMailThread::Cancel()
{
    m_cancel = true;
}

void TTestMailThread::Execute()
{
    try {
        m_outcome.Sent = SendAlertMail(m_lines, m_subject, m_recipients, m_server, m_userName, m_password,
                                       m_connType, &m_outcome.Failure, &m_cancel);
    } catch (const KesError &e) {
        m_outcome.Error = e.message();
    } catch (const std::exception &e) {
        m_outcome.Error = QString::fromLocal8Bit(e.what());
    }
    // A send that succeeded despite a late Cancel counts as sent, not as cancelled.
    m_outcome.Cancelled = !m_outcome.Sent && m_cancel;
}

void TTestMailThread::HandBack()
{
    // The callback may be empty.
    if (m_done)
        m_done(m_outcome);
}
