#include "FastSweep.h"

#include "net/IPv4.h"
#include "thread/HandBackThread.h"

TFastSweep::TFastSweep(const TProbeFactory &probes, QObject *parent) : QObject(parent), m_probes(probes) {}

TFastSweep::~TFastSweep()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

bool TFastSweep::Start(TIPv4Queue &addresses, const TIfItem &adapter, int arpRate, bool wantPageTitle,
                       int maxThreads, TResultHandler onResult, std::function<void()> onFinished)
{
    if (m_running)
        return false;
    std::unique_ptr<TPlatformEchoSweep> sweep = m_probes.CreateEchoSweep();
    if (!sweep)
        return false;
    std::unique_ptr<TPlatformArpSweep> arp = arpRate > 0 ? m_probes.CreateArpSweep() : nullptr;
    if (m_thread.joinable())
        m_thread.join();
    TIPv4Queue queue;
    std::swap(queue, addresses);

    m_stop = false;
    m_usedArp = false;
    m_running = true;
    m_sweepDone = false;
    m_ifName = adapter.Name;
    m_wantPageTitle = wantPageTitle;
    m_maxThreads = qMax(1, maxThreads);
    m_lookupsRunning = 0;
    m_lookupStartFailureReported = false;
    m_lookupsPending.clear();
    m_onResult = std::move(onResult);
    m_onFinished = std::move(onFinished);

    // The thread is joined before this object goes, so its queued calls find it alive or are
    // dropped with it.
    m_thread = std::thread([this, sweep = std::move(sweep), arp = std::move(arp), queue = std::move(queue),
                            adapter, arpRate]() mutable {
        const auto handOver = [this](const QList<TEchoResult> &batch) {
            QMetaObject::invokeMethod(
                this, [this, batch] { batchDone(batch); }, Qt::QueuedConnection);
        };
        // The adapter's subnet, host order.
        const uint32_t first = SwapIPv4(adapter.Address & adapter.Mask);
        const uint32_t last = first | ~SwapIPv4(adapter.Mask);
        const auto inSubnet = [first, last](uint32_t address) {
            return address >= first && address <= last;
        };
        try {
            if (arp && adapter.Address != 0) {
                TIPv4Queue subnet = queue;
                const auto next = [&subnet, &inSubnet](uint32_t &address) {
                    while (subnet.Count() > 0) {
                        address = subnet.Pop();
                        if (inSubnet(address))
                            return true;
                    }
                    return false;
                };
                m_usedArp = arp->Sweep(adapter, next, EchoTimeoutMs, arpRate, m_stop, handOver);
            }
            // The rest (all of it without ARP) through the echo sweep.
            const bool skipSubnet = m_usedArp;
            const auto next = [&queue, &inSubnet, skipSubnet](uint32_t &address) {
                while (queue.Count() > 0) {
                    address = queue.Pop();
                    if (!skipSubnet || !inSubnet(address))
                        return true;
                }
                return false;
            };
            if (!m_stop)
                sweep->Sweep(next, EchoTimeoutMs, m_stop, handOver);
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

// Looks up the name, and the page title where wanted, of one address that answered, on a
// thread of its own, and hands the result back to the sweep (THandBackThread's guarantees: not
// at all once the sweep is gone).
class TFastSweep::TLookupThread : public THandBackThread
{
public:
    static constexpr uint StackSizeBytes = 1024 * 1024;

    TLookupThread(TFastSweep *sweep, const TAddressResult &result,
                  std::unique_ptr<TPlatformHostInfo> resolver, std::unique_ptr<TPlatformPing> pinger)
        : Result(result), m_sweep(sweep), m_resolver(std::move(resolver)), m_pinger(std::move(pinger))
    {
        setStackSize(StackSizeBytes);
        SetHandBackReceiver(sweep);
    }

    TAddressResult Result;

protected:
    void Execute() override
    {
        if (m_resolver)
            m_resolver->LookupHostName(Result.IPAddr, Result.HostName);
        if (m_pinger && m_pinger->FetchPageTitle(Result.IPAddr, Result.PageTitle))
            Result.ResultFlags |= rfPageTitle;
    }
    void HandBack() override { m_sweep->lookupDone(Result); }

private:
    TFastSweep *m_sweep; // the receiver: alive whenever HandBack runs
    std::unique_ptr<TPlatformHostInfo> m_resolver;
    std::unique_ptr<TPlatformPing> m_pinger;
};

void TFastSweep::startLookups()
{
    while (m_lookupsRunning < m_maxThreads && !m_lookupsPending.isEmpty()) {
        const TAddressResult result = m_lookupsPending.takeFirst();
        // The probe objects are made here, on the owner's thread, as for a worker.
        std::unique_ptr<TPlatformPing> pinger;
        if ((result.ResultFlags & rfEchoReply) && m_wantPageTitle) {
            pinger = m_probes.CreatePing();
            if (pinger)
                pinger->IfName = m_ifName;
        }
        auto *thread = new TLookupThread(this, result, m_probes.CreateHostInfo(), std::move(pinger));
        if (thread->Start()) {
            ++m_lookupsRunning;
            continue;
        }
        // The system refused the thread (thread, memory or descriptor limits): the address
        // keeps what the sweep found, without a name.
        delete thread;
        if (!m_lookupStartFailureReported) {
            m_lookupStartFailureReported = true;
            qWarning("A look-up thread could not be started; names are missing (thread or memory limits)");
        }
        if (m_onResult)
            m_onResult(result);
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
