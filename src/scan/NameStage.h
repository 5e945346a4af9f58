#pragma once

#include "net/NetPlatform.h"
#include "types/HWAddr.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <array>
#include <atomic>
#include <functional>
#include <thread>

// The name sources of a scan's end (multicast DNS, NetBIOS, UPnP): every device that answered
// the sweep is asked by each source switched on, all at once on a thread of its own
// (TPlatformNameQuery), within TimeoutMs.  The replies come back on the thread that owns this
// object.
//
// A device that did not answer a source is not asked by it again for SilentMinutes (kept per
// MAC for the life of this object), so silent devices cost nothing on the next scans; a source
// that answered is asked every time.
//
//     TNameStage stage(probes);
//     if (!stage.Start(adapter, devices, sources, onDone)) ... nothing to ask ...
//
// Stop() ends the query within about a tenth of a second; onDone still runs.  Destroying the
// object stops it, waits for its thread and drops the replies.
class TNameStage : public QObject
{
    Q_OBJECT

public:
    static constexpr uint32_t TimeoutMs = 1000;
    static constexpr int SilentMinutes = 60;

    struct TSources
    {
        bool Mdns = true;
        bool NetBios = true;
        bool Upnp = true;
        bool Any() const { return Mdns || NetBios || Upnp; }
    };
    struct TDevice
    {
        uint32_t Address = 0; // host order
        THWAddr HWAddr;
    };
    using TDone = std::function<void(const QList<TNameReply> &)>;

    explicit TNameStage(const TProbeFactory &probes, QObject *parent = nullptr);
    ~TNameStage() override;

    // Starts the query; false (nothing started, onDone not called) when the probes have no
    // name query, no source is on, a query runs, or every device is remembered silent for
    // every source on.
    bool Start(const TIfItem &adapter, const QList<TDevice> &devices, const TSources &sources, TDone onDone);
    void Stop() { m_stop = true; }
    bool IsRunning() const { return m_running; }
    // The time limit of the next queries (tests).
    void SetTimeoutMs(uint32_t timeoutMs) { m_timeoutMs = timeoutMs; }

    // Whether the source (0 mDNS, 1 NetBIOS, 2 UPnP) counts a MAC as silent now.
    bool IsSilent(const THWAddr &mac, int source) const;

private:
    void finished(const QList<TNameReply> &replies);

    const TProbeFactory &m_probes;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    bool m_running = false;
    uint32_t m_timeoutMs = TimeoutMs;
    TDone m_onDone;
    QList<TNameRequest> m_requests;
    QHash<uint32_t, THWAddr> m_macOf; // of the devices asked
    QHash<THWAddr, std::array<QDateTime, 3>> m_silentUntil;
};
