/*
 * Builds the NetBIOS node-status request for the wildcard name and reads the answer into a list of
 * names. Parse checks each field against the message length before reading it, using TDnsMessage
 * helpers for 16-bit fields and names. WorkstationName then picks the node's own name out of that
 * list.
 */
#include "NetBiosStatus.h"

#include "net/DnsMessage.h"
#include "types/PlainText.h"

// The header holds the id, zero flags, one question and no other records, followed by one question
// for the encoded name, of type TypeNbstat and class 1.
QByteArray TNetBiosStatus::Request(uint16_t id)
{
    QByteArray m;
    TDnsMessage::Append16(m, id);
    TDnsMessage::Append16(m, 0); // a query
    TDnsMessage::Append16(m, 1);
    TDnsMessage::Append16(m, 0);
    TDnsMessage::Append16(m, 0);
    TDnsMessage::Append16(m, 0);
    // "*" padded with zero bytes to 16, each byte as two letters 'A' + nibble.
    m.append(char(32));
    for (int i = 0; i < 16; ++i) {
        // The wildcard byte 0x2A encodes as 'A'+2 and 'A'+10, giving "CK"; each of the 15 zero
        // bytes gives "AA".
        const uint8_t c = i == 0 ? '*' : 0;
        m.append(char('A' + (c >> 4)));
        m.append(char('A' + (c & 0xF)));
    }
    m.append('\0');
    TDnsMessage::Append16(m, TypeNbstat);
    TDnsMessage::Append16(m, 1);
    return m;
}

bool TNetBiosStatus::Parse(const QByteArray &message, uint16_t &id, QList<TNetBiosName> &names)
{
    names.clear();
    if (message.size() < 12)
        return false;
    const uint16_t flags = TDnsMessage::Read16(message, 2);
    // The answer must have the response bit set, a zero result code in the low four flag bits, and
    // at least one answer record.
    if (!(flags & 0x8000) || (flags & 0xF) != 0 || TDnsMessage::Read16(message, 6) < 1)
        return false;
    qsizetype pos = 12;
    QByteArray name;
    // Skips the question section: each question is a name plus 4 bytes of type and class.
    for (int i = TDnsMessage::Read16(message, 4); i > 0; --i) {
        if (!TDnsMessage::ReadName(message, pos, name) || pos + 4 > message.size())
            return false;
        pos += 4;
    }
    if (!TDnsMessage::ReadName(message, pos, name) || pos + 10 > message.size())
        return false;
    if (TDnsMessage::Read16(message, pos) != TypeNbstat)
        return false;
    // The record's fixed part after its name is type, class, a 4-byte TTL and the data length at
    // offset 8, 10 bytes in all.
    const qsizetype length = TDnsMessage::Read16(message, pos + 8);
    pos += 10;
    if (length < 1 || pos + length > message.size())
        return false;
    const int count = uint8_t(message[pos]);
    // Each name entry takes 18 bytes, so a count of 3 needs at least 55 data bytes. A count that
    // does not fit is rejected before anything is read.
    if (1 + 18 * qsizetype(count) > length)
        return false;
    ++pos;
    for (int i = 0; i < count; ++i, pos += 18) {
        // In each entry, 15 name bytes are followed by a suffix byte and two flag bytes whose top
        // bit marks a group name.
        QByteArray bytes = message.mid(pos, 15);
        // Blank or zero padding.
        while (!bytes.isEmpty() && (bytes.back() == ' ' || bytes.back() == '\0'))
            bytes.chop(1);
        names.append({TextFromDeviceBytes(bytes), uint8_t(message[pos + 15]),
                      (TDnsMessage::Read16(message, pos + 16) & 0x8000) != 0});
    }
    // The id is stored only when the whole answer has parsed.
    id = TDnsMessage::Read16(message, 0);
    return true;
}

// Searches all names for suffix 0x00 before any name with suffix 0x20. Group names and empty names
// are never returned.
QString TNetBiosStatus::WorkstationName(const QList<TNetBiosName> &names)
{
    for (uint8_t suffix : {uint8_t(0x00), uint8_t(0x20)}) {
        for (const TNetBiosName &name : names) {
            if (name.Suffix == suffix && !name.Group && !name.Name.isEmpty())
                return name.Name;
        }
    }
    return {};
}
