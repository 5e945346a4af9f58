#include "HandBackThread.h"

#include <QMetaObject>
#include <atomic>

namespace {
std::atomic<int> g_failStarts{0};
} // namespace

void HandBackThreadTesting::failNextStarts(int count)
{
    g_failStarts = count;
}

THandBackThread::THandBackThread(QObject *parent) : QThread(parent)
{
    // Free on terminate: once the job (and with it the hand-back) is over.
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

THandBackThread::~THandBackThread()
{
    wait();
}

bool THandBackThread::Start()
{
    int failing = g_failStarts.load();
    while (failing > 0 && !g_failStarts.compare_exchange_weak(failing, failing - 1)) {
    }
    if (failing > 0)
        return false;
    start();
    // A refused creation leaves the thread neither running nor finished.
    return isRunning() || isFinished();
}

void THandBackThread::SetHandBackReceiver(QObject *receiver)
{
    Q_ASSERT_X(!receiver || receiver->thread() == thread(), "THandBackThread::SetHandBackReceiver",
               "the receiver must live in the thread that created the object");
    m_receiver = receiver;
    m_handBackWanted = true;
}

void THandBackThread::run()
{
    try {
        Execute();
    } catch (...) {
        // The hand-back still runs and sees the fields as they stood.
    }
    if (m_handBackWanted)
        QMetaObject::invokeMethod(
            this, [this] { runHandBack(); }, Qt::BlockingQueuedConnection);
}

void THandBackThread::runHandBack()
{
    if (m_handedBack)
        return;
    m_handedBack = true;
    if (!m_receiver)
        return; // the receiver is gone: nobody to hand the result to
    try {
        HandBack();
    } catch (...) {
        // An exception must not unwind through the event loop; the thread goes on ending.
    }
}
