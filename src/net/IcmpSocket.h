#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <sys/socket.h>

// What the ICMP probers share: opening and preparing the echo sockets, building echo requests
// and timing their replies.
namespace IcmpSocket {

using SteadyClock = std::chrono::steady_clock;

// The send time in both clocks: the kernel stamps arriving packets with the real-time clock,
// timeouts run on the steady one.
struct TSendTime
{
    SteadyClock::time_point steady;
    timespec real{};
};

TSendTime SendTimeNow();

enum class TSocketKind
{
    Auto, // the ping socket when allowed, else a raw socket
    PingSocket,
    RawSocket
};

// The unprivileged ping socket and the raw ICMP socket, unprepared; -1 when not allowed.
int OpenPingSocket();
int OpenRawSocket();
// Opens the kind of socket asked for and prepares it; `opened` tells which one it is (Auto
// and -1 when none could be opened).
int OpenEchoSocket(TSocketKind wanted, TSocketKind &opened);
// Arrival stamps on both kinds; error reports on a ping socket; a raw socket passes only echo
// replies and error reports.
void Prepare(int socket, bool raw);

// An identifier for a raw-socket prober: unique among the probers of this process, different
// from run to run.
uint16_t NewIdentifier();
// A starting sequence number, different from run to run.
uint16_t FirstSequence();

// An echo socket as a prober holds it: the kind that could be opened (Auto and Fd -1 when
// none), the identifier of its requests (raw sockets only; the kernel chooses it for ping
// sockets) and the last sequence number used.  Closes the socket when it goes.
struct TEchoSocket
{
    explicit TEchoSocket(TSocketKind wanted);
    ~TEchoSocket();
    TEchoSocket(const TEchoSocket &) = delete;
    TEchoSocket &operator=(const TEchoSocket &) = delete;

    int Fd = -1;
    TSocketKind Kind = TSocketKind::Auto;
    uint16_t Identifier = 0;
    uint16_t Sequence = 0;
};

bool IsErrorReport(uint8_t type);

// One message read from an echo socket.
struct TReceived
{
    enum TKind
    {
        Nothing,    // nothing was waiting
        Other,      // something this prober does not use
        EchoReply,  // an echo reply
        ErrorReport // an error report about an echo request
    };
    TKind Kind = Nothing;
    uint32_t From = 0;       // EchoReply: the replying address, host order
    uint16_t Identifier = 0; // EchoReply: the reply's; ErrorReport: the request's (raw sockets)
    uint16_t Sequence = 0;   // likewise
    uint32_t Target = 0;     // ErrorReport on a raw socket: the request's destination, host order
    bool HasArrival = false; // the kernel stamped the arrival
    timespec Arrival{};      // real-time clock
};

// Reads one message without waiting, from the error queue when asked (ping sockets queue the
// error reports about their requests there; a raw socket gets them as ordinary messages, the
// request quoted).  Kind is Nothing when nothing was waiting.
TReceived ReceiveOne(int socket, bool raw, bool errorQueue);

// Milliseconds from the send to the arrival of a message: the kernel's arrival stamp when it is
// plausible (it leaves out the time the receiver waited to be scheduled); otherwise until now.
uint32_t ElapsedMs(const TSendTime &sent, const TReceived &received);

// The size of an echo request with the fixed data.
constexpr size_t EchoRequestSize = 8 + 32;
// Writes an echo request with the fixed data into `packet` (EchoRequestSize bytes).  A ping
// socket fills in the identifier and the checksum itself; for a raw one they are set here.
void BuildEchoRequest(uint8_t *packet, bool raw, uint16_t identifier, uint16_t sequence);

} // namespace IcmpSocket
