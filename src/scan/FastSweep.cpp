#include "FastSweep.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>

TFastSweep::TFastSweep(const TProbeFactory &probes, QObject *parent) : QObject(parent), m_probes(probes) {}

TFastSweep::~TFastSweep()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

bool TFastSweep::Start(TIPv4Queue &addresses, const QString &ifName, bool wantPageTitle, int maxThreads,
                       TResultHandler onResult, std::function<void()> onFinished)
{
    if (m_running)
        return false;
    std::unique_ptr<TPlatformEchoSweep> sweep = m_probes.CreateEchoSweep();
    if (!sweep)
        return false;
    if (m_thread.joinable())
        m_thread.join();
    TIPv4Queue queue;
    std::swap(queue, addresses);

    m_stop = false;
    m_running = true;
    m_sweepDone = false;
    m_ifName = ifName;
    m_wantPageTitle = wantPageTitle;
    m_maxThreads = qMax(1, maxThreads);
    m_lookupsRunning = 0;
    m_lookupsPending.clear();
    m_onResult = std::move(onResult);
    m_onFinished = std::move(onFinished);

    // The thread is joined before this object goes, so its queued calls find it alive or are
    // dropped with it.
    m_thread = std::thread([this, sweep = std::move(sweep), queue = std::move(queue)]() mutable {
        const auto next = [&queue](uint32_t &address) {
            if (queue.Count() == 0)
                return false;
            address = queue.Pop();
            return true;
        };
        try {
            sweep->Sweep(next, EchoTimeoutMs, m_stop, [this](const QList<TEchoResult> &batch) {
                QMetaObject::invokeMethod(
                    this, [this, batch] { batchDone(batch); }, Qt::QueuedConnection);
            });
        } catch (...) {
            // The addresses probed so far have their results; the sweep ends here.
        }
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_sweepDone = true;
                finishIfDone();
            },
            Qt::QueuedConnection);
    });
    return true;
}

void TFastSweep::batchDone(const QList<TEchoResult> &batch)
{
    for (const TEchoResult &echo : batch) {
        TAddressResult result;
        result.IPAddr = echo.Address;
        if (echo.EchoReply) {
            result.ResultFlags |= rfEchoReply;
            result.RTT = echo.RTT;
        }
        if (echo.HasHWAddr) {
            result.ResultFlags |= rfHWAddr;
            result.HWAddr = echo.HWAddr;
        }
        if (result.ResultFlags != 0)
            m_lookupsPending.append(result);
        else if (m_onResult)
            m_onResult(result);
    }
    startLookups();
    finishIfDone();
}

void TFastSweep::startLookups()
{
    while (m_lookupsRunning < m_maxThreads && !m_lookupsPending.isEmpty()) {
        TAddressResult result = m_lookupsPending.takeFirst();
        // The probe objects are made here, on the owner's thread, as for a worker.
        std::shared_ptr<TPlatformHostInfo> resolver = m_probes.CreateHostInfo();
        std::shared_ptr<TPlatformPing> pinger;
        if ((result.ResultFlags & rfEchoReply) && m_wantPageTitle) {
            pinger = m_probes.CreatePing();
            if (pinger)
                pinger->IfName = m_ifName;
        }
        ++m_lookupsRunning;
        QThread *thread =
            QThread::create([guard = QPointer<TFastSweep>(this), result, resolver, pinger]() mutable {
                try {
                    if (resolver)
                        resolver->LookupHostName(result.IPAddr, result.HostName);
                    if (pinger && pinger->FetchPageTitle(result.IPAddr, result.PageTitle))
                        result.ResultFlags |= rfPageTitle;
                } catch (...) {
                    // The result goes back as far as it came.
                }
                // The owner is only watched from its own thread, where it can be deleted.
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [guard, result] {
                        if (guard)
                            guard->lookupDone(result);
                    },
                    Qt::QueuedConnection);
            });
        thread->setStackSize(1024 * 1024);
        connect(thread, &QThread::finished, thread, &QObject::deleteLater);
        thread->start();
    }
}

void TFastSweep::lookupDone(const TAddressResult &result)
{
    --m_lookupsRunning;
    if (m_onResult)
        m_onResult(result);
    startLookups();
    finishIfDone();
}

void TFastSweep::finishIfDone()
{
    if (!m_running || !m_sweepDone || m_lookupsRunning > 0 || !m_lookupsPending.isEmpty())
        return;
    m_running = false;
    if (m_thread.joinable())
        m_thread.join();
    if (m_onFinished)
        m_onFinished();
}
