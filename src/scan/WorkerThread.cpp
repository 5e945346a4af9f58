/*
 * Runs the probe sequence for one address on a worker thread, collecting every finding into the
 * Result record and raising one flag bit for each probe that answered. The hand-back passes the
 * worker to the stored callback so that it can read Result.
 */
#include "WorkerThread.h"

TWorkerThread::TWorkerThread(uint32_t address, bool wantPageTitle, const TProbeFactory &probes)
    : Pinger(probes.CreatePing()), Resolver(probes.CreateHostInfo())
{
    setStackSize(StackSizeBytes);
    Result.IPAddr = address;
    WantPageTitle = wantPageTitle;
}

TWorkerThread::TWorkerThread(uint32_t address, bool wantPageTitle, const TProbeFactory *probes)
    : TWorkerThread(address, wantPageTitle, probes ? *probes : PlatformProbes())
{}

TWorkerThread::~TWorkerThread()
{
    // Waiting before the resets keeps the body from using a prober that has already been freed.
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
    // An empty callback registers no receiver.
    if (m_handBack)
        SetHandBackReceiver(receiver);
}

void TWorkerThread::Execute()
{
    if (!Pinger || !Resolver)
        return;
    // Execute returns above before reaching this line when either prober is missing, so Result
    // then keeps only its address.
    TAddressResult &r = Result;

    if (Pinger->SendEcho(r.IPAddr, EchoTimeoutMs, r.RTT))
        r.ResultFlags |= rfEchoReply;

    if (Pinger->GetHWAddr(r.IPAddr, r.HWAddr))
        r.ResultFlags |= rfHWAddr;

    // A name lookup follows only when the echo or the neighbour table answered, while the title
    // fetch needs the echo itself.
    if (r.ResultFlags != 0) {
        r.HostName.clear();
        Resolver->LookupHostName(r.IPAddr, r.HostName);
    }

    if ((r.ResultFlags & rfEchoReply) && WantPageTitle) {
        r.PageTitle.clear();
        if (Pinger->FetchPageTitle(r.IPAddr, r.PageTitle))
            r.ResultFlags |= rfPageTitle;
    }
}

void TWorkerThread::HandBack()
{
    m_handBack(this);
}
