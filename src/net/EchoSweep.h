#pragma once

#include "net/IcmpSocket.h"
#include "net/NetPlatform.h"

#include <cstdint>

// The Linux echo sweep: one ICMP socket (the ping socket where allowed, else a raw one) sends
// the echo requests of a whole range and matches the replies by identifier and sequence; the
// neighbour table is read once per batch, after the batch's echo timeout.
//
// Pacing: every request to an address without a neighbour entry makes the kernel create one,
// which stays unresolved for about three seconds and cannot be reclaimed meanwhile; an entry
// that resolved stays until it goes stale, which takes far longer.  The kernel shares one limit
// (gc_thresh3, 1024 by default) among all namespaces and drops new entries beyond it.  So the
// sweep keeps (requests of the last ResolveWindowMs) + (neighbours found in the last
// ResolvedHoldMs) below the limit less a reserve for everything else, sending in rounds every
// RoundMs: a /24 goes out in one round, a /20 at roughly 300 addresses a second.
class TEchoSweep : public TPlatformEchoSweep
{
public:
    struct TPacing
    {
        int TableLimit = 0; // 0: the kernel's gc_thresh3 (1024 when unreadable)
        int Reserve = 128;  // entries left for everything else on the machine
        int ResolveWindowMs = 3200;
        int ResolvedHoldMs = 60'000;
        int RoundMs = 50;
    };

    using TSocketKind = IcmpSocket::TSocketKind;

    explicit TEchoSweep(TSocketKind kind = TSocketKind::Auto);

    void SetPacing(const TPacing &pacing) { m_pacing = pacing; }
    TSocketKind SocketKind() const { return m_echo.Kind; }

    bool Sweep(const TNextAddress &next, uint32_t timeoutMs, const std::atomic<bool> &stop,
               const TBatchDone &batchDone) override;

    // The kernel's neighbour-table limit (gc_thresh3); 1024 when unreadable.
    static int KernelTableLimit();

private:
    IcmpSocket::TEchoSocket m_echo;
    TPacing m_pacing;
};
