/*
 * Converts IPv4 addresses between dotted text and 32-bit values in host or network order.
 * ParseIPv4 splits the text at its first three dots, hands each field to ParseIntegerField and
 * keeps the low byte of each number. The network-order forms go through SwapIPv4 or a raw byte
 * copy.
 */
#include "IPv4.h"

#include <QtEndian>

QString FormatIPv4(uint32_t address)
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg((address >> 24) & 0xFF)
        .arg((address >> 16) & 0xFF)
        .arg((address >> 8) & 0xFF)
        .arg(address & 0xFF);
}

QString FormatIPv4Net(uint32_t address)
{
    unsigned char bytes[4];
    // The value is copied in native memory order, so bytes[0] is the byte at the lowest address;
    // for a network-order value that byte is the first octet.
    qToUnaligned(address, bytes);
    return QStringLiteral("%1.%2.%3.%4").arg(bytes[0]).arg(bytes[1]).arg(bytes[2]).arg(bytes[3]);
}

uint32_t SwapIPv4(uint32_t value)
{
    // Example: 0x0A000001 becomes 0x0100000A, and swapping twice gives back the value.
    return ((value & 0xFF) << 24) | ((value & 0xFF00) << 8) | ((value >> 8) & 0xFF00) | (value >> 24);
}

bool ParseIntegerField(QStringView field, int64_t &value)
{
    qsizetype i = 0;
    const qsizetype n = field.size();
    while (i < n && (field[i] == QLatin1Char(' ') || field[i] == QLatin1Char('\t')))
        ++i;
    bool negative = false;
    if (i < n && (field[i] == QLatin1Char('+') || field[i] == QLatin1Char('-'))) {
        negative = field[i] == QLatin1Char('-');
        ++i;
    }
    unsigned base = 10;
    if (i < n) {
        const QChar c = field[i];
        // A leading "$", "x" or "X" picks hexadecimal, "&" octal and "%" binary. The "0x" prefix
        // is checked last, so a lone "0" or "012" stays decimal.
        if (c == QLatin1Char('$') || c == QLatin1Char('x') || c == QLatin1Char('X')) {
            base = 16;
            ++i;
        } else if (c == QLatin1Char('&')) {
            base = 8;
            ++i;
        } else if (c == QLatin1Char('%')) {
            base = 2;
            ++i;
        } else if (c == QLatin1Char('0') && i + 1 < n &&
                   (field[i + 1] == QLatin1Char('x') || field[i + 1] == QLatin1Char('X'))) {
            base = 16;
            i += 2;
        }
    }
    if (i >= n)
        return false; // no digits at all
    uint64_t magnitude = 0;
    for (; i < n; ++i) {
        const char16_t c = field[i].unicode();
        unsigned digit;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        else
            return false;
        if (digit >= base)
            return false;
        // Checked before multiplying, so magnitude * base + digit can never wrap past UINT64_MAX.
        if (magnitude > (UINT64_MAX - digit) / base)
            return false; // beyond 64 bits
        magnitude = magnitude * base + digit;
    }
    // Two's complement wrap: only the low bits matter to the callers.
    value = static_cast<int64_t>(negative ? (~magnitude + 1) : magnitude);
    return true;
}

uint32_t ParseIPv4(const QString &text)
{
    const QStringView view(text);
    qsizetype dots[3];
    qsizetype from = 0;
    for (qsizetype &dot : dots) {
        // Exactly three dots are looked for. A fourth dot stays in the last field, where
        // ParseIntegerField rejects it as a non-digit.
        dot = view.indexOf(QLatin1Char('.'), from);
        if (dot < 0)
            return 0;
        from = dot + 1;
    }
    const QStringView fields[4] = {
        view.mid(0, dots[0]),
        view.mid(dots[0] + 1, dots[1] - dots[0] - 1),
        view.mid(dots[1] + 1, dots[2] - dots[1] - 1),
        view.mid(dots[2] + 1),
    };
    uint32_t result = 0;
    for (const QStringView field : fields) {
        int64_t number = 0;
        if (!ParseIntegerField(field, number))
            return 0;
        // Each field shifts in as the next lower octet: "10.0.0.-1" gives 0x0A0000FF, because -1
        // wraps to all ones.
        result = (result << 8) | static_cast<uint32_t>(static_cast<uint64_t>(number) & 0xFF);
    }
    return result;
}

uint32_t ParseIPv4Net(const QString &text)
{
    return SwapIPv4(ParseIPv4(text));
}
