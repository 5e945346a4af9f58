#pragma once

#include "net/IcmpSocket.h"
#include "net/NetPlatform.h"

#include <QByteArray>
#include <QList>
#include <atomic>
#include <cstdint>

// The Linux probes.  Adapters, routes and the neighbour table come from the kernel over
// rtnetlink; echo requests go out through an ICMP socket; names come from getnameinfo().
// Every object opens what it needs in the network namespace of the thread that uses it.

// Adapters from the kernel's link and address lists; the gateway from the main routing table.
class TInetConfig : public TPlatformInetConfig
{
public:
    // Every interface but loopback, in the kernel's index order.  Name is the interface
    // name; an interface with several IPv4 addresses ends with its last, one without any is
    // listed with Address and Mask 0; HWAddr is the link-layer address (the first six bytes;
    // zeros when the link has none).
    bool GetInterfaces(TIfList &list) override;
    // The gateway of the first usable default route (unicast, in the main table, next hop not
    // dead or link-down) in the kernel's order, which is that of the route metrics.
    bool GetDefaultGateway(uint32_t &gateway) override;
};

// One row of the neighbour table in the terms the lookup rules use.
struct TNeighRow
{
    enum TType
    {
        Other = 1,
        Invalid = 2,
        Dynamic = 3,
        Static = 4
    };
    uint32_t Address = 0; // host order
    TType Type = Other;
    QByteArray HWAddr; // as long as the link's hardware address
};

// Echo requests and the neighbour table.
//
// The echo socket is opened by the constructor: the unprivileged ping socket (allowed when the
// user's group lies in net.ipv4.ping_group_range), else a raw ICMP socket (needs CAP_NET_RAW).
// With neither, every SendEcho gives false; TLinuxProbeFactory::EchoUnavailableReason says why.
//
// A reply counts only when it answers this prober's own request: the kernel hands a ping
// socket only the replies to its own identifier, and both kinds check the sequence number
// (a raw socket, which sees every ICMP message of the namespace, also the identifier, which
// is unique among the probers of the process).  An error report (destination unreachable,
// time exceeded, parameter problem, source quench) about this request gives false with its
// time stored.
class TPing : public TPlatformPing
{
public:
    using TSocketKind = IcmpSocket::TSocketKind;

    // Auto: the ping socket when allowed, else a raw socket.  The other two only for tests.
    explicit TPing(TSocketKind kind = TSocketKind::Auto);

    bool SendEcho(uint32_t address, uint32_t timeoutMs, uint32_t &rtt) override;
    bool GetHWAddr(uint32_t address, THWAddr &mac) override;

    // The kind of socket in use; Auto when none could be opened.
    TSocketKind SocketKind() const { return m_echo.Kind; }

    // The whole IPv4 neighbour table in the kernel's order: NUD_PERMANENT rows are static,
    // NUD_INCOMPLETE, NUD_FAILED and rows without a state invalid, all other states dynamic.
    static bool ReadNeighbourTable(QList<TNeighRow> &rows);
    // The lookup rules on rows already read: dynamic and static rows of the address match,
    // the last match wins, its hardware address (cut to six bytes) fills the front of a zeroed
    // `mac`.  `mac` is left as it was when no row matched.
    static bool PickNeighbour(const QList<TNeighRow> &rows, uint32_t address, THWAddr &mac);
    // The row type of a kernel neighbour state (NUD_* bits).
    static TNeighRow::TType TypeOfState(uint16_t state);

    // The echo request data.
    static constexpr char EchoData[] = "abcdefghijklmnopqrstuvwabcdefghi";
    static constexpr int EchoDataSize = 32;

private:
    IcmpSocket::TEchoSocket m_echo;
};

// Reverse lookup through the system's resolver (getnameinfo with NI_NAMEREQD).
class THostInfo : public TPlatformHostInfo
{
public:
    bool LookupHostName(uint32_t address, QString &name) override;
};

// Friendly adapter names: an interface's alias ("ip link set <if> alias <text>"), where set.
class TIfNameMap : public TPlatformIfNameMap
{
public:
    TIfNameMap() { Reload(); }
    void Reload() override;
};

// The Linux probes for the scan engine.
class TLinuxProbeFactory : public TProbeFactory
{
public:
    std::unique_ptr<TPlatformInetConfig> CreateInetConfig() const override;
    std::unique_ptr<TPlatformPing> CreatePing() const override;
    std::unique_ptr<TPlatformHostInfo> CreateHostInfo() const override;
    std::unique_ptr<TPlatformEchoSweep> CreateEchoSweep() const override;
    std::unique_ptr<TPlatformArpSweep> CreateArpSweep() const override;
    std::unique_ptr<TPlatformNameQuery> CreateNameQuery() const override;
    // Empty when the calling thread can open a ping or a raw ICMP socket; otherwise what is
    // wrong and how to grant the program CAP_NET_RAW.
    QString EchoUnavailableReason() const override;
};
