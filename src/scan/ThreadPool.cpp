/*
 * Runs the probe sequence for one address on a worker thread and stores each finding in the
 * worker's own public fields, raising one ResultFlags bit for each probe that answered. The
 * hand-back callback then reads those fields.
 */
#include "ThreadPool.h"

TWorkerThread::TWorkerThread(uint32_t address, bool wantPageTitle, const TProbeFactory &probes)
    : Pinger(probes.CreatePing()), Resolver(probes.CreateHostInfo())
{
    setStackSize(StackSizeBytes);
    IPAddr = address;
    WantPageTitle = wantPageTitle;
}

// A null factory falls back to PlatformProbes(), and the call delegates to the reference
// constructor, which creates Pinger and Resolver.
TWorkerThread::TWorkerThread(uint32_t address, bool wantPageTitle, const TProbeFactory *probes)
    : TWorkerThread(address, wantPageTitle, probes ? *probes : PlatformProbes())
{}

TWorkerThread::~TWorkerThread()
{
    // Waiting first means the body can no longer be using Resolver or Pinger when they are freed.
    wait();
    Resolver.reset();
    Pinger.reset();
}

void TWorkerThread::SetIfName(const QString &ifName)
{
    if (Pinger)
        Pinger->IfName = ifName;
}

void TWorkerThread::SetHandBack(QObject *receiver, THandBack handBack)
{
    m_handBack = std::move(handBack);
    if (m_handBack)
        SetHandBackReceiver(receiver);
}

void TWorkerThread::Execute()
{
    if (!Pinger || !Resolver)
        return;

    if (Pinger->SendEcho(IPAddr, EchoTimeoutMs, RTT))
        ResultFlags |= rfEchoReply;

    if (Pinger->GetHWAddr(IPAddr, HWAddr))
        ResultFlags |= rfHWAddr;

    // The name lookup runs only when the echo or the neighbour table answered, so an address that
    // gave neither costs no lookup.
    if (ResultFlags != 0) {
        HostName.clear();
        Resolver->LookupHostName(IPAddr, HostName);
    }

    if ((ResultFlags & rfEchoReply) && WantPageTitle) {
        PageTitle.clear();
        if (Pinger->FetchPageTitle(IPAddr, PageTitle))
            ResultFlags |= rfPageTitle;
    }
}

void TWorkerThread::HandBack()
{
    m_handBack(this);
}
