#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>

// One PTR record of a DNS message: the name it is about and the name it points to.
struct TDnsPtr
{
    QString Owner;  // as sent, labels joined by '.'
    QString Target; // as sent; labels are read as UTF-8 (multicast DNS names are)
};

// The few DNS messages the name look-ups need: a reverse (PTR) query for IPv4 addresses and the
// PTR records of a reply, read with compression and within the message's bounds.  A message
// is outside input: every read is checked, names are at most 255 bytes long, and a compression
// pointer may only point before the label it stands in, so no pointer chain can loop.
class TDnsMessage
{
public:
    static constexpr uint16_t TypePtr = 12;
    static constexpr uint16_t ClassIn = 1;
    // The question class bit that asks a multicast DNS responder to answer by unicast.
    static constexpr uint16_t UnicastResponseBit = 0x8000;
    static constexpr int MaxNameBytes = 255;
    // Records read from one message at most: far more than any answer about one address has.
    static constexpr int MaxRecords = 64;

    // "4.3.2.1.in-addr.arpa" for the host-order address 1.2.3.4.
    static QString ReverseName(uint32_t address);
    // The host-order address of a reverse name (letter case ignored, a final dot allowed);
    // false for any other name.
    static bool ReverseAddress(const QString &name, uint32_t &address);

    // One query message with a PTR question for each address (host order), class IN, with
    // the unicast-response bit where asked.
    static QByteArray PtrQuery(uint16_t id, const QList<uint32_t> &addresses, bool unicastResponse);

    // The PTR records (class IN, the cache-flush bit ignored) of every section of a response,
    // at most MaxRecords.  False when the message is not a response without an error, or is
    // cut or malformed before its records end; `records` then holds those read so far.
    static bool ParsePtrRecords(const QByteArray &message, QList<TDnsPtr> &records, uint16_t *id = nullptr);

    // Reads the (possibly compressed) name at `pos`; `pos` moves past it in the message.  False
    // for a name that leaves the message, loops, or is longer than MaxNameBytes.
    static bool ReadName(const QByteArray &message, qsizetype &pos, QByteArray &name);

    // A 16-bit number in network order at `pos` (which the caller has checked), and appended.
    static uint16_t Read16(const QByteArray &message, qsizetype pos);
    static void Append16(QByteArray &message, uint16_t value);
};
