#pragma once

#include "net/HttpClient.h"
#include "types/DeviceNames.h"
#include "types/HWAddr.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

// The network probes, one abstract class each, with one implementation per platform
// (NetLinux.h).  A caller creates a probe object, uses it on one thread and frees it.  Probes
// report every failure as false with an empty or unchanged output and never throw.

// One network adapter.
struct TIfItem
{
    QString Name;         // the adapter's identity, stored as "General/IfName"
    uint32_t Address = 0; // IPv4 address, network order; 0 when it has none
    uint32_t Mask = 0;    // subnet mask, network order; 0 when there is no address
    THWAddr HWAddr;       // the adapter's MAC
};

using TIfList = QList<TIfItem>;

// Adapter configuration queries.  Stateless.
class TPlatformInetConfig
{
public:
    virtual ~TPlatformInetConfig() = default;
    // Appends one item per adapter (loopback excepted) in the system's order; true when at
    // least one was listed.  The list is never emptied.
    virtual bool GetInterfaces(TIfList &list) = 0;
    // The first usable default gateway in the system's order, network order; `gateway` is
    // set only when one is found.
    virtual bool GetDefaultGateway(uint32_t &gateway) = 0;
};

// ICMP echo and neighbour-table lookup, plus the web-page title probe.  One per worker.
class TPlatformPing
{
public:
    QString IfName; // the adapter chosen for the scan; set before the worker starts

    virtual ~TPlatformPing() = default;
    // One echo request with the fixed 32-byte data "abcdefghijklmnopqrstuvwabcdefghi" to a
    // host-order address.  True when an echo reply came back within the timeout; `rtt` (ms)
    // is set then, and also for an error report (which gives false).
    virtual bool SendEcho(uint32_t address, uint32_t timeoutMs, uint32_t &rtt) = 0;
    // The MAC of a host-order address from the neighbour table (dynamic or static rows of any
    // interface; the last matching row wins; a shorter hardware address fills the front).
    // `mac` is left untouched when no row matched.
    virtual bool GetHWAddr(uint32_t address, THWAddr &mac) = 0;

    // Fetches "http://" + the dotted address and reads the text between the first "<TITLE>"
    // and the first "</TITLE>" (letter case ignored, the title keeps its own).  True when
    // both tags were found; the title may be empty.  `title` is empty on false.
    bool FetchPageTitle(uint32_t address, QString &title);

    // The title rule on a body already fetched.  The title is cut to MaxTitleLength
    // characters: it becomes the device's comment, stored and shown, and a page may hold
    // megabytes between the tags.
    static bool ExtractPageTitle(const QByteArray &body, QString &title);
    static constexpr qsizetype MaxTitleLength = 256;

    // What one title fetch may cost at most (see THttpLimits): a device is outside input.  A
    // body beyond MaxBodyBytes is cut there, and one that ends early (a reset, fewer bytes
    // than announced) is kept as far as it came; a fetch that hits a time limit gives false.
    using THttpLimits = ::THttpLimits;
    static THttpLimits HttpLimits();
    // For tests only: shorter limits.  Call before any fetch runs.
    static void SetHttpLimitsForTest(const THttpLimits &limits);

protected:
    // One plain HTTP/1.0 GET, redirects not followed; the body of any status, also of a reply
    // without a status line (HTTP/0.9).  False when no
    // response could be had.  Tests replace it.
    virtual bool HttpGet(const QString &url, QByteArray &body);
};

// What the echo sweep found out about one address.
struct TEchoResult
{
    uint32_t Address = 0;   // host order
    bool EchoReply = false; // an echo reply came back within the timeout
    uint32_t RTT = 0;       // ms; meaningful only with EchoReply
    bool HasHWAddr = false; // the neighbour table had a row for the address
    THWAddr HWAddr;         // zeros unless HasHWAddr
};

// Echo requests to many addresses at once, then the neighbour table, as TPlatformPing does
// for one: every silent address costs the same one echo timeout, so they wait together.
class TPlatformEchoSweep
{
public:
    using TNextAddress = std::function<bool(uint32_t &address)>;
    using TBatchDone = std::function<void(const QList<TEchoResult> &results)>;

    virtual ~TPlatformEchoSweep() = default;
    // Probes every address that `next` hands out (host order; false when there are no more),
    // and blocks until all are done.  The results come to `batchDone` in batches, on the
    // calling thread, every address in exactly one batch.  Once `stop` is set no more
    // requests go out and `next` is not called again; the addresses already sent still get
    // their results.  False when no echo request could be sent at all (every result then says
    // no reply, and the neighbour table is still read).
    virtual bool Sweep(const TNextAddress &next, uint32_t timeoutMs, const std::atomic<bool> &stop,
                       const TBatchDone &batchDone) = 0;
};

// ARP requests to the addresses of the adapter's own subnet through a packet socket, which
// needs CAP_NET_RAW; then an echo request to every address that answered.
class TPlatformArpSweep
{
public:
    using TNextAddress = TPlatformEchoSweep::TNextAddress;
    using TBatchDone = TPlatformEchoSweep::TBatchDone;

    virtual ~TPlatformArpSweep() = default;
    // Asks on `adapter` for every address that `next` hands out (host order, all inside the
    // adapter's subnet), at most `requestsPerSecond` requests a second, and asks the silent
    // ones once more at the end.  Blocks until all are done.  The results come to `batchDone`
    // as TEchoResult, on the calling thread, every address in exactly one batch: an address
    // that answered with its MAC (HasHWAddr) and whether its echo came back within
    // `echoTimeoutMs`; a silent one with neither; the adapter's own address with its echo only.
    // Once `stop` is set no more requests go out and `next` is not called again; the addresses
    // taken so far still get their results.  False, with nothing taken from `next`, when the
    // packet socket cannot be opened (the program lacks CAP_NET_RAW) or the adapter is unknown.
    virtual bool Sweep(const TIfItem &adapter, const TNextAddress &next, uint32_t echoTimeoutMs,
                       int requestsPerSecond, const std::atomic<bool> &stop, const TBatchDone &batchDone) = 0;
};

// Reverse name lookup.  Stateless.
class TPlatformHostInfo
{
public:
    virtual ~TPlatformHostInfo() = default;
    // The resolver's name for a host-order address, exactly as given; `name` is empty and the
    // result false when there is none.
    virtual bool LookupHostName(uint32_t address, QString &name) = 0;
};

// One device the name sources ask, and which of them.
struct TNameRequest
{
    uint32_t Address = 0; // host order
    bool Mdns = false;    // multicast DNS reverse lookup
    bool NetBios = false; // NetBIOS node status
    bool Upnp = false;    // SSDP search reply and UPnP description
};

// What the name sources found out about one device.  A source "answered" when the device
// replied in its protocol at all (with or without a name), so that one that stays silent can be
// left out of the next scans for a while.
struct TNameReply
{
    uint32_t Address = 0; // host order
    TDeviceNames Names;   // Mdns, NetBios and the Upnp fields; Dns stays empty
    bool MdnsAnswered = false;
    bool NetBiosAnswered = false;
    bool UpnpAnswered = false;
};

// The name sources besides the resolver, for many devices at once: one socket per source, all
// devices asked together, replies matched to the question and to their sender as they come.
class TPlatformNameQuery
{
public:
    virtual ~TPlatformNameQuery() = default;
    // Asks every request's sources on `adapter` and blocks until each has answered or
    // `timeoutMs` has passed (or `stop` is set).  One reply per request that any source
    // answered, in no particular order.
    virtual QList<TNameReply> Query(const TIfItem &adapter, const QList<TNameRequest> &requests,
                                    uint32_t timeoutMs, const std::atomic<bool> &stop) = 0;
};

// Adapter name -> friendlier name.
class TPlatformIfNameMap
{
public:
    virtual ~TPlatformIfNameMap() = default;
    // Refills the map; the base class only empties it.
    virtual void Reload();
    // The friendly name of an adapter (names compared without regard to letter case); empty
    // when there is none.
    QString FriendlyName(const QString &ifName) const;
    void SetFriendlyName(const QString &ifName, const QString &friendly);

protected:
    QList<QPair<QString, QString>> m_names;
};

// The program's one adapter-name map (the platform's class).
TPlatformIfNameMap &IfNameMap();

// The short adapter name shown to the user: the friendly name when the map has one, cut to
// at most 32 bytes, and cut before its last blank when it is then exactly 32 bytes long.
QString AdapterDisplayName(const QString &ifName);

// Creates the probe objects.  The scan engine takes one, so tests can hand it fakes.
class TProbeFactory
{
public:
    virtual ~TProbeFactory() = default;
    virtual std::unique_ptr<TPlatformInetConfig> CreateInetConfig() const = 0;
    virtual std::unique_ptr<TPlatformPing> CreatePing() const = 0;
    virtual std::unique_ptr<TPlatformHostInfo> CreateHostInfo() const = 0;
    // The echo sweep of the fast scan; null where the platform has none (the scan then probes
    // one address per worker).
    virtual std::unique_ptr<TPlatformEchoSweep> CreateEchoSweep() const { return nullptr; }
    // The ARP sweep of the fast scan for the adapter's subnet; null where the platform has none.
    // Whether it may send is known only when it starts (TPlatformArpSweep::Sweep).
    virtual std::unique_ptr<TPlatformArpSweep> CreateArpSweep() const { return nullptr; }
    // The name sources besides the resolver; null where the platform has none.
    virtual std::unique_ptr<TPlatformNameQuery> CreateNameQuery() const { return nullptr; }
    // Empty when echo requests can be sent; otherwise a message for the user that says why
    // not and what to do.
    virtual QString EchoUnavailableReason() const { return {}; }
};

// The platform's probes.
const TProbeFactory &PlatformProbes();
