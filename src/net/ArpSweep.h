#pragma once

#include "net/NetPlatform.h"

#include <array>
#include <cstddef>
#include <cstdint>

// The Linux ARP sweep: one packet socket on the adapter (needs CAP_NET_RAW), opened when the
// sweep starts and closed when it ends.  One ARP request per address at the pace asked for,
// replies read as they come; once every address has been asked, the silent ones are asked once
// more.  Every address that answers gets one echo request at once (through an ICMP socket, as
// TEchoSweep sends them), so its round trip is timed while the sweep goes on.
//
// Only on an Ethernet-like adapter that speaks ARP; on any other Sweep gives false at once.
// Requests from a packet socket make no neighbour-table entries, so the sweep is not bound by
// the table's limit as the echo sweep is; its pace is the only limit.
class TArpSweep : public TPlatformArpSweep
{
public:
    // An ARP packet for IPv4 over Ethernet, as a packet socket of type SOCK_DGRAM sends and
    // receives it (without the Ethernet header).
    static constexpr size_t PacketSize = 28;

    bool Sweep(const TIfItem &adapter, const TNextAddress &next, uint32_t echoTimeoutMs,
               int requestsPerSecond, const std::atomic<bool> &stop, const TBatchDone &batchDone) override;

    // A request from `ownMac`/`ownAddress` (network order) for `target` (host order).
    static std::array<uint8_t, PacketSize> BuildRequest(const THWAddr &ownMac, uint32_t ownAddress,
                                                        uint32_t target);
    // Reads an answer to one of our requests: an ARP reply for IPv4 over Ethernet, addressed to
    // `ownAddress` (network order), from a sender that is neither `ownAddress` nor the address
    // it is sent to (an announcement), with a unicast sender MAC.  `address` (host order) and
    // `mac` are set only on true.
    static bool ParseReply(const uint8_t *packet, size_t size, uint32_t ownAddress, uint32_t &address,
                           THWAddr &mac);

    // How long the sweep waits after the last request of a round for late replies.
    static constexpr int SettleMs = 250;
};
