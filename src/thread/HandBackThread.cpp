#include "HandBackThread.h"

#include <QMetaObject>
#include <atomic>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

std::atomic<int> g_failStarts{0};

// Descriptors kept free for a new thread: its event dispatcher's wake-up and the job's sockets.
constexpr rlim_t descriptorReserve = 16;

// Whether the process may open descriptorReserve more files.  At the limit, the creation of a
// thread's event dispatcher aborts the whole process, so a start without that room is refused
// like a thread the system refused.  Files are numbered lowest free first, so a fresh
// descriptor's number tells how many are in use.
bool descriptorsLeft()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return true;
    const int probe = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (probe < 0)
        return false;
    ::close(probe);
    return rlim_t(probe) + descriptorReserve < limit.rlim_cur;
}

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

void THandBackThread::StartOrRunHere()
{
    if (Start())
        return;
    Execute();
    HandBack();
    delete this;
}

bool THandBackThread::Start()
{
    int failing = g_failStarts.load();
    while (failing > 0 && !g_failStarts.compare_exchange_weak(failing, failing - 1)) {
    }
    if (failing > 0 || !descriptorsLeft())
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
