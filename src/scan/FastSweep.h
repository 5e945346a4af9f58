#pragma once

#include "net/NetPlatform.h"
#include "scan/AddressResult.h"
#include "scan/IPv4Queue.h"

#include <QList>
#include <QObject>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

// The fast way through a scan's queue: one echo sweep (TPlatformEchoSweep) probes all
// addresses on a thread of its own, then names and page titles are looked up only for the
// addresses that answered, at most MaxThreads at a time.  Where the program may send raw
// frames (TPlatformArpSweep), the addresses of the adapter's own subnet are asked with ARP
// instead, at the pace given, and only those that answered get an echo request; the others
// (custom ranges outside the subnet) still go through the echo sweep.  Every address's result comes to
// the result handler on the thread that owns this object (the main thread), one at a time,
// exactly as a worker's hand-back would; silent addresses come too (ResultFlags 0).
//
//     TFastSweep sweep(probes);
//     sweep.Start(queue, adapter, arpRate, wantPageTitle, maxThreads, onResult, onFinished);
//
// Stop() sends no further requests; the addresses already probed still get their lookups and
// results.  onFinished runs once, after the last result.  Destroying the object stops the
// sweep, waits for the sweep thread (at most about one echo timeout) and drops the results of
// lookups still running.  The lookups run on hand-back threads (THandBackThread); one that
// cannot be started leaves its address's result without a name.
class TFastSweep : public QObject
{
    Q_OBJECT

public:
    using TResultHandler = std::function<void(const TAddressResult &)>;

    static constexpr uint32_t EchoTimeoutMs = 1000;

    explicit TFastSweep(const TProbeFactory &probes, QObject *parent = nullptr);
    ~TFastSweep() override;

    // Takes over the queue and starts; false (nothing started, the queue left as it was) when
    // the probes have no echo sweep or a sweep is running.  `adapter` is the scanned adapter
    // (its subnet is swept with ARP where allowed); `arpRate` the ARP requests a second.
    bool Start(TIPv4Queue &queue, const TIfItem &adapter, int arpRate, bool wantPageTitle, int maxThreads,
               TResultHandler onResult, std::function<void()> onFinished);
    void Stop() { m_stop = true; }
    bool IsRunning() const { return m_running; }
    // Whether the last sweep asked the subnet with ARP (set when its sweep thread has ended).
    bool UsedArp() const { return m_usedArp; }

private:
    class TLookupThread;

    void batchDone(const QList<TEchoResult> &batch);
    void lookupDone(const TAddressResult &result);
    void startLookups();
    void finishIfDone();

    const TProbeFactory &m_probes;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_usedArp{false};
    std::thread m_thread;
    bool m_running = false;
    bool m_sweepDone = false;
    QString m_ifName;
    bool m_wantPageTitle = false;
    int m_maxThreads = 1;
    int m_lookupsRunning = 0;
    bool m_lookupStartFailureReported = false; // said once per sweep
    QList<TAddressResult> m_lookupsPending;
    TResultHandler m_onResult;
    std::function<void()> m_onFinished;
};
