#pragma once

#include "thread/HandBackThread.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

// Sends the settings dialog's test e-mail on a thread of its own, so that the dialog goes on
// painting and taking input while a slow or silent server is asked, and can be cancelled: Cancel
// ends the exchange within about a second.  What the send needs is copied in at construction;
// the outcome is handed back to the receiver's thread.
class TTestMailThread : public THandBackThread
{
    Q_OBJECT

public:
    struct TOutcome
    {
        bool Sent = false;
        bool Cancelled = false; // Cancel came before the send ended (and it did not succeed)
        QString Failure;        // the server's refusal or the connection's error
        QString Error;          // a fault that stopped the send before it began
    };

    // The fields as SendAlertMail takes them.  receiver: where `done` runs; it must live in the
    // creating thread, and nothing is handed back once it is gone.
    TTestMailThread(const QStringList &lines, const QString &subject, const QString &recipients,
                    const QString &server, const QString &userName, const QString &password, int connType,
                    QObject *receiver, std::function<void(const TOutcome &)> done);

    // Starts the send on its own thread; when no thread can be made, sends right here and frees
    // the object (the hand-back has then run when this returns).
    void Send();
    // From the creating thread, at any time before the hand-back.
    void Cancel();

protected:
    void Execute() override;
    void HandBack() override;

private:
    QStringList m_lines;
    QString m_subject;
    QString m_recipients;
    QString m_server;
    QString m_userName;
    QString m_password;
    int m_connType = 0;
    std::function<void(const TOutcome &)> m_done;
    std::atomic<bool> m_cancel{false};
    TOutcome m_outcome;
};
