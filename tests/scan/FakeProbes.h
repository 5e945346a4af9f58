/*
 * Stands in for the platform probes, answering from tables that a test fills in on FakeNetwork.
 * The scan engine asks FakeNetwork, as a TProbeFactory, for each probe, and every fake keeps a
 * reference to it. The network must therefore outlive the probes it hands out. Probes see it only
 * as const, so the counters they bump are mutable atomics and the recorded name requests sit
 * behind a mutex. The configured delays let tests measure how many echoes or lookups overlap.
 */
#pragma once

// Probes that answer from a table instead of the network, for tests of the scan engine.

#include "net/IPv4.h"
#include "net/NetPlatform.h"

#include <QElapsedTimer>
#include <QHash>
#include <QMutex>
#include <QThread>
#include <atomic>

// Holds one host's answers, keyed in FakeNetwork::hosts; an address missing from that table gets
// no answer from any probe.
struct FakeHost
{
    THWAddr mac;      // all zero: no neighbour entry
    bool echo = true; // answers echo requests
    uint32_t rtt = 3; // milliseconds
    QString name;     // reverse name; empty: none
    QByteArray page;  // web page body; empty: no web server
};

class FakeNetwork : public TProbeFactory
{
public:
    TIfList adapters;
    bool hasGateway = false;
    uint32_t gateway = 0;                      // network order
    QHash<uint32_t, FakeHost> hosts;           // by host-order address
    int echoDelayMs = 2;                       // how long each echo takes
    QString echoProblem;                       // what EchoUnavailableReason says
    bool echoSweep = false;                    // offers an echo sweep (the fast scan)
    int sweepBatch = 8;                        // addresses per batch of the echo sweep
    int lookupDelayMs = 0;                     // how long each name lookup takes
    bool nameQuery = false;                    // offers the name sources
    QHash<uint32_t, TDeviceNames> sourceNames; // what they say, by host-order address
    int nameDelayMs = 0;                       // how long a name query takes (less when stopped)

    // Every name query's requests, in order.
    mutable QMutex nameMutex;
    mutable QList<QList<TNameRequest>> nameRequests;

    // echoes counts requests from both FakePing and FakeEchoSweep; running and maxRunning cover
    // only FakePing's echoes.
    mutable std::atomic<int> running{0};
    mutable std::atomic<int> maxRunning{0};
    mutable std::atomic<int> echoes{0};
    mutable std::atomic<int> lookups{0};
    mutable std::atomic<int> fetches{0};
    mutable std::atomic<int> lookupsRunning{0};
    mutable std::atomic<int> maxLookupsRunning{0};

    void addHost(const QString &ip, const FakeHost &host) { hosts.insert(ParseIPv4(ip), host); }

    std::unique_ptr<TPlatformInetConfig> CreateInetConfig() const override;
    std::unique_ptr<TPlatformPing> CreatePing() const override;
    std::unique_ptr<TPlatformHostInfo> CreateHostInfo() const override;
    std::unique_ptr<TPlatformEchoSweep> CreateEchoSweep() const override;
    std::unique_ptr<TPlatformNameQuery> CreateNameQuery() const override;
    QString EchoUnavailableReason() const override { return echoProblem; }
};

// Increments running and raises maxRunning if the new count is higher. When compare_exchange_weak
// fails it reloads seen, so the loop retries only while this count still beats the stored maximum.
// If running goes from 2 to 3 with a maximum of 2, it stores 3. If another thread has already
// stored 4, seen becomes 4 and the loop ends.
inline void countRunning(std::atomic<int> &running, std::atomic<int> &maxRunning)
{
    const int now = ++running;
    int seen = maxRunning.load();
    while (now > seen && !maxRunning.compare_exchange_weak(seen, now)) {
    }
}

inline THWAddr fakeMac(int a, int b, int c, int d, int e, int f)
{
    THWAddr mac;
    mac.bytes = {uint8_t(a), uint8_t(b), uint8_t(c), uint8_t(d), uint8_t(e), uint8_t(f)};
    return mac;
}

inline TIfItem fakeAdapter(const QString &name, const QString &address, const QString &mask,
                           const THWAddr &mac)
{
    TIfItem item;
    item.Name = name;
    item.Address = ParseIPv4Net(address);
    item.Mask = ParseIPv4Net(mask);
    item.HWAddr = mac;
    return item;
}

class FakeInetConfig : public TPlatformInetConfig
{
public:
    explicit FakeInetConfig(const FakeNetwork &net) : m_net(net) {}
    // Appends rather than replaces, and reports failure when no adapters are configured.
    bool GetInterfaces(TIfList &list) override
    {
        list.append(m_net.adapters);
        return !m_net.adapters.isEmpty();
    }
    bool GetDefaultGateway(uint32_t &gateway) override
    {
        if (!m_net.hasGateway)
            return false;
        gateway = m_net.gateway;
        return true;
    }

private:
    const FakeNetwork &m_net;
};

class FakePing : public TPlatformPing
{
public:
    explicit FakePing(const FakeNetwork &net) : m_net(net) {}
    // The running count covers only the sleep, so overlapping calls show up in maxRunning. A
    // missing host, or one with echo off, counts as no reply and leaves rtt untouched.
    bool SendEcho(uint32_t address, uint32_t, uint32_t &rtt) override
    {
        countRunning(m_net.running, m_net.maxRunning);
        ++m_net.echoes;
        QThread::msleep(m_net.echoDelayMs);
        --m_net.running;
        const auto it = m_net.hosts.constFind(address);
        if (it == m_net.hosts.constEnd() || !it->echo)
            return false;
        rtt = it->rtt;
        return true;
    }
    bool GetHWAddr(uint32_t address, THWAddr &mac) override
    {
        const auto it = m_net.hosts.constFind(address);
        if (it == m_net.hosts.constEnd() || IsNullHWAddr(it->mac))
            return false;
        mac = it->mac;
        return true;
    }

protected:
    bool HttpGet(const QString &url, QByteArray &body) override
    {
        ++m_net.fetches;
        const auto it = m_net.hosts.constFind(ParseIPv4(url.mid(7)));
        if (it == m_net.hosts.constEnd() || it->page.isEmpty())
            return false;
        body = it->page;
        return true;
    }

private:
    const FakeNetwork &m_net;
};

class FakeHostInfo : public TPlatformHostInfo
{
public:
    explicit FakeHostInfo(const FakeNetwork &net) : m_net(net) {}
    bool LookupHostName(uint32_t address, QString &name) override
    {
        ++m_net.lookups;
        countRunning(m_net.lookupsRunning, m_net.maxLookupsRunning);
        QThread::msleep(m_net.lookupDelayMs);
        --m_net.lookupsRunning;
        // Cleared first so that a failed lookup leaves the caller an empty name.
        name.clear();
        const auto it = m_net.hosts.constFind(address);
        if (it == m_net.hosts.constEnd() || it->name.isEmpty())
            return false;
        name = it->name;
        return true;
    }

private:
    const FakeNetwork &m_net;
};

// Answers a batch of addresses per echo delay from the host table.
class FakeEchoSweep : public TPlatformEchoSweep
{
public:
    explicit FakeEchoSweep(const FakeNetwork &net) : m_net(net) {}
    // Pulls up to sweepBatch addresses per batch, sleeps echoDelayMs once per batch and passes
    // only non-empty batches to batchDone. stop is checked only between batches. With 20 addresses
    // and a batch of 8, the batches are 8, 8 and 4. With exactly 16, a third pass finds next
    // exhausted, sleeps and reports nothing. Addresses absent from hosts get a default-built
    // result.
    bool Sweep(const TNextAddress &next, uint32_t, const std::atomic<bool> &stop,
               const TBatchDone &batchDone) override
    {
        bool more = true;
        while (more && !stop) {
            QList<TEchoResult> batch;
            uint32_t address = 0;
            // The size test comes first, so next is not called once a batch is full. Assigning to
            // more is what ends the outer loop once next runs dry.
            while (batch.size() < m_net.sweepBatch && (more = next(address))) {
                ++m_net.echoes;
                TEchoResult result;
                result.Address = address;
                const auto it = m_net.hosts.constFind(address);
                if (it != m_net.hosts.constEnd()) {
                    result.EchoReply = it->echo;
                    result.RTT = it->echo ? it->rtt : 0;
                    result.HasHWAddr = !IsNullHWAddr(it->mac);
                    result.HWAddr = it->mac;
                }
                batch.append(result);
            }
            QThread::msleep(m_net.echoDelayMs);
            if (!batch.isEmpty())
                batchDone(batch);
        }
        return true;
    }

private:
    const FakeNetwork &m_net;
};

inline std::unique_ptr<TPlatformEchoSweep> FakeNetwork::CreateEchoSweep() const
{
    // Returns nullptr unless echoSweep is set, so each test chooses whether a sweep is offered.
    if (!echoSweep)
        return nullptr;
    return std::make_unique<FakeEchoSweep>(*this);
}

inline std::unique_ptr<TPlatformInetConfig> FakeNetwork::CreateInetConfig() const
{
    return std::make_unique<FakeInetConfig>(*this);
}
inline std::unique_ptr<TPlatformPing> FakeNetwork::CreatePing() const
{
    return std::make_unique<FakePing>(*this);
}
inline std::unique_ptr<TPlatformHostInfo> FakeNetwork::CreateHostInfo() const
{
    return std::make_unique<FakeHostInfo>(*this);
}

// Answers each source asked with what sourceNames holds for the address; a source without a
// name there stays silent.
class FakeNameQuery : public TPlatformNameQuery
{
public:
    explicit FakeNameQuery(const FakeNetwork &net) : m_net(net) {}
    // Records the requests before waiting, so tests see a query even if it is stopped early. The
    // wait polls stop every 2 ms, which can cut nameDelayMs short. A reply is added only when at
    // least one requested source has a name for that address.
    QList<TNameReply> Query(const TIfItem &, const QList<TNameRequest> &requests, uint32_t,
                            const std::atomic<bool> &stop) override
    {
        {
            QMutexLocker lock(&m_net.nameMutex);
            m_net.nameRequests.append(requests);
        }
        QElapsedTimer clock;
        clock.start();
        while (!stop && clock.elapsed() < m_net.nameDelayMs)
            QThread::msleep(2);
        QList<TNameReply> replies;
        for (const TNameRequest &request : requests) {
            const TDeviceNames names = m_net.sourceNames.value(request.Address);
            TNameReply reply;
            reply.Address = request.Address;
            if (request.Mdns && !names.Mdns.isEmpty()) {
                reply.Names.Mdns = names.Mdns;
                reply.MdnsAnswered = true;
            }
            if (request.NetBios && !names.NetBios.isEmpty()) {
                reply.Names.NetBios = names.NetBios;
                reply.NetBiosAnswered = true;
            }
            // The model and maker are copied only together with a non-empty UPnP name.
            if (request.Upnp && !names.Upnp.isEmpty()) {
                reply.Names.Upnp = names.Upnp;
                reply.Names.UpnpModel = names.UpnpModel;
                reply.Names.UpnpMaker = names.UpnpMaker;
                reply.UpnpAnswered = true;
            }
            if (reply.MdnsAnswered || reply.NetBiosAnswered || reply.UpnpAnswered)
                replies.append(reply);
        }
        return replies;
    }

private:
    const FakeNetwork &m_net;
};

inline std::unique_ptr<TPlatformNameQuery> FakeNetwork::CreateNameQuery() const
{
    if (!nameQuery)
        return nullptr;
    return std::make_unique<FakeNameQuery>(*this);
}
