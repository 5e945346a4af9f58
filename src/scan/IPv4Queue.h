#pragma once

#include <QQueue>
#include <cstdint>

// First-in-first-out queue of host-order IPv4 addresses still to probe.
//
// Besides single addresses it takes whole ranges of host addresses, which it hands out one by
// one without ever holding them all: a range of millions of addresses costs a few bytes.
class TIPv4Queue
{
public:
    // Appends one address.
    void Push(uint32_t address) { m_segments.enqueue(Segment{address, address, false}); }
    // Appends every address from first to last (both included, ascending) whose last octet is
    // neither 0 nor 255.  Nothing when last < first.
    void PushHosts(uint32_t first, uint32_t last);
    // Appends the addresses of a subnet, from its network address `first` to its broadcast
    // address `last`: all of them but the network and the broadcast address where these end in
    // .0 or .255.  A /24 gives .1 to .254, a /30 all four, a /23 also x.x.0.255 and x.x.1.0.
    void PushSubnet(uint32_t first, uint32_t last);
    // Removes and returns the oldest address.  Callers check Count() first.
    uint32_t Pop();
    // The number of addresses still queued.
    uint64_t Count() const;
    bool IsEmpty() const { return m_segments.isEmpty(); }
    // Whether the address is still queued.
    bool Contains(uint32_t address) const;
    void Clear() { m_segments.clear(); }

    // Whether an address ends in .0 or .255; PushHosts leaves such addresses out.
    static bool IsEdgeAddress(uint32_t address)
    {
        const uint32_t last = address & 0xFF;
        return last == 0 || last == 255;
    }

private:
    struct Segment
    {
        uint32_t next;  // the next address to hand out
        uint32_t last;  // the last address of the segment
        bool skipEdges; // whether .0 and .255 are left out
    };
    static uint64_t countHosts(uint32_t first, uint32_t last);
    // Drops leading edge addresses of a skipping segment; false when it is used up.
    static bool normalise(Segment &segment);

    QQueue<Segment> m_segments; // never holds an empty segment
};
