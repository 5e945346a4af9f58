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
// addresses that answered, at most MaxThreads at a time.  Every address's result comes to
// the result handler on the thread that owns this object (the main thread), one at a time,
// exactly as a worker's hand-back would; silent addresses come too (ResultFlags 0).
//
//     TFastSweep sweep(probes);
//     sweep.Start(queue, ifName, wantPageTitle, maxThreads, onResult, onFinished);
//
// Stop() sends no further requests; the addresses already probed still get their lookups and
// results.  onFinished runs once, after the last result.  Destroying the object stops the
// sweep, waits for the sweep thread (at most about one echo timeout) and drops the results of
// lookups still running.
class TFastSweep : public QObject
{
    Q_OBJECT

public:
    using TResultHandler = std::function<void(const TAddressResult &)>;

    static constexpr uint32_t EchoTimeoutMs = 1000;

    explicit TFastSweep(const TProbeFactory &probes, QObject *parent = nullptr);
    ~TFastSweep() override;

    // Takes over the queue and starts; false (nothing started, the queue left as it was) when
    // the probes have no echo sweep or a sweep is running.
    bool Start(TIPv4Queue &queue, const QString &ifName, bool wantPageTitle, int maxThreads,
               TResultHandler onResult, std::function<void()> onFinished);
    void Stop() { m_stop = true; }
    bool IsRunning() const { return m_running; }

private:
    void batchDone(const QList<TEchoResult> &batch);
    void lookupDone(const TAddressResult &result);
    void startLookups();
    void finishIfDone();

    const TProbeFactory &m_probes;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    bool m_running = false;
    bool m_sweepDone = false;
    QString m_ifName;
    bool m_wantPageTitle = false;
    int m_maxThreads = 1;
    int m_lookupsRunning = 0;
    QList<TAddressResult> m_lookupsPending;
    TResultHandler m_onResult;
    std::function<void()> m_onFinished;
};
