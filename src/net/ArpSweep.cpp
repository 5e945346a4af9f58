/*
 * Finds the live hosts of an Ethernet subnet. ARP requests are broadcast at a paced rate, and each
 * address that answers gets one ICMP echo, whose reply and round-trip time go into its result.
 * Sweep runs a single poll loop through phases: a first round over the addresses `next` yields, a
 * settle wait, one retry round for addresses still without an ARP reply, another settle if that
 * round asked anything, and then the end. The bit vectors requested and answered index the subnet
 * by offset, while answers holds one entry per echo in send order, found by sequence through
 * bySequence.
 */
#include "ArpSweep.h"

#include "net/IcmpSocket.h"

#include <QList>
#include <algorithm>
#include <arpa/inet.h>
#include <bit>
#include <cerrno>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace IcmpSocket;

namespace {

constexpr uint16_t HardwareEthernet = 1;
constexpr uint16_t OpRequest = 1;
constexpr uint16_t OpReply = 2;

// The widest subnet swept with ARP: its bookkeeping takes two bits per address.
constexpr int WidestPrefix = 8;

uint16_t Read16(const uint8_t *p)
{
    return uint16_t(p[0] << 8 | p[1]);
}

void Write16(uint8_t *p, uint16_t value)
{
    p[0] = uint8_t(value >> 8);
    p[1] = uint8_t(value);
}

// The packet socket, closed when the sweep ends.
struct TSocket
{
    int fd = -1;
    ~TSocket()
    {
        if (fd >= 0)
            close(fd);
    }
};

// One address that answered: its echo request and what came of it.
struct TAnswer
{
    // result carries the address and, for an ARP answer, the MAC; EchoReply and RTT are filled
    // when the echo reply arrives. done is set by that reply, by a failed send or by the passing
    // deadline.
    TEchoResult result;
    uint16_t sequence = 0;
    TSendTime sent;
    SteadyClock::time_point deadline;
    bool done = false;
};

} // namespace

std::array<uint8_t, TArpSweep::PacketSize> TArpSweep::BuildRequest(const THWAddr &ownMac, uint32_t ownAddress,
                                                                   uint32_t target)
{
    // Layout: hardware type at 0, protocol type at 2, address lengths 6 and 4 at bytes 4 and 5,
    // operation at 6, sender MAC at 8, sender IPv4 address at 14, target MAC at 18 and target IPv4
    // address at 24.
    std::array<uint8_t, PacketSize> packet{};
    uint8_t *p = packet.data();
    Write16(p, HardwareEthernet);
    Write16(p + 2, ETHERTYPE_IP);
    p[4] = 6;
    p[5] = 4;
    Write16(p + 6, OpRequest);
    std::copy(ownMac.bytes.begin(), ownMac.bytes.end(), p + 8);
    // ownAddress is copied as is because it is already in network order (Sweep passes
    // adapter.Address, which it elsewhere turns with ntohl). target comes in host order.
    std::memcpy(p + 14, &ownAddress, 4);
    // The target hardware address stays zero.
    const uint32_t targetNet = htonl(target);
    std::memcpy(p + 24, &targetNet, 4);
    return packet;
}

bool TArpSweep::ParseReply(const uint8_t *packet, size_t size, uint32_t ownAddress, uint32_t &address,
                           THWAddr &mac)
{
    if (!packet || size < PacketSize)
        return false;
    if (Read16(packet) != HardwareEthernet || Read16(packet + 2) != ETHERTYPE_IP || packet[4] != 6 ||
        packet[5] != 4 || Read16(packet + 6) != OpReply)
        return false;
    uint32_t sender = 0;
    uint32_t target = 0;
    std::memcpy(&sender, packet + 14, 4);
    std::memcpy(&target, packet + 24, 4);
    // Both addresses are still in network order here. A reply is kept only if it is sent to our
    // own address, comes from another address, does not announce the sender to itself and is not
    // from 0.0.0.0.
    if (target != ownAddress || sender == ownAddress || sender == target || sender == 0)
        return false;
    THWAddr from;
    std::copy(packet + 8, packet + 14, from.bytes.begin());
    // The group bit is the lowest bit of the first byte, and the broadcast address
    // FF:FF:FF:FF:FF:FF has it set too.
    if (IsNullHWAddr(from) || (from.bytes[0] & 1))
        return false; // no device has a group address
    address = ntohl(sender);
    mac = from;
    return true;
}

bool TArpSweep::Sweep(const TIfItem &adapter, const TNextAddress &next, uint32_t echoTimeoutMs,
                      int requestsPerSecond, const std::atomic<bool> &stop, const TBatchDone &batchDone)
{
    const int prefix = std::popcount(adapter.Mask);
    const unsigned ifIndex = if_nametoindex(adapter.Name.toLocal8Bit().constData());
    if (adapter.Address == 0 || prefix < WidestPrefix || ifIndex == 0 || IsNullHWAddr(adapter.HWAddr))
        return false;
    TSocket arp;
    // A datagram packet socket: the kernel adds and strips the Ethernet header, so packets are
    // bare ARP and the link address goes in sockaddr_ll. It is non-blocking so that neither
    // sending nor receiving stalls the loop.
    arp.fd = socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, htons(ETH_P_ARP));
    if (arp.fd < 0)
        return false; // no CAP_NET_RAW
    sockaddr_ll local{};
    local.sll_family = AF_PACKET;
    local.sll_protocol = htons(ETH_P_ARP);
    local.sll_ifindex = int(ifIndex);
    if (bind(arp.fd, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0)
        return false;
    // Only an Ethernet-like link that speaks ARP (not a tunnel, not a link set to NOARP): on
    // any other every address would stay silent, where echo requests find the devices.
    ifreq request{};
    std::strncpy(request.ifr_name, adapter.Name.toLocal8Bit().constData(), IFNAMSIZ - 1);
    if (ioctl(arp.fd, SIOCGIFFLAGS, &request) != 0 || (request.ifr_flags & IFF_NOARP) ||
        ioctl(arp.fd, SIOCGIFHWADDR, &request) != 0 || request.ifr_hwaddr.sa_family != ARPHRD_ETHER)
        return false;
    sockaddr_ll broadcast = local;
    broadcast.sll_halen = 6;
    std::memset(broadcast.sll_addr, 0xFF, 6);

    TEchoSocket echo(TSocketKind::Auto);
    const bool raw = echo.Kind == TSocketKind::RawSocket;
    // Without an echo socket, every echo counts as failed at once, and answering addresses are
    // reported without an echo reply.
    if (echo.Fd >= 0)
        fcntl(echo.Fd, F_SETFL, fcntl(echo.Fd, F_GETFL) | O_NONBLOCK);

    const uint32_t own = ntohl(adapter.Address);
    const uint32_t first = ntohl(adapter.Address & adapter.Mask);
    const uint64_t size = uint64_t(1) << (32 - prefix);
    std::vector<bool> requested(size, false);
    std::vector<bool> answered(size, false);
    const auto indexOf = [&](uint32_t address) -> std::optional<uint64_t> {
        if (address < first || uint64_t(address - first) >= size)
            return std::nullopt;
        return uint64_t(address - first);
    };

    const double rate = std::max(1, requestsPerSecond);
    const auto timeout = std::chrono::milliseconds(echoTimeoutMs);
    const auto settle = std::chrono::milliseconds(SettleMs);
    std::vector<TAnswer> answers;
    // One slot per 16-bit sequence number, holding -1 when no open echo uses it.
    std::vector<int32_t> bySequence(65536, -1);
    size_t firstOpen = 0;        // answers before this one are done and reported
    bool silentReported = false; // the end: answers that come now are too late
    QList<TEchoResult> ready;

    const auto sendEcho = [&](uint32_t address, const THWAddr *mac) {
        TAnswer answer;
        answer.result.Address = address;
        answer.result.HasHWAddr = mac != nullptr;
        if (mac)
            answer.result.HWAddr = *mac;
        answer.sequence = ++echo.Sequence;
        answer.sent = SendTimeNow();
        answer.deadline = answer.sent.steady + timeout;
        bool sent = false;
        if (echo.Fd >= 0) {
            uint8_t packet[EchoRequestSize];
            BuildEchoRequest(packet, raw, echo.Identifier, answer.sequence);
            sockaddr_in target{};
            target.sin_family = AF_INET;
            target.sin_addr.s_addr = htonl(address);
            sent = sendto(echo.Fd, packet, sizeof packet, 0, reinterpret_cast<sockaddr *>(&target),
                          sizeof target) >= 0;
        }
        // A failed or impossible send is done at once, so it never holds back the answers queued
        // behind it.
        answer.done = !sent;
        if (sent)
            bySequence[answer.sequence] = int32_t(answers.size());
        answers.push_back(answer);
    };

    const auto receiveArp = [&] {
        uint8_t packet[256];
        for (;;) {
            const ssize_t got = recv(arp.fd, packet, sizeof packet, MSG_DONTWAIT);
            if (got < 0)
                return;
            uint32_t address = 0;
            THWAddr mac;
            if (!ParseReply(packet, size_t(got), adapter.Address, address, mac))
                continue;
            const auto index = indexOf(address);
            // Skipped are answers that come after the silent report, from outside the subnet, for
            // addresses never asked, and repeats, so each address gets at most one echo.
            if (silentReported || !index || !requested[*index] || answered[*index])
                continue;
            answered[*index] = true;
            sendEcho(address, &mac);
        }
    };

    const auto receiveEcho = [&](bool errorQueue) {
        for (;;) {
            const TReceived got = ReceiveOne(echo.Fd, raw, errorQueue);
            if (got.Kind == TReceived::Nothing)
                return;
            // A raw socket can receive replies to other programs' echoes, so the identifier must
            // be ours.
            if (got.Kind != TReceived::EchoReply || (raw && got.Identifier != echo.Identifier))
                continue;
            const int32_t at = bySequence[got.Sequence];
            // The reply must also come from the address that was asked, so a reused sequence
            // number answered by another host does not complete an entry.
            if (at < 0 || answers[size_t(at)].done || answers[size_t(at)].result.Address != got.From)
                continue;
            TAnswer &answer = answers[size_t(at)];
            answer.result.EchoReply = true;
            answer.result.RTT = ElapsedMs(answer.sent, got);
            answer.done = true;
        }
    };

    // Answers whose echo is over go out in order; one still waiting holds back the later ones.
    const auto collectAnswers = [&](SteadyClock::time_point now) {
        // Example: with A done, B waiting on a later deadline and C done, only A goes out now; C
        // goes with B once B's reply comes or its deadline passes. An entry past its deadline goes
        // out without EchoReply.
        while (firstOpen < answers.size()) {
            TAnswer &answer = answers[firstOpen];
            if (!answer.done && now < answer.deadline)
                break;
            answer.done = true;
            // The slot is cleared only while it still points to this entry: once sequences wrap, a
            // newer echo may own it.
            if (bySequence[answer.sequence] == int32_t(firstOpen))
                bySequence[answer.sequence] = -1;
            ready.append(answer.result);
            ++firstOpen;
        }
    };

    enum class TPhase
    {
        First,  // every address once
        Retry,  // the silent ones once more
        Settle, // late replies
        Done
    };
    TPhase phase = TPhase::First;
    bool retried = false;
    std::optional<uint32_t> pending; // taken, not yet sent (the socket was full)
    uint64_t retryCursor = 0;
    auto roundStart = SteadyClock::now();
    uint64_t roundSent = 0;
    auto settleUntil = roundStart;

    const auto sendArp = [&](uint32_t address) {
        const auto packet = BuildRequest(adapter.HWAddr, adapter.Address, address);
        // Only a full buffer (EAGAIN, EWOULDBLOCK, ENOBUFS) reports failure and keeps the address
        // pending. Any other error counts as sent, so the round moves on and the address waits for
        // the retry round.
        return sendto(arp.fd, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr *>(&broadcast),
                      sizeof broadcast) >= 0 ||
               (errno != EAGAIN && errno != EWOULDBLOCK && errno != ENOBUFS);
    };

    // The next address of the round, or nothing when the round is over.
    const auto takeNext = [&]() -> std::optional<uint32_t> {
        if (pending)
            return std::exchange(pending, std::nullopt);
        if (phase == TPhase::First) {
            uint32_t address = 0;
            while (next(address)) {
                const auto index = indexOf(address);
                // The sweeper's own address gets no ARP request, only an echo without a MAC. It is
                // never marked requested, so it is neither retried nor reported silent.
                if (address == own) {
                    sendEcho(address, nullptr);
                } else if (!index || requested[*index]) {
                    // Outside the subnet, or asked already (overlapping ranges): counted, and
                    // known only once.
                    TEchoResult silent;
                    silent.Address = address;
                    ready.append(silent);
                } else {
                    requested[*index] = true;
                    return address;
                }
            }
            return std::nullopt;
        }
        // The cursor walks the subnet once, and the post-increment makes the next call start after
        // the address returned.
        for (; retryCursor < size; ++retryCursor) {
            if (requested[retryCursor] && !answered[retryCursor])
                return uint32_t(first + retryCursor++);
        }
        return std::nullopt;
    };

    pollfd polls[2] = {{arp.fd, POLLIN, 0}, {echo.Fd, POLLIN, 0}};
    for (;;) {
        auto now = SteadyClock::now();
        // A stop drops the pending address and ends the rounds, but silent addresses are still
        // reported and open echoes are still waited for.
        if (stop.load(std::memory_order_relaxed) && phase != TPhase::Done) {
            pending.reset();
            phase = TPhase::Done;
        }
        if (phase == TPhase::First || phase == TPhase::Retry) {
            const double elapsed = std::chrono::duration<double>(now - roundStart).count();
            // Pacing: the +1 sends the first request at once. At 100 per second, 0.25 s into the
            // round allows 26 requests in all.
            uint64_t allowed = uint64_t(elapsed * rate) + 1;
            while (roundSent < allowed) {
                const auto address = takeNext();
                if (!address) {
                    // A retry round that had nothing to ask has nothing to wait for.
                    phase = phase == TPhase::Retry && roundSent == 0 ? TPhase::Done : TPhase::Settle;
                    settleUntil = now + settle;
                    break;
                }
                if (!sendArp(*address)) {
                    pending = address; // the socket is full: again a little later
                    break;
                }
                ++roundSent;
            }
        }
        // The first settle starts the retry round with fresh pacing counters, and continue makes
        // it send at once. The second settle ends the sweep.
        if (phase == TPhase::Settle && now >= settleUntil) {
            if (!retried) {
                retried = true;
                phase = TPhase::Retry;
                roundStart = now;
                roundSent = 0;
                continue;
            }
            phase = TPhase::Done;
        }
        if (phase == TPhase::Done && !silentReported) {
            // Every address still silent now stays silent.
            for (uint64_t i = 0; i < size; ++i) {
                if (requested[i] && !answered[i]) {
                    TEchoResult silent;
                    silent.Address = uint32_t(first + i);
                    ready.append(silent);
                    // Results are flushed every 256, so a wide subnet never builds one huge list.
                    if (ready.size() >= 256) {
                        batchDone(ready);
                        ready.clear();
                    }
                }
            }
            silentReported = true;
        }
        collectAnswers(SteadyClock::now());
        if (!ready.isEmpty()) {
            batchDone(ready);
            ready.clear();
        }
        // The loop ends only when every echo has its reply or has timed out, even after a stop.
        if (phase == TPhase::Done && firstOpen == answers.size())
            break;

        // Wait for replies: a millisecond while sending, else until the settle or the next echo
        // deadline, at most 50 ms so that a stop is noticed.
        now = SteadyClock::now();
        int waitMs = 50;
        if (phase == TPhase::First || phase == TPhase::Retry)
            waitMs = 1;
        else if (phase == TPhase::Settle)
            waitMs = int(std::clamp<int64_t>(
                std::chrono::duration_cast<std::chrono::milliseconds>(settleUntil - now).count() + 1, 0, 50));
        // The +1 makes poll wake just after a deadline rather than just before it. A deadline
        // already past clamps to 0, so poll does not wait.
        if (firstOpen < answers.size())
            waitMs = std::min<int>(
                waitMs, int(std::clamp<int64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                    answers[firstOpen].deadline - now)
                                                        .count() +
                                                    1,
                                                0, 50)));
        polls[0].revents = 0;
        polls[1].revents = 0;
        if (poll(polls, echo.Fd >= 0 ? 2 : 1, waitMs) <= 0)
            continue;
        if (polls[0].revents & POLLIN)
            receiveArp();
        if (echo.Fd >= 0 && (polls[1].revents & POLLERR))
            receiveEcho(true);
        if (echo.Fd >= 0 && (polls[1].revents & POLLIN))
            receiveEcho(false);
    }
    return true;
}
