#include "IcmpSocket.h"

#include <arpa/inet.h>
#include <atomic>
#include <cstring>
#include <netinet/in.h>
#include <netinet/ip_icmp.h>
#include <unistd.h>

#ifndef ICMP_FILTER
#define ICMP_FILTER 1
struct icmp_filter
{
    uint32_t data;
};
#endif

namespace IcmpSocket {

namespace {

const char EchoData[] = "abcdefghijklmnopqrstuvwabcdefghi";
static_assert(sizeof(icmphdr) + sizeof EchoData - 1 == EchoRequestSize);

std::atomic<uint32_t> nextIdentifier{uint32_t(getpid()) * 2654435761u};

uint16_t InternetChecksum(const uint8_t *data, size_t size)
{
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < size; i += 2)
        sum += uint32_t(data[i]) << 8 | data[i + 1];
    if (size & 1)
        sum += uint32_t(data[size - 1]) << 8;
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

uint32_t ElapsedMs(const TSendTime &sent, const msghdr &msg)
{
    const auto waited =
        std::chrono::duration_cast<std::chrono::microseconds>(SteadyClock::now() - sent.steady).count();
    int64_t micros = waited;
    for (cmsghdr *c = CMSG_FIRSTHDR(const_cast<msghdr *>(&msg)); c;
         c = CMSG_NXTHDR(const_cast<msghdr *>(&msg), c)) {
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
            timespec arrived;
            std::memcpy(&arrived, CMSG_DATA(c), sizeof arrived);
            const int64_t stamp = (int64_t(arrived.tv_sec) - sent.real.tv_sec) * 1000000 +
                                  (int64_t(arrived.tv_nsec) - sent.real.tv_nsec) / 1000;
            if (stamp >= 0 && stamp <= waited)
                micros = stamp;
        }
    }
    return uint32_t(micros / 1000);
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
    setsockopt(socket, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
    if (!raw) {
        setsockopt(socket, SOL_IP, IP_RECVERR, &on, sizeof on);
        return;
    }
    // Only echo replies and error reports; everything else of the namespace's ICMP traffic is
    // dropped before it reaches the socket.
    icmp_filter filter{};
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
    return uint16_t(nextIdentifier.load() >> 16);
}

TEchoSocket::TEchoSocket(TSocketKind wanted)
{
    Fd = OpenEchoSocket(wanted, Kind);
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
