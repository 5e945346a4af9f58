#pragma once

#include <QQueue>
#include <cstdint>

// First-in-first-out queue of host-order IPv4 addresses still to probe.
class TIPv4Queue
{
public:
    void Push(uint32_t address) { m_queue.enqueue(address); }
    // Removes and returns the oldest address.  Callers check Count() first.
    uint32_t Pop() { return m_queue.dequeue(); }
    qsizetype Count() const { return m_queue.size(); }
    void Clear() { m_queue.clear(); }

private:
    QQueue<uint32_t> m_queue;
};
