/*
 * Keeps the failing channels in one set, so toTell fires only when a channel enters a failing
 * stretch and a success ends that stretch.
 */
#include "AlertFailures.h"

void TAlertFailures::Failed(TAlertChannel channel, const QString &message)
{
    if (m_failing.contains(channel))
        return;
    m_failing.insert(channel);
    Q_EMIT toTell(message);
}

void TAlertFailures::Worked(TAlertChannel channel)
{
    m_failing.remove(channel);
}

void TAlertFailures::Outcome(TAlertChannel channel, bool ok, const QString &message)
{
    if (ok)
        Worked(channel);
    else
        Failed(channel, message);
}

bool TAlertFailures::Failing(TAlertChannel channel) const
{
    return m_failing.contains(channel);
}
