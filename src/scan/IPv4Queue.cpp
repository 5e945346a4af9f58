/*
 * Keeps the queue as a list of segments, each a running cursor (next) up to its last address, so
 * that ranges never need to be expanded. Pop hands out the head's cursor and advances it, and
 * normalise moves past .0 and .255 in skipping segments. Count and Contains work out their answers
 * from the segment bounds by arithmetic, without stepping through the addresses.
 */
#include "IPv4Queue.h"

namespace {

// How many x in [first, last] have (x & 0xFF) == residue.
uint64_t countResidue(uint64_t first, uint64_t last, uint64_t residue)
{
    // Numbers up to n with that residue: floor((n - residue) / 256) + 1 for n >= residue.
    auto upTo = [residue](int64_t n) -> int64_t {
        return n < int64_t(residue) ? 0 : (n - residue) / 256 + 1;
    };
    return uint64_t(upTo(int64_t(last)) - upTo(int64_t(first) - 1));
}

} // namespace

uint64_t TIPv4Queue::countHosts(uint32_t first, uint32_t last)
{
    if (last < first)
        return 0;
    const uint64_t all = uint64_t(last) - first + 1;
    return all - countResidue(first, last, 0) - countResidue(first, last, 255);
}

bool TIPv4Queue::normalise(Segment &segment)
{
    if (!segment.skipEdges)
        return true;
    while (IsEdgeAddress(segment.next)) {
        if (segment.next == segment.last)
            return false;
        ++segment.next;
    }
    return true;
}

void TIPv4Queue::PushHosts(uint32_t first, uint32_t last)
{
    if (last < first)
        return;
    Segment segment{first, last, true};
    if (normalise(segment))
        m_segments.enqueue(segment);
}

void TIPv4Queue::PushSubnet(uint32_t first, uint32_t last)
{
    // The signed 64-bit bounds let from and to step past 0 or 0xFFFFFFFF without wrapping. A
    // single x.x.x.0 address gives from = x+1 and to = x-1, so nothing is queued.
    int64_t from = first;
    int64_t to = last;
    if (IsEdgeAddress(first))
        ++from;
    if (IsEdgeAddress(last))
        --to;
    if (to < from)
        return;
    m_segments.enqueue(Segment{uint32_t(from), uint32_t(to), false});
}

uint32_t TIPv4Queue::Pop()
{
    Segment &head = m_segments.head();
    const uint32_t address = head.next;
    if (head.next == head.last) {
        m_segments.dequeue();
        return address;
    }
    ++head.next;
    // If only edge addresses remain after the cursor, the segment is dropped here, so the head is
    // never left without an address to hand out.
    if (!normalise(head))
        m_segments.dequeue();
    return address;
}

uint64_t TIPv4Queue::Count() const
{
    uint64_t total = 0;
    for (const Segment &segment : m_segments)
        total += segment.skipEdges ? countHosts(segment.next, segment.last)
                                   : uint64_t(segment.last) - segment.next + 1;
    return total;
}

bool TIPv4Queue::Contains(uint32_t address) const
{
    for (const Segment &segment : m_segments) {
        if (address >= segment.next && address <= segment.last &&
            !(segment.skipEdges && IsEdgeAddress(address)))
            return true;
    }
    return false;
}
