#pragma once

#include <QObject>
#include <QSet>
#include <QString>

// The ways an alert reaches the user that can fail without anyone noticing.
enum class TAlertChannel
{
    Sound,
    Notification,
    Mail,
    Push,
};

// The rule for a channel that fails in the background: a failure is told once per failing
// stretch, as a failed save at a scan's end is.  The first failure of a channel, or the first
// after it worked again, goes out through toTell; the failures after it stay quiet until the
// channel works once more.  Each channel has its own stretch.
class TAlertFailures : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // The channel failed; message: one translated sentence saying what cannot be done.
    void Failed(TAlertChannel channel, const QString &message);
    // The channel did its work: its failing stretch (if any) is over.
    void Worked(TAlertChannel channel);
    // The outcome of one attempt: Worked when ok, else Failed with the message.
    void Outcome(TAlertChannel channel, bool ok, const QString &message);
    bool Failing(TAlertChannel channel) const;

Q_SIGNALS:
    // A failure the user should hear about, once.
    void toTell(const QString &message);

private:
    QSet<TAlertChannel> m_failing;
};
