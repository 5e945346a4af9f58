/*
 * Finds names for a list of devices on one adapter by asking three UDP sources at once: multicast
 * DNS reverse PTR questions, NetBIOS node-status requests, and an SSDP search followed by an HTTP
 * fetch of each device description. Each request has a TState whose done flags start true and are
 * cleared only for the sources it asked for, and byAddress maps a sender address back to that
 * state. A single poll loop sends the questions, sends them again once, then on each pass drains
 * each socket's error queue before its datagrams. Description fetches run on their own threads and
 * are joined as they finish. Before returning, the loop cancels and joins any fetch still running.
 */
#include "NameQuery.h"

#include "net/DnsMessage.h"
#include "net/HttpClient.h"
#include "net/NetBiosStatus.h"
#include "net/UpnpDescription.h"

#include <QElapsedTimer>
#include <QHash>
#include <QRandomGenerator>
#include <arpa/inet.h>
#include <cerrno>
#include <linux/errqueue.h>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Questions in one multicast DNS packet: about 30 bytes each, well inside one Ethernet frame.
constexpr int QuestionsPerPacket = 32;
// Receive sizes its buffer to this many bytes, so a longer datagram is cut to its first 9000 bytes
// by recvfrom.
constexpr qsizetype MaxDatagram = 9000;

// Owns one descriptor and closes it on destruction; copying is deleted so a descriptor is never
// closed twice. Fd of -1 means no socket, and SendTo and the read loops test for it.
struct TSocket
{
    int Fd = -1;
    TSocket() = default;
    TSocket(const TSocket &) = delete;
    TSocket &operator=(const TSocket &) = delete;
    ~TSocket()
    {
        if (Fd >= 0)
            close(Fd);
    }
};

// A UDP socket on an ephemeral port that sends multicast out of the adapter and reports
// "port unreachable" through its error queue.
bool OpenUdp(TSocket &socket, uint32_t adapterAddress, int multicastTtl)
{
    // Once socket() succeeds, Fd keeps the descriptor even if a later step fails, so the
    // destructor still closes it.
    socket.Fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (socket.Fd < 0)
        return false;
    // A zeroed address with port 0 lets the kernel choose an ephemeral port on every local
    // address.
    sockaddr_in any{};
    any.sin_family = AF_INET;
    if (bind(socket.Fd, reinterpret_cast<sockaddr *>(&any), sizeof any) != 0)
        return false;
    const int on = 1;
    // The results of these options are not checked, so a failed option leaves the socket usable
    // with the kernel default.
    setsockopt(socket.Fd, IPPROTO_IP, IP_RECVERR, &on, sizeof on);
    in_addr interfaceAddress{};
    // The adapter address goes into s_addr unchanged, so the caller passes it in network byte
    // order.
    interfaceAddress.s_addr = adapterAddress;
    setsockopt(socket.Fd, IPPROTO_IP, IP_MULTICAST_IF, &interfaceAddress, sizeof interfaceAddress);
    // Callers pass 255 for multicast DNS, 1 for NetBIOS and 2 for SSDP.
    setsockopt(socket.Fd, IPPROTO_IP, IP_MULTICAST_TTL, &multicastTtl, sizeof multicastTtl);
    return true;
}

// `address` is in host order and converted here. A send that still fails gives no report to the
// caller.
void SendTo(const TSocket &socket, uint32_t address, uint16_t port, const QByteArray &data)
{
    if (socket.Fd < 0)
        return;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(address);
    // An ICMP error that an earlier datagram drew (another device's closed port) is handed to
    // the next call on the socket, this send included, which then fails without sending: the
    // error is taken, so the send is made again.  The error queue still holds its report.
    for (int attempt = 0; attempt < 8; ++attempt) {
        // Once the data is sent, the function returns at once; at most 8 attempts are made in all.
        if (sendto(socket.Fd, data.constData(), size_t(data.size()), MSG_NOSIGNAL,
                   reinterpret_cast<sockaddr *>(&to), sizeof to) >= 0)
            return;
        // Any other error, such as EAGAIN on this non-blocking socket, ends the attempts and drops
        // the datagram.
        if (errno != ECONNREFUSED && errno != EHOSTUNREACH && errno != ENETUNREACH && errno != EHOSTDOWN &&
            errno != EINTR)
            return;
    }
}

// Returns the address in host order; text that inet_pton cannot parse leaves `a` zeroed, so the
// result is 0.
uint32_t ParseDotted(const char *text)
{
    in_addr a{};
    inet_pton(AF_INET, text, &a);
    return ntohl(a.s_addr);
}

// Reads one datagram; false when there is none.  `from` is the sender, host order.
bool Receive(const TSocket &socket, QByteArray &data, uint32_t &from, uint16_t &port)
{
    // The buffer is grown back to full size on each call, because the previous successful read
    // shrank it to that datagram's length.
    data.resize(MaxDatagram);
    sockaddr_in sender{};
    socklen_t length = sizeof sender;
    const ssize_t got = recvfrom(socket.Fd, data.data(), size_t(data.size()), 0,
                                 reinterpret_cast<sockaddr *>(&sender), &length);
    // On this non-blocking socket an empty queue fails with EAGAIN, and that failure is what ends
    // the callers' drain loops.
    if (got < 0)
        return false;
    data.resize(got);
    from = ntohl(sender.sin_addr.s_addr);
    port = ntohs(sender.sin_port);
    return true;
}

// Reads one report of the error queue; `to` is the destination of the datagram that failed
// (host order), `unreachable` whether the port or host refused it.  False when there is none.
bool ReceiveError(const TSocket &socket, uint32_t &to, bool &unreachable)
{
    // The quoted payload of the failed datagram lands in `data` and is not used. Only msg_name,
    // which holds the original destination, and the control messages are read.
    char data[64];
    alignas(cmsghdr) char control[512];
    sockaddr_in dest{};
    iovec io{data, sizeof data};
    msghdr msg{};
    msg.msg_name = &dest;
    msg.msg_namelen = sizeof dest;
    msg.msg_iov = &io;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    if (recvmsg(socket.Fd, &msg, MSG_ERRQUEUE) < 0)
        return false;
    to = ntohl(dest.sin_addr.s_addr);
    unreachable = false;
    // When several IP_RECVERR messages are present, the last one sets `unreachable`.
    for (cmsghdr *c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
        if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_RECVERR) {
            const auto *error = reinterpret_cast<const sock_extended_err *>(CMSG_DATA(c));
            unreachable = error->ee_origin == SO_EE_ORIGIN_ICMP && error->ee_type == 3;
        }
    }
    return true;
}

// One description fetch on a thread of its own.
struct TFetch
{
    // Key into byAddress, used to find the request state once the fetch ends.
    uint32_t Address = 0;
    QString Location;
    std::thread Thread;
    // The fetch thread writes Ok and Body before it sets Done, and the query loop reads them only
    // after it sees Done and joins the thread.
    std::atomic<bool> Done{false};
    bool Ok = false;
    QByteArray Body;
    bool Handled = false; // its outcome is taken
};

} // namespace

// Returns one reply per request that any source answered, in request order.
QList<TNameReply> TNameQuery::Query(const TIfItem &adapter, const QList<TNameRequest> &requests,
                                    uint32_t timeoutMs, const std::atomic<bool> &stop)
{
    QElapsedTimer clock;
    clock.start();

    // Per-request progress. A done flag that is true means nothing more is awaited from that
    // source. UpnpFetching stops a second SSDP reply from queuing another description fetch for
    // the same device.
    struct TState
    {
        TNameReply Reply;
        bool Answered = false; // any source
        bool MdnsDone = true;
        bool NetBiosDone = true;
        bool UpnpDone = true; // description read or failed
        bool UpnpFetching = false;
        uint16_t NetBiosId = 0;
    };
    // states[i] belongs to requests[i].
    std::vector<TState> states(size_t(requests.size()));
    QHash<uint32_t, size_t> byAddress;
    bool anyMdns = false, anyNetBios = false, anyUpnp = false;
    // Each request's NetBIOS transaction id is idBase plus its index, wrapping at 16 bits. For
    // example, idBase 65535 gives request 2 the id 1.
    const uint16_t idBase = uint16_t(QRandomGenerator::global()->generate());
    for (size_t i = 0; i < states.size(); ++i) {
        const TNameRequest &request = requests[qsizetype(i)];
        TState &state = states[i];
        state.Reply.Address = request.Address;
        state.MdnsDone = !request.Mdns;
        state.NetBiosDone = !request.NetBios;
        state.UpnpDone = !request.Upnp;
        state.NetBiosId = uint16_t(idBase + i);
        anyMdns |= request.Mdns;
        anyNetBios |= request.NetBios;
        anyUpnp |= request.Upnp;
        // For a duplicate address, insert keeps the later index, so replies from that address go
        // to the last request that names it.
        byAddress.insert(request.Address, i);
    }

    TSocket mdns, netbios, ssdp;
    // A socket that cannot be opened turns its source off. The loop below then marks that source
    // done for every request, so no one waits for it.
    if (anyMdns && !OpenUdp(mdns, adapter.Address, 255))
        anyMdns = false;
    if (anyNetBios && !OpenUdp(netbios, adapter.Address, 1))
        anyNetBios = false;
    if (anyUpnp && !OpenUdp(ssdp, adapter.Address, 2))
        anyUpnp = false;
    for (TState &state : states) {
        state.MdnsDone |= !anyMdns;
        state.NetBiosDone |= !anyNetBios;
        state.UpnpDone |= !anyUpnp;
    }

    // Group addresses are kept in host order because SendTo converts them.
    const uint32_t mdnsGroup = ParseDotted(MdnsGroup);
    const uint32_t ssdpGroup = ParseDotted(TUpnpDescription::SsdpGroup);
    // This one random id is used for every unicast mDNS question; the grouped multicast questions
    // use id 0.
    const uint16_t mdnsId = uint16_t(QRandomGenerator::global()->generate());
    // Sends only what is still awaited. Each pending mDNS device gets a unicast question and joins
    // a batch, and the batch is flushed every QuestionsPerPacket addresses, so 70 pending devices
    // give packets of 32, 32 and 6 questions. One SSDP search covers every device that has neither
    // finished UPnP nor started a fetch.
    const auto sendQuestions = [&] {
        QList<uint32_t> batch;
        const auto flush = [&] {
            if (!batch.isEmpty())
                SendTo(mdns, mdnsGroup, MdnsPort, TDnsMessage::PtrQuery(0, batch, true));
            batch.clear();
        };
        bool upnpWanted = false;
        for (const TState &state : states) {
            const uint32_t address = state.Reply.Address;
            if (!state.MdnsDone) {
                SendTo(mdns, address, MdnsPort, TDnsMessage::PtrQuery(mdnsId, {address}, false));
                batch.append(address);
                if (batch.size() == QuestionsPerPacket)
                    flush();
            }
            if (!state.NetBiosDone)
                SendTo(netbios, address, TNetBiosStatus::Port, TNetBiosStatus::Request(state.NetBiosId));
            upnpWanted |= !state.UpnpDone && !state.UpnpFetching;
        }
        flush();
        if (upnpWanted)
            SendTo(ssdp, ssdpGroup, TUpnpDescription::SsdpPort, TUpnpDescription::SearchRequest(1));
    };

    // The vector owns the fetch objects, and fetchQueue holds raw pointers to the ones waiting for
    // a thread. The pointers stay valid when the vector grows because each object sits behind its
    // own unique_ptr.
    std::vector<std::unique_ptr<TFetch>> fetches;
    QList<TFetch *> fetchQueue;
    int fetchesRunning = 0;
    std::atomic<bool> cancelFetches{false};
    // Negative once the time limit has passed.
    const auto remainingMs = [&] {
        return qint64(timeoutMs) - clock.elapsed();
    };
    // Starts queued fetches until MaxFetches are running. The connect, total and idle limits are
    // each set to the time left, at least 1 ms, so no fetch outlives the query by much.
    const auto startFetches = [&] {
        while (fetchesRunning < m_limits.MaxFetches && !fetchQueue.isEmpty()) {
            TFetch *fetch = fetchQueue.takeFirst();
            THttpRequest request;
            request.Url = fetch->Location;
            request.Schemes = "http";
            request.Version = THttpRequest::TVersion::Http11;
            request.Limits.MaxBodyBytes = m_limits.MaxDescriptionBytes;
            const int left = int(qMax<qint64>(1, remainingMs()));
            request.Limits.ConnectTimeoutMs = left;
            request.Limits.TotalTimeoutMs = left;
            request.Limits.IdleTimeoutMs = left;
            // cancelFetches outlives every fetch thread, because each thread is joined before
            // Query returns.
            request.Cancel = &cancelFetches;
            try {
                // The thread gets the fetch pointer and its own copy of the request; it touches no
                // state shared with the loop except the fetch object.
                fetch->Thread = std::thread([fetch, request] {
                    THttpResponse response;
                    fetch->Ok = THttpClient::Get(request, response);
                    fetch->Body = std::move(response.Body);
                    fetch->Done = true;
                });
                ++fetchesRunning;
            } catch (...) {
                // With Done set but no thread, the loop below handles it like a failed fetch:
                // UpnpDone is set and no names are read. fetchesRunning is not raised.
                fetch->Done = true; // no thread to be had: the description stays unread
            }
        }
    };

    // The loop continues until every request has all three done flags set.
    const auto allDone = [&] {
        for (const TState &state : states) {
            if (!state.MdnsDone || !state.NetBiosDone || !state.UpnpDone)
                return false;
        }
        return true;
    };

    sendQuestions();
    bool resent = false;
    QByteArray data;
    // Ends at the time limit, when `stop` is set, or when every source is done for every request.
    while (!stop && !allDone()) {
        const qint64 left = remainingMs();
        if (left <= 0)
            break;
        // Questions are sent a second time once, after ResendMs, and only to devices still
        // waiting.
        if (!resent && clock.elapsed() >= m_limits.ResendMs) {
            resent = true;
            sendQuestions();
        }
        // Wakes for the resend, for fetch completion and to check `stop`. With ResendMs 300, 120
        // ms elapsed and 2000 ms left, the wait is min(2000, 180) = 180, capped to 100.
        qint64 wait = left;
        if (!resent)
            wait = qMin<qint64>(wait, m_limits.ResendMs - clock.elapsed());
        if (fetchesRunning > 0)
            wait = qMin<qint64>(wait, 10); // fetch threads end without a descriptor to poll
        wait = qMin<qint64>(wait, 100);    // `stop` is looked at this often
        // poll ignores entries whose descriptor is negative, so a socket that was never opened
        // simply never becomes ready.
        pollfd polls[3] = {{mdns.Fd, POLLIN, 0}, {netbios.Fd, POLLIN, 0}, {ssdp.Fd, POLLIN, 0}};
        // The poll result is not inspected; every socket is drained without waiting after each
        // wake-up.
        poll(polls, 3, int(qMax<qint64>(0, wait)));

        // Multicast DNS.
        uint32_t from = 0, to = 0;
        uint16_t port = 0;
        bool unreachable = false;
        // Error reports are read first, so a device whose port refused the question is marked done
        // before its datagrams are looked at.
        while (mdns.Fd >= 0 && ReceiveError(mdns, to, unreachable)) {
            const auto it = byAddress.constFind(to);
            if (unreachable && it != byAddress.constEnd())
                states[*it].MdnsDone = true;
        }
        while (mdns.Fd >= 0 && Receive(mdns, data, from, port)) {
            const auto it = byAddress.constFind(from);
            // Datagrams from an address not asked, from a device already answered, or from a
            // source port other than 5353 are dropped.
            if (it == byAddress.constEnd() || states[*it].Reply.MdnsAnswered || port != MdnsPort)
                continue;
            QList<TDnsPtr> records;
            TDnsMessage::ParsePtrRecords(data, records);
            // Only the first PTR record whose reverse name is the sender's own address is taken.
            for (const TDnsPtr &record : records) {
                uint32_t named = 0;
                // Only what the sender says about itself counts.
                if (!TDnsMessage::ReverseAddress(record.Owner, named) || named != from)
                    continue;
                TState &state = states[*it];
                state.Reply.Names.Mdns = DeviceNameText(record.Target);
                state.Reply.MdnsAnswered = state.Answered = state.MdnsDone = true;
                break;
            }
        }

        // NetBIOS.
        while (netbios.Fd >= 0 && ReceiveError(netbios, to, unreachable)) {
            const auto it = byAddress.constFind(to);
            if (unreachable && it != byAddress.constEnd())
                states[*it].NetBiosDone = true;
        }
        // A NetBIOS answer counts only from an asked address, only when it parses, and only when
        // its transaction id matches that device's NetBiosId.
        while (netbios.Fd >= 0 && Receive(netbios, data, from, port)) {
            const auto it = byAddress.constFind(from);
            if (it == byAddress.constEnd())
                continue;
            TState &state = states[*it];
            uint16_t id = 0;
            QList<TNetBiosName> names;
            if (state.Reply.NetBiosAnswered || !TNetBiosStatus::Parse(data, id, names) ||
                id != state.NetBiosId)
                continue;
            // The name stored may be empty when the answer has no unique workstation or
            // file-server name; the device still counts as answered.
            state.Reply.Names.NetBios = DeviceNameText(TNetBiosStatus::WorkstationName(names));
            state.Reply.NetBiosAnswered = state.Answered = state.NetBiosDone = true;
        }

        // SSDP replies, then the descriptions they point to.
        while (ssdp.Fd >= 0 && ReceiveError(ssdp, to, unreachable)) {
        }
        while (ssdp.Fd >= 0 && Receive(ssdp, data, from, port)) {
            const auto it = byAddress.constFind(from);
            if (it == byAddress.constEnd())
                continue;
            TState &state = states[*it];
            QString location;
            uint32_t named = 0;
            // A reply is taken only for a device whose description is not yet read or being
            // fetched, and only when its LOCATION parses to the sender's own address.
            if (state.UpnpDone || state.UpnpFetching || !TUpnpDescription::ParseSearchReply(data, location) ||
                !TUpnpDescription::LocationAddress(location, named) || named != from)
                continue;
            // The device counts as answered once the SSDP reply is accepted, even if the
            // description fetch later fails.
            state.Reply.UpnpAnswered = state.Answered = true;
            state.UpnpFetching = true;
            auto fetch = std::make_unique<TFetch>();
            fetch->Address = from;
            fetch->Location = location;
            fetchQueue.append(fetch.get());
            fetches.push_back(std::move(fetch));
        }
        // Called on each pass, so queued fetches start as running ones finish.
        startFetches();
        // Each finished fetch is processed once, guarded by Handled. Only a fetch that really got
        // a thread is joined and counted down.
        for (const auto &fetch : fetches) {
            if (!fetch->Done || fetch->Handled)
                continue;
            fetch->Handled = true;
            if (fetch->Thread.joinable()) {
                fetch->Thread.join();
                --fetchesRunning;
            }
            // The address came from byAddress when the fetch was queued, so this lookup finds its
            // state.
            TState &state = states[byAddress.value(fetch->Address)];
            state.UpnpDone = true;
            QString friendly, maker, model;
            if (fetch->Ok && TUpnpDescription::ParseDescription(fetch->Body, friendly, maker, model)) {
                state.Reply.Names.Upnp = DeviceNameText(friendly);
                state.Reply.Names.UpnpMaker = DeviceNameText(maker);
                state.Reply.Names.UpnpModel = DeviceNameText(model);
            }
        }
    }

    // Fetches still running are given up (libcurl notices within its progress interval; the
    // time limits passed to them end them anyway).
    cancelFetches = true;
    // Joins every thread before `fetches` and cancelFetches go out of scope.
    for (const auto &fetch : fetches) {
        if (fetch->Thread.joinable())
            fetch->Thread.join();
    }

    // Requests that no source answered are left out of the result.
    QList<TNameReply> replies;
    for (const TState &state : states) {
        if (state.Answered)
            replies.append(state.Reply);
    }
    return replies;
}
