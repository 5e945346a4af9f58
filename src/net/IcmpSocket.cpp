/*
 * Opens and prepares ICMP echo sockets, builds echo requests, and reads and times what comes back.
 * OpenEchoSocket picks a ping or raw socket, and Prepare turns on kernel arrival stamps plus
 * either the error queue or a type filter. ReceiveOne reads one message without blocking and sorts
 * it. ElapsedMs turns the stamps from SendTimeNow and the arrival stamp into a round-trip time.
 * NewIdentifier and FirstSequence share one process-wide counter.
 */
#include "IcmpSocket.h"

#include <arpa/inet.h>
#include <atomic>
#include <cstring>
#include <linux/errqueue.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <unistd.h>

#ifndef ICMP_FILTER
// Declared here only when the system headers lack the raw-socket type filter, so that Prepare
// still builds.
#define ICMP_FILTER 1
struct icmp_filter
{
    uint32_t data;
};
#endif

namespace IcmpSocket {

namespace {

const char EchoData[] = "abcdefghijklmnopqrstuvwabcdefghi";
// The request is the ICMP header plus the payload without its terminating null, and that must
// equal EchoRequestSize.
static_assert(sizeof(icmphdr) + sizeof EchoData - 1 == EchoRequestSize);

// Seeded from the process id, so identifiers and first sequence numbers depend on it. It wraps
// freely as a 32-bit counter.
std::atomic<uint32_t> nextIdentifier{uint32_t(getpid()) * 2654435761u};

uint16_t InternetChecksum(const uint8_t *data, size_t size)
{
    uint32_t sum = 0;
    // Sums big-endian 16-bit words. An odd last byte counts as a high byte padded with zero.
    for (size_t i = 0; i + 1 < size; i += 2)
        sum += uint32_t(data[i]) << 8 | data[i + 1];
    if (size & 1)
        sum += uint32_t(data[size - 1]) << 8;
    // Folds carries back in (0x1FFFE becomes 0xFFFF); then the complement is stored in network
    // order.
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return htons(uint16_t(~sum));
}

} // namespace

TSendTime SendTimeNow()
{
    TSendTime t;
    clock_gettime(CLOCK_REALTIME, &t.real);
    t.steady = SteadyClock::now();
    return t;
}

uint32_t ElapsedMs(const TSendTime &sent, const TReceived &received)
{
    const auto waited =
        std::chrono::duration_cast<std::chrono::microseconds>(SteadyClock::now() - sent.steady).count();
    // The kernel stamp is trusted only within 0..waited microseconds. A stepped real-time clock or
    // a missing stamp falls back to the steady time until now. Example: stamp 1500 and waited 4000
    // give 1 ms.
    if (received.HasArrival) {
        const int64_t stamp = (int64_t(received.Arrival.tv_sec) - sent.real.tv_sec) * 1000000 +
                              (int64_t(received.Arrival.tv_nsec) - sent.real.tv_nsec) / 1000;
        if (stamp >= 0 && stamp <= waited)
            return uint32_t(stamp / 1000);
    }
    return uint32_t(waited / 1000);
}

TReceived ReceiveOne(int socket, bool raw, bool errorQueue)
{
    uint8_t buffer[4096];
    alignas(cmsghdr) char control[512];
    iovec iov{buffer, sizeof buffer};
    sockaddr_in from{};
    msghdr msg{};
    msg.msg_name = &from;
    msg.msg_namelen = sizeof from;
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    TReceived received;
    // With MSG_DONTWAIT, an empty queue returns Kind Nothing, like any other failure.
    const ssize_t got = recvmsg(socket, &msg, MSG_DONTWAIT | (errorQueue ? MSG_ERRQUEUE : 0));
    if (got < 0)
        return received;
    received.Kind = TReceived::Other;
    const sock_extended_err *error = nullptr;
    for (cmsghdr *c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
            std::memcpy(&received.Arrival, CMSG_DATA(c), sizeof received.Arrival);
            received.HasArrival = true;
        } else if (c->cmsg_level == SOL_IP && c->cmsg_type == IP_RECVERR) {
            error = reinterpret_cast<const sock_extended_err *>(CMSG_DATA(c));
        }
    }

    // The error queue hands back the original request's ICMP header as data. Identifier and Target
    // are left unset on this path.
    if (errorQueue) {
        // A ping socket's error report: the request it refers to comes with it.
        if (!error || error->ee_origin != SO_EE_ORIGIN_ICMP || got < ssize_t(sizeof(icmphdr)))
            return received;
        const auto *original = reinterpret_cast<const icmphdr *>(buffer);
        if (original->type != ICMP_ECHO)
            return received;
        received.Kind = TReceived::ErrorReport;
        received.Sequence = ntohs(original->un.echo.sequence);
        return received;
    }

    if (!raw) {
        if (got < ssize_t(sizeof(icmphdr)))
            return received;
        const auto *reply = reinterpret_cast<const icmphdr *>(buffer);
        if (reply->type != ICMP_ECHOREPLY)
            return received;
        received.Kind = TReceived::EchoReply;
        // A ping socket strips the IP header, so the sender comes from msg_name and not from the
        // packet.
        received.From = ntohl(from.sin_addr.s_addr);
        received.Identifier = ntohs(reply->un.echo.id);
        received.Sequence = ntohs(reply->un.echo.sequence);
        return received;
    }

    // A raw socket sees the IP header and every ICMP message of the namespace.
    if (got < ssize_t(sizeof(iphdr)))
        return received;
    const auto *ip = reinterpret_cast<const iphdr *>(buffer);
    // ihl counts 32-bit words. A value under five, or a packet too short for the ICMP header after
    // it, gives Other.
    const size_t ipLength = size_t(ip->ihl) * 4;
    if (ipLength < sizeof(iphdr) || size_t(got) < ipLength + sizeof(icmphdr))
        return received;
    const auto *icmp = reinterpret_cast<const icmphdr *>(buffer + ipLength);
    if (icmp->type == ICMP_ECHOREPLY) {
        received.Kind = TReceived::EchoReply;
        received.From = ntohl(ip->saddr);
        received.Identifier = ntohs(icmp->un.echo.id);
        received.Sequence = ntohs(icmp->un.echo.sequence);
        return received;
    }
    if (!IsErrorReport(icmp->type))
        return received;
    // An error report quotes the IP header and the first eight bytes of the request.
    const size_t quoted = ipLength + sizeof(icmphdr);
    if (size_t(got) < quoted + sizeof(iphdr))
        return received;
    const auto *innerIp = reinterpret_cast<const iphdr *>(buffer + quoted);
    const size_t innerLength = size_t(innerIp->ihl) * 4;
    // Needs the quoted IP header plus eight quoted bytes, which is enough for the echo request's
    // type, identifier and sequence.
    if (innerLength < sizeof(iphdr) || size_t(got) < quoted + innerLength + 8)
        return received;
    const auto *inner = reinterpret_cast<const icmphdr *>(buffer + quoted + innerLength);
    if (innerIp->protocol != IPPROTO_ICMP || inner->type != ICMP_ECHO)
        return received;
    received.Kind = TReceived::ErrorReport;
    received.Target = ntohl(innerIp->daddr);
    received.Identifier = ntohs(inner->un.echo.id);
    received.Sequence = ntohs(inner->un.echo.sequence);
    return received;
}

int OpenPingSocket()
{
    return socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
}

int OpenRawSocket()
{
    return socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
}

int OpenEchoSocket(TSocketKind wanted, TSocketKind &opened)
{
    opened = TSocketKind::Auto;
    int fd = -1;
    // Auto tries the ping socket first and falls back to raw. PingSocket and RawSocket each try
    // only their own kind.
    if (wanted != TSocketKind::RawSocket) {
        fd = OpenPingSocket();
        if (fd >= 0)
            opened = TSocketKind::PingSocket;
    }
    if (fd < 0 && wanted != TSocketKind::PingSocket) {
        fd = OpenRawSocket();
        if (fd >= 0)
            opened = TSocketKind::RawSocket;
    }
    if (fd >= 0)
        Prepare(fd, opened == TSocketKind::RawSocket);
    return fd;
}

void Prepare(int socket, bool raw)
{
    const int on = 1;
    // Makes the kernel attach the SCM_TIMESTAMPNS arrival stamp that ReceiveOne and ElapsedMs use.
    setsockopt(socket, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
    if (!raw) {
        // Queues ICMP errors about this socket's requests for ReceiveOne's error-queue reads.
        setsockopt(socket, SOL_IP, IP_RECVERR, &on, sizeof on);
        return;
    }
    // Only echo replies and error reports; everything else of the namespace's ICMP traffic is
    // dropped before it reaches the socket.
    icmp_filter filter{};
    // Set bits are the types dropped, so the complement lets through echo replies and the four
    // types IsErrorReport accepts.
    filter.data = ~((1u << ICMP_ECHOREPLY) | (1u << ICMP_DEST_UNREACH) | (1u << ICMP_SOURCE_QUENCH) |
                    (1u << ICMP_TIME_EXCEEDED) | (1u << ICMP_PARAMETERPROB));
    setsockopt(socket, SOL_RAW, ICMP_FILTER, &filter, sizeof filter);
}

uint16_t NewIdentifier()
{
    return uint16_t(nextIdentifier.fetch_add(1));
}

uint16_t FirstSequence()
{
    // Takes bits 16 to 31 of the counter that NewIdentifier advances, so it does not repeat the
    // identifiers' low bits.
    return uint16_t(nextIdentifier.load() >> 16);
}

TEchoSocket::TEchoSocket(TSocketKind wanted)
{
    Fd = OpenEchoSocket(wanted, Kind);
    // Ping sockets keep Identifier 0 because the kernel chooses theirs.
    if (Kind == TSocketKind::RawSocket)
        Identifier = NewIdentifier();
    Sequence = FirstSequence();
}

TEchoSocket::~TEchoSocket()
{
    if (Fd >= 0)
        close(Fd);
}

bool IsErrorReport(uint8_t type)
{
    return type == ICMP_DEST_UNREACH || type == ICMP_SOURCE_QUENCH || type == ICMP_TIME_EXCEEDED ||
           type == ICMP_PARAMETERPROB;
}

void BuildEchoRequest(uint8_t *packet, bool raw, uint16_t identifier, uint16_t sequence)
{
    // Zeroing first keeps the checksum field at 0 while the checksum is summed. It also leaves the
    // identifier and checksum at 0 for a ping socket to fill.
    std::memset(packet, 0, EchoRequestSize);
    auto *request = reinterpret_cast<icmphdr *>(packet);
    request->type = ICMP_ECHO;
    request->un.echo.sequence = htons(sequence);
    std::memcpy(packet + sizeof(icmphdr), EchoData, sizeof EchoData - 1);
    if (raw) {
        request->un.echo.id = htons(identifier);
        request->checksum = InternetChecksum(packet, EchoRequestSize);
    }
}

} // namespace IcmpSocket
