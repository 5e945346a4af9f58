#pragma once

#include "net/NetPlatform.h"
#include "scan/AddressResult.h"
#include "thread/HandBackThread.h"
#include "types/HWAddr.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

// Probes one IPv4 address on a thread of its own and hands the result back to the thread that
// created it (the main thread), with THandBackThread's guarantees.  Never reused: one worker
// per address.
//
//     auto *w = new TWorkerThread(address, wantPageTitle, probeFactory);
//     w->SetIfName(adapterName);
//     w->SetHandBack(receiver, [](TWorkerThread *w) { ... read w->Result ... });
//     if (!w->Start()) delete w;
//
// Every field the body reads is set before the start.  The body sends the echo (1000 ms),
// reads the neighbour table, looks the name up when either answered, and fetches the page
// title when the echo answered and titles are wanted.  The callback runs once, in the creating
// thread, while the worker waits; it must not delete the worker.
class TWorkerThread : public THandBackThread
{
    Q_OBJECT

public:
    using THandBack = std::function<void(TWorkerThread *)>;

    static constexpr uint StackSizeBytes = 4 * 1024 * 1024;
    static constexpr uint32_t EchoTimeoutMs = 1000;

    // Creates the worker's own Pinger and Resolver from the factory (in the calling thread).
    TWorkerThread(uint32_t address, bool wantPageTitle, const TProbeFactory &probes = PlatformProbes());
    // The same with a factory pointer; nullptr means the platform's probes.
    TWorkerThread(uint32_t address, bool wantPageTitle, const TProbeFactory *probes);
    // Waits for the thread if it still runs, then frees Resolver, then Pinger.
    ~TWorkerThread() override;

    // Hands the chosen adapter's name to the Pinger.
    void SetIfName(const QString &ifName);
    // The callback run in the creating thread after the body.  `receiver` must live in the
    // creating thread; the callback is skipped when it is gone.
    void SetHandBack(QObject *receiver, THandBack handBack);

    // What the probes found, read by the hand-back callback.  A new worker has the address set
    // and everything else zero or empty.
    TAddressResult Result;
    std::unique_ptr<TPlatformPing> Pinger;       // the worker's own echo/neighbour prober
    std::unique_ptr<TPlatformHostInfo> Resolver; // the worker's own name lookup
    bool WantPageTitle = false;                  // fetch the title when the echo answered

protected:
    // The probe sequence.
    void Execute() override;
    void HandBack() override;

private:
    THandBack m_handBack;
};
