#pragma once

#include "alert/PushSender.h"
#include "thread/HandBackThread.h"

#include <atomic>
#include <functional>

// Sends one alert to the push services on a thread of its own, so that a slow or silent server
// never holds up the caller's event loop; bounded by the sender's overall time limit.
// Everything the send needs is copied in at construction; the outcome is handed back to the
// receiver's thread.
class TPushThread : public THandBackThread
{
    Q_OBJECT

public:
    // receiver: where `done` runs with the failure (empty: every service took the alert); it
    // must live in the creating thread, and nothing is handed back once it is gone.
    TPushThread(const QList<TPushRequest> &requests, const TPushOptions &options, QObject *receiver,
                std::function<void(const QString &failure)> done);

    // Starts the send on its own thread; when no thread can be made, sends right here (the
    // message matters more than the wait) and frees the object.
    void Send();
    // Gives the send up (from the creating thread); the hand-back then tells "cancelled".
    void Cancel() { m_cancel = true; }

protected:
    void Execute() override;
    void HandBack() override;

private:
    QList<TPushRequest> m_requests;
    TPushOptions m_options;
    std::function<void(const QString &)> m_done;
    std::atomic<bool> m_cancel = false;
    QString m_failure;
};
