/*
 * Builds reverse-lookup (PTR) queries for IPv4 addresses and reads PTR records back out of
 * replies. PtrQuery writes the header with Append16, then each address's reverse name as
 * length-prefixed labels. ParsePtrRecords checks the header, skips the questions, then reads each
 * record's owner and target through ReadName, which follows compression pointers. ReverseName and
 * ReverseAddress convert between a host-order address and its in-addr.arpa name.
 */
#include "DnsMessage.h"

#include "types/PlainText.h"

uint16_t TDnsMessage::Read16(const QByteArray &m, qsizetype pos)
{
    return uint16_t((uint8_t(m[pos]) << 8) | uint8_t(m[pos + 1]));
}

void TDnsMessage::Append16(QByteArray &m, uint16_t value)
{
    m.append(char(value >> 8));
    m.append(char(value & 0xFF));
}

QString TDnsMessage::ReverseName(uint32_t address)
{
    return QStringLiteral("%1.%2.%3.%4.in-addr.arpa")
        .arg(address & 0xFF)
        .arg((address >> 8) & 0xFF)
        .arg((address >> 16) & 0xFF)
        .arg(address >> 24);
}

bool TDnsMessage::ReverseAddress(const QString &name, uint32_t &address)
{
    QString text = name.toLower();
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    static const QString suffix = QStringLiteral(".in-addr.arpa");
    if (!text.endsWith(suffix))
        return false;
    const QStringList parts = text.left(text.size() - suffix.size()).split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
        const QString &part = parts[i];
        if (part.isEmpty() || part.size() > 3 || (part.size() > 1 && part[0] == QLatin1Char('0')))
            return false;
        bool ok = false;
        const uint octet = part.toUInt(&ok);
        if (!ok || octet > 255)
            return false;
        value = (value << 8) | octet;
    }
    address = value;
    return true;
}

QByteArray TDnsMessage::PtrQuery(uint16_t id, const QList<uint32_t> &addresses, bool unicastResponse)
{
    QByteArray m;
    Append16(m, id);
    Append16(m, 0); // a standard query, no recursion wanted
    Append16(m, uint16_t(addresses.size()));
    // The answer, authority and additional counts are zero in a query.
    Append16(m, 0);
    Append16(m, 0);
    Append16(m, 0);
    for (uint32_t address : addresses) {
        // Each label goes out as a length byte followed by its bytes; the '\0' after the loop is
        // the empty label that ends the name.
        for (const QString &label : ReverseName(address).split(QLatin1Char('.'))) {
            const QByteArray bytes = label.toLatin1();
            m.append(char(bytes.size()));
            m.append(bytes);
        }
        m.append('\0');
        Append16(m, TypePtr);
        Append16(m, uint16_t(ClassIn | (unicastResponse ? UnicastResponseBit : 0)));
    }
    return m;
}

bool TDnsMessage::ReadName(const QByteArray &message, qsizetype &pos, QByteArray &name)
{
    name.clear();
    qsizetype at = pos;
    qsizetype resume = -1; // where the caller goes on after the first pointer
    int wireBytes = 0;
    // Every pointer must point before the label it stands in, so the position only shrinks at a
    // jump and no chain can come back to where it was.
    qsizetype limit = at;
    while (true) {
        if (at >= message.size())
            return false;
        const uint8_t length = uint8_t(message[at]);
        // A length byte with both top bits set starts a two-byte pointer whose low 14 bits are the
        // offset. Because `limit` becomes each jump's target, offsets strictly decrease and any
        // chain ends.
        if ((length & 0xC0) == 0xC0) {
            if (at + 1 >= message.size())
                return false;
            const qsizetype target = Read16(message, at) & 0x3FFF;
            if (target >= limit)
                return false;
            // Only the first jump sets `resume`, so the caller goes on right after the pointer in
            // the original name, not after a name it points to.
            if (resume < 0)
                resume = at + 2;
            at = target;
            limit = target;
            continue;
        }
        if (length & 0xC0)
            return false; // the extended label types are not used
        // Counts each length byte plus its label, including the final zero, across all jumps, so
        // the limit applies to the name as it is on the wire.
        wireBytes += 1 + length;
        if (wireBytes > MaxNameBytes)
            return false;
        if (length == 0) {
            pos = resume >= 0 ? resume : at + 1;
            return true;
        }
        if (at + 1 + length > message.size())
            return false;
        if (!name.isEmpty())
            name.append('.');
        name.append(message.constData() + at + 1, length);
        at += 1 + length;
    }
}

bool TDnsMessage::ParsePtrRecords(const QByteArray &message, QList<TDnsPtr> &records, uint16_t *id)
{
    records.clear();
    if (message.size() < 12)
        return false;
    const uint16_t flags = Read16(message, 2);
    // Requires the response bit, opcode 0 and response code 0.
    if (!(flags & 0x8000) || ((flags >> 11) & 0xF) != 0 || (flags & 0xF) != 0)
        return false;
    if (id)
        *id = Read16(message, 0);
    const int questions = Read16(message, 4);
    // Answer, authority and additional records are read as one run.
    const int total = Read16(message, 6) + Read16(message, 8) + Read16(message, 10);
    qsizetype pos = 12;
    QByteArray name;
    for (int i = 0; i < questions; ++i) {
        if (!ReadName(message, pos, name) || pos + 4 > message.size())
            return false;
        pos += 4;
    }
    // Stops quietly after MaxRecords PTR records, still returning true.
    for (int i = 0; i < total && records.size() < MaxRecords; ++i) {
        QByteArray owner;
        if (!ReadName(message, pos, owner) || pos + 10 > message.size())
            return false;
        const uint16_t type = Read16(message, pos);
        // Type sits at pos, class at pos+2, the TTL at pos+4 (unused) and the data length at
        // pos+8.
        const uint16_t rclass = Read16(message, pos + 2) & 0x7FFF; // without the cache-flush bit
        const qsizetype length = Read16(message, pos + 8);
        pos += 10;
        if (pos + length > message.size())
            return false;
        if (type == TypePtr && rclass == ClassIn) {
            qsizetype at = pos;
            QByteArray target;
            // The target may point into earlier parts of the message; `at > pos + length` rejects
            // a name that runs past the record's own data.
            if (!ReadName(message, at, target) || at > pos + length)
                return false;
            records.append({TextFromDeviceBytes(owner), TextFromDeviceBytes(target)});
        }
        pos += length;
    }
    return true;
}
