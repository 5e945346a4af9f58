#pragma once

#include "net/NetPlatform.h"
#include "scan/ScanResult.h"
#include "types/HWAddr.h"

#include <QPointer>
#include <QString>
#include <QThread>
#include <cstdint>
#include <functional>
#include <memory>

// Probes one IPv4 address on a thread of its own and hands the result back to the thread that
// created it (the main thread).  Never reused: one worker per address.
//
//     auto *w = new TWorkerThread(address, wantPageTitle, probeFactory);
//     w->SetIfName(adapterName);
//     w->SetHandBack(receiver, [](TWorkerThread *w) { ... read the result fields ... });
//     w->start();
//
// Every field the body reads is set before start().  The body sends the echo (1000 ms), reads
// the neighbour table, looks the name up when either answered, and fetches the page title when
// the echo answered and titles are wanted.
//
// The hand-back:
//  - runs in the thread that created the worker (the worker object lives there), which must
//    run an event loop; it runs exactly once, after the body, also when the body threw;
//  - is synchronous: the worker thread blocks (a blocking queued call to the worker object)
//    until the callback has returned, so callbacks run one at a time and the worker is still
//    running, not yet finished, while its callback reads it;
//  - is skipped when the receiver has been destroyed meanwhile (or was null).  The receiver is only watched
//    (a QPointer), never called into from the worker thread; it must live in the creating
//    thread, where the watch is checked, so it cannot vanish between check and call.  The
//    worker then neither crashes nor waits: it ends and frees itself as usual.
// After the hand-back the thread ends and the worker deletes itself (deleteLater through
// QThread::finished, processed by the creating thread's event loop).  Nobody else deletes a
// worker, and the callback must not delete it.  A worker that is never started is deleted by
// its creator.
class TWorkerThread : public QThread
{
    Q_OBJECT

public:
    using THandBack = std::function<void(TWorkerThread *)>;

    static constexpr uint StackSizeBytes = 4 * 1024 * 1024;
    static constexpr uint32_t EchoTimeoutMs = 1000;

    // The results as one record.
    TScanResult Result() const;

    // Creates the worker's own Pinger and Resolver from the factory (in the calling thread).
    TWorkerThread(uint32_t address, bool wantPageTitle, const TProbeFactory &probes = PlatformProbes());
    // The same with a factory pointer; nullptr means the platform's probes.
    TWorkerThread(uint32_t address, bool wantPageTitle, const TProbeFactory *probes);
    // Waits for the thread if it still runs, then frees Resolver, then Pinger.
    ~TWorkerThread() override;

    // Hands the chosen adapter's name to the Pinger.
    void SetIfName(const QString &ifName);
    // The callback run in the creating thread after the body; see above.  `receiver` must live
    // in the creating thread.
    void SetHandBack(QObject *receiver, THandBack handBack);

    // Results, read by the hand-back callback.  A new worker has them zero or empty.
    QString HostName;                            // reverse-resolved name; empty when none
    uint32_t IPAddr = 0;                         // the address probed, host order
    THWAddr HWAddr;                              // from the neighbour table; zeros when none
    QString PageTitle;                           // the web page's title; empty unless fetched
    std::unique_ptr<TPlatformPing> Pinger;       // the worker's own echo/neighbour prober
    std::unique_ptr<TPlatformHostInfo> Resolver; // the worker's own name lookup
    uint32_t RTT = 0;                            // ms; meaningful only with rfEchoReply
    uint32_t ResultFlags = 0;                    // rfEchoReply | rfHWAddr | rfPageTitle
    bool WantPageTitle = false;                  // fetch the title when the echo answered

protected:
    void run() override;

private:
    // The probe sequence.
    void Execute();
    // Runs in the creating thread while the worker thread waits.
    void RunHandBack();

    QPointer<QObject> m_receiver;
    THandBack m_handBack;
    bool m_handedBack = false;
};
