#pragma once

#include "config/Settings.h"
#include "mail/AlertReport.h"
#include "thread/HandBackThread.h"

#include <functional>

// Sends one alert e-mail on a thread of its own, so that a slow or silent server never holds
// up the caller's event loop.  Everything the send needs is copied in at construction; the
// outcome is handed back to the receiver's thread.  The send itself is bounded by the mail
// sender's overall time limit.
class TAlertMailThread : public THandBackThread
{
    Q_OBJECT

public:
    // receiver: where `done` runs (whether a message was delivered); it must live in the
    // creating thread, and nothing is handed back once it is gone.
    TAlertMailThread(const TSettings &settings, const QString &subject, const QStringList &lines,
                     TMailSender sender, QObject *receiver, std::function<void(bool sent)> done);

    // Starts the send on its own thread; when no thread can be made, sends right here (the
    // message matters more than the wait) and frees the object.
    void Send();

protected:
    void Execute() override;
    void HandBack() override;

private:
    TSettings m_settings;
    QString m_subject;
    QStringList m_lines;
    TMailSender m_sender;
    std::function<void(bool)> m_done;
    bool m_sent = false;
};
