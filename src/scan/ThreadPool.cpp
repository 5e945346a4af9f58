#include "ThreadPool.h"

#include <QMetaObject>

TWorkerThread::TWorkerThread(uint32_t address, bool wantPageTitle, const TProbeFactory &probes)
    : Pinger(probes.CreatePing()), Resolver(probes.CreateHostInfo())
{
    setStackSize(StackSizeBytes);
    IPAddr = address;
    WantPageTitle = wantPageTitle;
    // Free on terminate: once the body (and with it the hand-back) is over.
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

TWorkerThread::TWorkerThread(uint32_t address, bool wantPageTitle, const TProbeFactory *probes)
    : TWorkerThread(address, wantPageTitle, probes ? *probes : PlatformProbes())
{}

TWorkerThread::~TWorkerThread()
{
    wait();
    Resolver.reset();
    Pinger.reset();
}

TScanResult TWorkerThread::Result() const
{
    TScanResult result;
    result.IPAddr = IPAddr;
    result.HWAddr = HWAddr;
    result.ResultFlags = ResultFlags;
    result.RTT = RTT;
    result.HostName = HostName;
    result.PageTitle = PageTitle;
    return result;
}

void TWorkerThread::SetIfName(const QString &ifName)
{
    if (Pinger)
        Pinger->IfName = ifName;
}

void TWorkerThread::SetHandBack(QObject *receiver, THandBack handBack)
{
    Q_ASSERT_X(!receiver || receiver->thread() == thread(), "TWorkerThread::SetHandBack",
               "the receiver must live in the thread that created the worker");
    m_receiver = receiver;
    m_handBack = std::move(handBack);
}

void TWorkerThread::run()
{
    try {
        Execute();
    } catch (...) {
        // The hand-back still runs and sees the fields as they stood.
    }
    if (m_handBack)
        QMetaObject::invokeMethod(
            this, [this] { RunHandBack(); }, Qt::BlockingQueuedConnection);
}

void TWorkerThread::Execute()
{
    if (!Pinger || !Resolver)
        return;

    if (Pinger->SendEcho(IPAddr, EchoTimeoutMs, RTT))
        ResultFlags |= rfEchoReply;

    if (Pinger->GetHWAddr(IPAddr, HWAddr))
        ResultFlags |= rfHWAddr;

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

void TWorkerThread::RunHandBack()
{
    if (m_handedBack)
        return;
    m_handedBack = true;
    if (!m_receiver)
        return; // the receiver is gone: nobody to hand the result to
    try {
        m_handBack(this);
    } catch (...) {
        // An exception must not unwind through the event loop; the worker goes on ending.
    }
}
