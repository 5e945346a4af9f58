/*
 * Implements the Linux platform probes. Rtnetlink dumps give the interface list, interface
 * aliases, the default gateway and the neighbour table. Ping requests go through an ICMP ping or
 * raw socket, and reverse lookup uses getnameinfo. Each dump goes through TNetlink. Its restart
 * callback clears whatever the message callback has gathered so far, so a dump asked for again
 * does not add duplicates. Each public method catches all exceptions and reports them as failure.
 * The factory hands out one object per probe kind.
 */
#include "NetLinux.h"

#include "net/ArpSweep.h"
#include "net/EchoSweep.h"
#include "net/IcmpSocket.h"
#include "net/NameQuery.h"

#include "lang/LangClass.h"

#include <QFile>
#include <QMap>
#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <functional>
#include <linux/errqueue.h>
#include <linux/neighbour.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

// ---------------------------------------------------------------------------------------------
// rtnetlink

// Attributes of a netlink message, walked in order.
template <typename F> void ForEachAttribute(const rtattr *attr, int length, F &&f)
{
    // RTA_OK checks the remaining length, so an attribute that would run past the message ends the
    // walk.
    for (; RTA_OK(attr, length); attr = RTA_NEXT(attr, length))
        f(attr);
}

QByteArray AttributeBytes(const rtattr *attr)
{
    // Copies the attribute payload without its header.
    return QByteArray(static_cast<const char *>(RTA_DATA(attr)), qsizetype(RTA_PAYLOAD(attr)));
}

// One rtnetlink socket for one dump at a time, opened in the calling thread's namespace.
class TNetlink
{
public:
    // Binding with a zero port id lets the kernel assign one. On any failure m_fd stays -1 and
    // every dump fails.
    TNetlink()
    {
        m_fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
        if (m_fd < 0)
            return;
        sockaddr_nl local{};
        local.nl_family = AF_NETLINK;
        if (bind(m_fd, reinterpret_cast<sockaddr *>(&local), sizeof local) < 0) {
            close(m_fd);
            m_fd = -1;
        }
    }
    ~TNetlink()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    TNetlink(const TNetlink &) = delete;
    TNetlink &operator=(const TNetlink &) = delete;

    // Asks for a dump (`header` is the family-specific header that follows the netlink one)
    // and hands every answer message to `onMessage`.  A dump that the kernel reports as
    // interrupted by a change of the table is asked for again, a few times at most.
    // False on any error; `onMessage` may then have seen part of an answer.
    bool Dump(uint16_t type, const void *header, size_t headerSize,
              const std::function<void(const nlmsghdr *)> &onMessage, const std::function<void()> &onRestart)
    {
        // If the dump is interrupted twice and then completes, onRestart runs after the first and
        // second attempts. An interrupted third attempt is returned as it is, and onRestart is not
        // called, so its messages are kept.
        for (int attempt = 0; attempt < 3; ++attempt) {
            bool interrupted = false;
            if (!dumpOnce(type, header, headerSize, onMessage, interrupted))
                return false;
            if (!interrupted)
                return true;
            if (attempt < 2)
                onRestart();
        }
        return true; // the last answer, even if the table kept changing meanwhile
    }

private:
    bool dumpOnce(uint16_t type, const void *header, size_t headerSize,
                  const std::function<void(const nlmsghdr *)> &onMessage, bool &interrupted)
    {
        if (m_fd < 0)
            return false;
        // Room for a family header of up to 64 bytes; a larger one is refused.
        alignas(nlmsghdr) char request[NLMSG_SPACE(64)] = {};
        if (headerSize > 64)
            return false;
        auto *nlh = reinterpret_cast<nlmsghdr *>(request);
        nlh->nlmsg_len = NLMSG_LENGTH(headerSize);
        nlh->nlmsg_type = type;
        nlh->nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
        // A new sequence number per request lets replies left over from an earlier dump be told
        // apart and skipped.
        nlh->nlmsg_seq = ++m_sequence;
        std::memcpy(NLMSG_DATA(nlh), header, headerSize);

        sockaddr_nl kernel{};
        kernel.nl_family = AF_NETLINK;
        if (sendto(m_fd, request, nlh->nlmsg_len, 0, reinterpret_cast<sockaddr *>(&kernel), sizeof kernel) <
            0)
            return false;

        // MSG_TRUNC makes recv return a datagram's full length. A datagram larger than 64 KiB is
        // then detected and fails the dump instead of being parsed cut short.
        std::vector<char> buffer(64 * 1024);
        for (;;) {
            ssize_t got;
            do {
                got = recv(m_fd, buffer.data(), buffer.size(), MSG_TRUNC);
            } while (got < 0 && errno == EINTR);
            if (got < 0 || size_t(got) > buffer.size())
                return false;
            int left = int(got);
            for (auto *msg = reinterpret_cast<const nlmsghdr *>(buffer.data()); NLMSG_OK(msg, left);
                 msg = NLMSG_NEXT(msg, left)) {
                if (msg->nlmsg_seq != m_sequence)
                    continue;
                // The interrupted flag may appear on any part of the answer, so every message is
                // checked until NLMSG_DONE.
                if (msg->nlmsg_flags & NLM_F_DUMP_INTR)
                    interrupted = true;
                if (msg->nlmsg_type == NLMSG_DONE)
                    return true;
                // An error message fails the whole dump; messages already handed on stay with the
                // caller.
                if (msg->nlmsg_type == NLMSG_ERROR)
                    return false;
                onMessage(msg);
            }
        }
    }

    int m_fd = -1;
    uint32_t m_sequence = 0;
};

struct TLinkInfo
{
    int index = 0;
    QString name;
    QString alias;
    QByteArray hwAddr;
    bool loopback = false;
};

// Returns links sorted by interface index. The sort is stable, so entries with equal indexes keep
// the kernel's order. Links are sorted even when the dump failed.
bool ReadLinks(QList<TLinkInfo> &links)
{
    TNetlink netlink;
    ifinfomsg request{};
    request.ifi_family = AF_UNSPEC;
    const bool ok = netlink.Dump(
        RTM_GETLINK, &request, sizeof request,
        [&](const nlmsghdr *msg) {
            if (msg->nlmsg_type != RTM_NEWLINK || msg->nlmsg_len < NLMSG_LENGTH(sizeof(ifinfomsg)))
                return;
            const auto *ifi = static_cast<const ifinfomsg *>(NLMSG_DATA(msg));
            TLinkInfo link;
            link.index = ifi->ifi_index;
            link.loopback = (ifi->ifi_flags & IFF_LOOPBACK) != 0;
            ForEachAttribute(IFLA_RTA(ifi), int(IFLA_PAYLOAD(msg)), [&](const rtattr *attr) {
                switch (attr->rta_type) {
                case IFLA_IFNAME:
                    // qstrnlen stops at the first NUL within the payload, so the terminating zero
                    // is not part of the name.
                    link.name = QString::fromUtf8(
                        static_cast<const char *>(RTA_DATA(attr)),
                        qstrnlen(static_cast<const char *>(RTA_DATA(attr)), RTA_PAYLOAD(attr)));
                    break;
                case IFLA_IFALIAS:
                    link.alias = QString::fromUtf8(
                        static_cast<const char *>(RTA_DATA(attr)),
                        qstrnlen(static_cast<const char *>(RTA_DATA(attr)), RTA_PAYLOAD(attr)));
                    break;
                case IFLA_ADDRESS:
                    link.hwAddr = AttributeBytes(attr);
                    break;
                default:
                    break;
                }
            });
            links.append(link);
        },
        [&] { links.clear(); });
    std::stable_sort(links.begin(), links.end(),
                     [](const TLinkInfo &a, const TLinkInfo &b) { return a.index < b.index; });
    return ok;
}

// Returns the mask in network order. Prefix 24 gives ~(0xFFFFFFFF >> 24) = 0xFFFFFF00. Prefix 0 is
// handled apart because shifting a 32-bit value by 32 is undefined.
uint32_t MaskOfPrefix(unsigned prefix)
{
    const uint32_t host = prefix == 0 ? 0 : (prefix >= 32 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> prefix));
    return htonl(host);
}

// The gateway of the first next hop of a multipath route (RTA_MULTIPATH) that is neither dead
// nor link-down and names one; 0 when none does.
uint32_t FirstLiveNextHopGateway(const rtattr *multipath)
{
    // The gateway is copied as the kernel gives it, in network byte order.
    uint32_t gateway = 0;
    int left = int(RTA_PAYLOAD(multipath));
    // The walk stops at the first hop that gives a gateway.
    for (auto *hop = static_cast<const rtnexthop *>(RTA_DATA(multipath)); gateway == 0 && RTNH_OK(hop, left);
         left -= NLMSG_ALIGN(hop->rtnh_len), hop = RTNH_NEXT(hop)) {
        if (hop->rtnh_flags & (RTNH_F_DEAD | RTNH_F_LINKDOWN))
            continue;
        // The hop's own attributes follow its header and fill the rest of rtnh_len.
        ForEachAttribute(RTNH_DATA(hop), int(hop->rtnh_len - RTNH_LENGTH(0)), [&](const rtattr *inner) {
            if (inner->rta_type == RTA_GATEWAY && RTA_PAYLOAD(inner) >= 4 && gateway == 0)
                std::memcpy(&gateway, RTA_DATA(inner), 4);
        });
    }
    return gateway;
}

// ---------------------------------------------------------------------------------------------
// ICMP

using namespace IcmpSocket;

// Reads what is still queued on a socket from earlier requests, without waiting.
void Drain(int fd)
{
    // Empties the error queue and then the data queue, so replies and errors from earlier requests
    // are not read while waiting for the next one.
    char buffer[4096];
    while (recv(fd, buffer, sizeof buffer, MSG_DONTWAIT | MSG_ERRQUEUE) >= 0) {
    }
    while (recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) >= 0) {
    }
}

// Waits until the socket has something or the deadline passed; false on timeout.
bool WaitReadable(int fd, SteadyClock::time_point deadline, short &events)
{
    // The time left is worked out again after each wake-up, so a poll cut short by a signal still
    // ends at the deadline.
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
        if (left <= 0)
            return false;
        pollfd p{fd, POLLIN, 0};
        // One extra millisecond keeps poll from returning just before the deadline. The 60 s cap
        // only bounds a single poll call.
        const int ready = poll(&p, 1, int(std::min<int64_t>(left + 1, 60'000)));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return false;
        if (ready > 0) {
            events = p.revents;
            return true;
        }
    }
}

} // namespace

// -------------------------------------------------------------------------------------------------
// TInetConfig

bool TInetConfig::GetInterfaces(TIfList &list)
{
    try {
        QList<TLinkInfo> links;
        if (!ReadLinks(links))
            return false;

        // The last IPv4 address of each interface in the kernel's order.
        QMap<int, QPair<uint32_t, uint32_t>> addresses;
        // A second dump, for IPv4 addresses only; its results are joined to the links by interface
        // index.
        TNetlink netlink;
        ifaddrmsg request{};
        request.ifa_family = AF_INET;
        const bool ok = netlink.Dump(
            RTM_GETADDR, &request, sizeof request,
            [&](const nlmsghdr *msg) {
                if (msg->nlmsg_type != RTM_NEWADDR || msg->nlmsg_len < NLMSG_LENGTH(sizeof(ifaddrmsg)))
                    return;
                const auto *ifa = static_cast<const ifaddrmsg *>(NLMSG_DATA(msg));
                if (ifa->ifa_family != AF_INET)
                    return;
                uint32_t local = 0;
                uint32_t address = 0;
                bool hasLocal = false;
                bool hasAddress = false;
                ForEachAttribute(IFA_RTA(ifa), int(IFA_PAYLOAD(msg)), [&](const rtattr *attr) {
                    if (RTA_PAYLOAD(attr) < 4)
                        return;
                    if (attr->rta_type == IFA_LOCAL) {
                        std::memcpy(&local, RTA_DATA(attr), 4);
                        hasLocal = true;
                    } else if (attr->rta_type == IFA_ADDRESS) {
                        std::memcpy(&address, RTA_DATA(attr), 4);
                        hasAddress = true;
                    }
                });
                if (!hasLocal && !hasAddress)
                    return;
                // Each address overwrites the one stored before it for the same interface, so the
                // last one wins. IFA_LOCAL is preferred over IFA_ADDRESS, and both stay in network
                // order.
                addresses[int(ifa->ifa_index)] = {hasLocal ? local : address,
                                                  MaskOfPrefix(ifa->ifa_prefixlen)};
            },
            [&] { addresses.clear(); });
        if (!ok)
            return false;

        // Loopback links are skipped. A link with no IPv4 address is still listed with the item's
        // default address and mask.
        TIfList found;
        for (const TLinkInfo &link : links) {
            if (link.loopback)
                continue;
            TIfItem item;
            item.Name = link.name;
            const auto it = addresses.constFind(link.index);
            if (it != addresses.constEnd()) {
                item.Address = it->first;
                item.Mask = it->second;
            }
            // At most the first 6 hardware address bytes are copied; a shorter address leaves the
            // remaining bytes as they were.
            std::copy_n(link.hwAddr.constData(), std::min<qsizetype>(link.hwAddr.size(), 6),
                        item.HWAddr.bytes.begin());
            found.append(item);
        }
        // Found items are appended, and entries already in `list` are kept. False when no
        // non-loopback link exists.
        list.append(found);
        return !found.isEmpty();
    } catch (...) {
        return false;
    }
}

bool TInetConfig::GetDefaultGateway(uint32_t &gateway)
{
    try {
        // `first` holds the gateway in network order. Once it is set, every later route is
        // ignored.
        uint32_t first = 0;
        TNetlink netlink;
        rtmsg request{};
        request.rtm_family = AF_INET;
        const bool ok = netlink.Dump(
            RTM_GETROUTE, &request, sizeof request,
            [&](const nlmsghdr *msg) {
                if (first != 0 || msg->nlmsg_type != RTM_NEWROUTE ||
                    msg->nlmsg_len < NLMSG_LENGTH(sizeof(rtmsg)))
                    return;
                const auto *rtm = static_cast<const rtmsg *>(NLMSG_DATA(msg));
                // Only default routes of type unicast are considered.
                if (rtm->rtm_family != AF_INET || rtm->rtm_dst_len != 0 || rtm->rtm_type != RTN_UNICAST)
                    return;
                // RTA_TABLE, when present, replaces the 8-bit rtm_table, because table ids above
                // 255 only fit the attribute.
                uint32_t table = rtm->rtm_table;
                uint32_t via = 0;
                uint32_t viaMultipath = 0;
                ForEachAttribute(RTM_RTA(rtm), int(RTM_PAYLOAD(msg)), [&](const rtattr *attr) {
                    if (attr->rta_type == RTA_TABLE && RTA_PAYLOAD(attr) >= 4) {
                        std::memcpy(&table, RTA_DATA(attr), 4);
                    } else if (attr->rta_type == RTA_GATEWAY && RTA_PAYLOAD(attr) >= 4) {
                        std::memcpy(&via, RTA_DATA(attr), 4);
                    } else if (attr->rta_type == RTA_MULTIPATH && viaMultipath == 0) {
                        viaMultipath = FirstLiveNextHopGateway(attr);
                    }
                });
                if (table != RT_TABLE_MAIN)
                    return;
                // A plain gateway counts unless the route is dead or link-down. Otherwise the
                // first live next hop of a multipath route is used.
                if (via != 0 && !(rtm->rtm_flags & (RTNH_F_DEAD | RTNH_F_LINKDOWN)))
                    first = via;
                else if (viaMultipath != 0)
                    first = viaMultipath;
            },
            [&] { first = 0; });
        if (!ok || first == 0)
            return false;
        gateway = first;
        return true;
    } catch (...) {
        return false;
    }
}

// -------------------------------------------------------------------------------------------------
// TPing

TPing::TPing(TSocketKind kind) : m_echo(kind) {}

// Sends one echo request with the fixed data; `sent` is when it left.  A ping socket fills in
// the identifier and the checksum itself; a raw one gets them here.
static bool SendEchoRequest(int socket, bool raw, uint16_t identifier, uint32_t address, uint16_t sequence,
                            TSendTime &sent)
{
    // Stale replies and errors are dropped before sending, so only messages that arrive after this
    // request are read.
    Drain(socket);

    uint8_t packet[EchoRequestSize];
    BuildEchoRequest(packet, raw, identifier, sequence);

    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_addr.s_addr = htonl(address);

    // The send time is taken just before sendto, so the round trip includes the time spent in the
    // send call.
    sent = SendTimeNow();
    return sendto(socket, packet, sizeof packet, 0, reinterpret_cast<sockaddr *>(&target), sizeof target) >=
           0;
}

// The reply to our request.  A ping socket gets only the replies to its own identifier and
// queues the error reports about its requests apart; a raw socket sees every ICMP message of the
// namespace, so the identifier must match too, and an error report must quote the request.  An
// error report about the request gives false with its time stored.
static bool AwaitReply(int socket, bool raw, uint16_t identifier, uint32_t address, uint16_t sequence,
                       const TSendTime &sent, SteadyClock::time_point deadline, uint32_t &rtt)
{
    for (;;) {
        short events = 0;
        if (!WaitReadable(socket, deadline, events))
            return false;
        // On a ping socket, POLLERR tells ReceiveOne to read the error queue, where error reports
        // about the request wait.
        const TReceived got = ReceiveOne(socket, raw, !raw && (events & POLLERR));
        // Messages for another sequence, or on a raw socket for another identifier, are skipped,
        // and the wait goes on until the deadline.
        if (got.Sequence != sequence || (raw && got.Identifier != identifier))
            continue;
        if (got.Kind == TReceived::EchoReply) {
            rtt = ElapsedMs(sent, got);
            return true;
        }
        // A raw socket also sees error reports about other targets, so the quoted destination must
        // be the address pinged.
        if (got.Kind == TReceived::ErrorReport && (!raw || got.Target == address)) {
            rtt = ElapsedMs(sent, got);
            return false;
        }
    }
}

// The Auto kind means no socket was opened, so nothing can be sent. The sequence number wraps at
// 16 bits, and the deadline counts from the moment of sending.
bool TPing::SendEcho(uint32_t address, uint32_t timeoutMs, uint32_t &rtt)
{
    try {
        if (m_echo.Kind == TSocketKind::Auto)
            return false;
        const bool raw = m_echo.Kind == TSocketKind::RawSocket;
        const uint16_t sequence = ++m_echo.Sequence;
        TSendTime sent;
        if (!SendEchoRequest(m_echo.Fd, raw, m_echo.Identifier, address, sequence, sent))
            return false;
        // Timing out leaves rtt untouched; an error report sets it and returns false.
        const auto deadline = sent.steady + std::chrono::milliseconds(timeoutMs);
        return AwaitReply(m_echo.Fd, raw, m_echo.Identifier, address, sequence, sent, deadline, rtt);
    } catch (...) {
        return false;
    }
}

// The answer comes from the kernel's neighbour table; no request is sent to the device.
bool TPing::GetHWAddr(uint32_t address, THWAddr &mac)
{
    try {
        QList<TNeighRow> rows;
        if (!ReadNeighbourTable(rows))
            return false;
        return PickNeighbour(rows, address, mac);
    } catch (...) {
        return false;
    }
}

// NUD_PERMANENT is checked first, so a permanent entry is Static whatever other bits it carries.
// An empty state, or one still being resolved or failed, is Invalid.
TNeighRow::TType TPing::TypeOfState(uint16_t state)
{
    if (state & NUD_PERMANENT)
        return TNeighRow::Static;
    if (state == NUD_NONE || (state & (NUD_INCOMPLETE | NUD_FAILED)))
        return TNeighRow::Invalid;
    return TNeighRow::Dynamic;
}

// `rows` is replaced only after a full, successful dump; on failure it keeps its old contents.
bool TPing::ReadNeighbourTable(QList<TNeighRow> &rows)
{
    TNetlink netlink;
    ndmsg request{};
    request.ndm_family = AF_INET;
    QList<TNeighRow> read;
    read.reserve(256);
    const bool ok = netlink.Dump(
        RTM_GETNEIGH, &request, sizeof request,
        [&](const nlmsghdr *msg) {
            if (msg->nlmsg_type != RTM_NEWNEIGH || msg->nlmsg_len < NLMSG_LENGTH(sizeof(ndmsg)))
                return;
            const auto *ndm = static_cast<const ndmsg *>(NLMSG_DATA(msg));
            if (ndm->ndm_family != AF_INET)
                return;
            TNeighRow row;
            row.Type = TypeOfState(ndm->ndm_state);
            bool hasAddress = false;
            // The attributes start right after the aligned ndmsg header, the same place NDA_RTA
            // points to.
            const auto *first = reinterpret_cast<const rtattr *>(reinterpret_cast<const char *>(ndm) +
                                                                 NLMSG_ALIGN(sizeof(ndmsg)));
            ForEachAttribute(first, int(msg->nlmsg_len - NLMSG_LENGTH(sizeof(ndmsg))),
                             [&](const rtattr *attr) {
                                 if (attr->rta_type == NDA_DST && RTA_PAYLOAD(attr) >= 4) {
                                     uint32_t net;
                                     std::memcpy(&net, RTA_DATA(attr), 4);
                                     row.Address = ntohl(net);
                                     hasAddress = true;
                                 } else if (attr->rta_type == NDA_LLADDR) {
                                     row.HWAddr = AttributeBytes(attr);
                                 }
                             });
            // Entries without a destination address are dropped; an entry without a hardware
            // address is kept with an empty one.
            if (hasAddress)
                read.append(row);
        },
        [&] { read.clear(); });
    if (!ok)
        return false;
    rows = std::move(read);
    return true;
}

// The last Dynamic or Static row for the address wins. `mac` is reset to its default before each
// copy, so a short hardware address leaves no bytes from an earlier row.
bool TPing::PickNeighbour(const QList<TNeighRow> &rows, uint32_t address, THWAddr &mac)
{
    bool found = false;
    for (const TNeighRow &row : rows) {
        if (row.Address != address || (row.Type != TNeighRow::Dynamic && row.Type != TNeighRow::Static))
            continue;
        mac = THWAddr();
        std::copy_n(row.HWAddr.constData(), std::min<qsizetype>(row.HWAddr.size(), 6), mac.bytes.begin());
        found = true;
    }
    return found;
}

// -------------------------------------------------------------------------------------------------
// THostInfo

bool THostInfo::LookupHostName(uint32_t address, QString &name)
{
    // NI_NAMEREQD makes the lookup fail when no name is known, instead of returning the address as
    // dotted text.
    name.clear();
    try {
        sockaddr_in target{};
        target.sin_family = AF_INET;
        target.sin_addr.s_addr = htonl(address);
        char host[NI_MAXHOST] = {};
        if (getnameinfo(reinterpret_cast<sockaddr *>(&target), sizeof target, host, sizeof host, nullptr, 0,
                        NI_NAMEREQD) != 0)
            return false;
        name = QString::fromUtf8(host);
        return true;
    } catch (...) {
        name.clear();
        return false;
    }
}

// -------------------------------------------------------------------------------------------------
// TIfNameMap

void TIfNameMap::Reload()
{
    // The base list is loaded first, then each interface alias replaces the friendly name of its
    // interface.
    TPlatformIfNameMap::Reload();
    try {
        QList<TLinkInfo> links;
        if (!ReadLinks(links))
            return;
        for (const TLinkInfo &link : links) {
            if (!link.alias.isEmpty())
                SetFriendlyName(link.name, link.alias);
        }
    } catch (...) {
        m_names.clear();
    }
}

// One map per process, built on the first call; C++ makes that first construction thread-safe.
TPlatformIfNameMap &IfNameMap()
{
    static TIfNameMap map;
    return map;
}

// -------------------------------------------------------------------------------------------------
// TLinuxProbeFactory

std::unique_ptr<TPlatformInetConfig> TLinuxProbeFactory::CreateInetConfig() const
{
    return std::make_unique<TInetConfig>();
}

std::unique_ptr<TPlatformPing> TLinuxProbeFactory::CreatePing() const
{
    return std::make_unique<TPing>();
}

std::unique_ptr<TPlatformHostInfo> TLinuxProbeFactory::CreateHostInfo() const
{
    return std::make_unique<THostInfo>();
}

std::unique_ptr<TPlatformEchoSweep> TLinuxProbeFactory::CreateEchoSweep() const
{
    return std::make_unique<TEchoSweep>();
}

std::unique_ptr<TPlatformArpSweep> TLinuxProbeFactory::CreateArpSweep() const
{
    return std::make_unique<TArpSweep>();
}

std::unique_ptr<TPlatformNameQuery> TLinuxProbeFactory::CreateNameQuery() const
{
    return std::make_unique<TNameQuery>();
}

QString TLinuxProbeFactory::EchoUnavailableReason() const
{
    // Tries a ping socket, then a raw socket. The first one that opens is closed again, and an
    // empty string reports that pinging works.
    for (int (*open)() : {OpenPingSocket, OpenRawSocket}) {
        const int fd = open();
        if (fd >= 0) {
            close(fd);
            return {};
        }
    }
    // The path of the running program goes into the suggested setcap command, with a fixed name
    // used when /proc does not give it.
    QString program = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    if (program.isEmpty())
        program = QStringLiteral("kestrone");
    return FormatText(Translate(QStringLiteral(
                          "%s cannot send ping requests: this system allows your user neither ping sockets "
                          "(net.ipv4.ping_group_range) nor raw sockets. Devices that answer ping but are "
                          "missing from the neighbour table will not be found. To allow it, run as root: "
                          "setcap cap_net_raw+ep %s")),
                      {QStringLiteral("Kestrone"), program});
}

// One factory per process, built on the first call.
const TProbeFactory &PlatformProbes()
{
    static const TLinuxProbeFactory factory;
    return factory;
}
