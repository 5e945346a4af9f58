#pragma once

#include <QPointer>
#include <QThread>

// A thread that does one job and then hands the outcome back to the thread that created it.
// Derived classes implement Execute (the job, on the new thread) and HandBack (run on the
// creating thread).
//
// The hand-back:
//  - runs in the thread that created the object (the object lives there), which must run an
//    event loop; it runs exactly once, after Execute, also when Execute threw;
//  - is synchronous: the new thread blocks (a blocking queued call to this object) until
//    HandBack has returned, so hand-backs run one at a time and the object is still running,
//    not yet finished, while HandBack reads it;
//  - is skipped when the receiver has been destroyed meanwhile (or was never set).  The
//    receiver is only watched (a QPointer), never called into from the new thread; it must
//    live in the creating thread, where the watch is checked, so it cannot vanish between check
//    and call.  The thread then neither crashes nor waits: it ends and frees itself as usual.
// After the hand-back the thread ends and the object deletes itself (deleteLater through
// QThread::finished, processed by the creating thread's event loop).  Nobody else deletes a
// started object, and HandBack must not delete it.  One that is never started, or whose start
// failed (Start returned false), is deleted by its creator.
class THandBackThread : public QThread
{
    Q_OBJECT

public:
    // Waits for the thread if it still runs.
    ~THandBackThread() override;

    // Starts the thread; false when the system could not create it (thread or memory limits)
    // or too few file descriptors are left for it, in which case nothing runs and nothing is
    // handed back.
    bool Start();
    // Starts the thread; when none can be made, runs the job and the hand-back right here (for
    // jobs whose outcome matters more than the wait) and frees the object, so the hand-back has
    // then run when this returns.  Either way the object is no longer the caller's to delete.
    void StartOrRunHere();

protected:
    explicit THandBackThread(QObject *parent = nullptr);

    // Hand back to the receiver after the job.  `receiver` must live in the creating thread.
    void SetHandBackReceiver(QObject *receiver);
    // The job, on the new thread.
    virtual void Execute() = 0;
    // On the creating thread while the new thread waits; see above.
    virtual void HandBack() = 0;

private:
    void run() final;
    void runHandBack();

    QPointer<QObject> m_receiver;
    bool m_handBackWanted = false;
    bool m_handedBack = false;
};

// For tests: makes the next `count` calls of THandBackThread::Start fail as a refused thread
// creation would.
namespace HandBackThreadTesting {
void failNextStarts(int count);
}
