#include "NetBiosStatus.h"

#include "net/DnsMessage.h"

#include <QStringDecoder>

namespace {

uint16_t Read16(const QByteArray &m, qsizetype pos)
{
    return uint16_t((uint8_t(m[pos]) << 8) | uint8_t(m[pos + 1]));
}

void Append16(QByteArray &m, uint16_t value)
{
    m.append(char(value >> 8));
    m.append(char(value & 0xFF));
}

} // namespace

QByteArray TNetBiosStatus::Request(uint16_t id)
{
    QByteArray m;
    Append16(m, id);
    Append16(m, 0); // a query
    Append16(m, 1);
    Append16(m, 0);
    Append16(m, 0);
    Append16(m, 0);
    // "*" padded with zero bytes to 16, each byte as two letters 'A' + nibble.
    m.append(char(32));
    for (int i = 0; i < 16; ++i) {
        const uint8_t c = i == 0 ? '*' : 0;
        m.append(char('A' + (c >> 4)));
        m.append(char('A' + (c & 0xF)));
    }
    m.append('\0');
    Append16(m, TypeNbstat);
    Append16(m, 1);
    return m;
}

bool TNetBiosStatus::Parse(const QByteArray &message, uint16_t &id, QList<TNetBiosName> &names)
{
    names.clear();
    if (message.size() < 12)
        return false;
    const uint16_t flags = Read16(message, 2);
    if (!(flags & 0x8000) || (flags & 0xF) != 0 || Read16(message, 6) < 1)
        return false;
    qsizetype pos = 12;
    QByteArray name;
    for (int i = Read16(message, 4); i > 0; --i) {
        if (!TDnsMessage::ReadName(message, pos, name) || pos + 4 > message.size())
            return false;
        pos += 4;
    }
    if (!TDnsMessage::ReadName(message, pos, name) || pos + 10 > message.size())
        return false;
    if (Read16(message, pos) != TypeNbstat)
        return false;
    const qsizetype length = Read16(message, pos + 8);
    pos += 10;
    if (length < 1 || pos + length > message.size())
        return false;
    const int count = uint8_t(message[pos]);
    if (1 + 18 * qsizetype(count) > length)
        return false;
    ++pos;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    for (int i = 0; i < count; ++i, pos += 18) {
        QByteArray bytes = message.mid(pos, 15);
        // Blank or zero padding.
        while (!bytes.isEmpty() && (bytes.back() == ' ' || bytes.back() == '\0'))
            bytes.chop(1);
        QString text = utf8.decode(bytes);
        if (utf8.hasError()) {
            utf8.resetState();
            text = QString::fromLatin1(bytes);
        }
        names.append({text, uint8_t(message[pos + 15]), (Read16(message, pos + 16) & 0x8000) != 0});
    }
    id = Read16(message, 0);
    return true;
}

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
