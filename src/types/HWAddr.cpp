/*
 * Converts MAC addresses between six bytes and hex text, recognises the all-00 and all-FF forms,
 * and hashes the bytes for QHash. ParseHWAddrText checks separators and every digit strictly and
 * only then hands the twelve bare digits to ParseHWAddr, which tolerates bad input.
 */
#include "HWAddr.h"

#include <QHashFunctions>

QString FormatHWAddr(const THWAddr &address, QChar separator)
{
    static const char digits[] = "0123456789ABCDEF";
    QString text;
    // Seventeen characters is the longest result: six pairs and five separators.
    text.reserve(17);
    for (size_t i = 0; i < address.bytes.size(); ++i) {
        if (i > 0 && !separator.isNull())
            text += separator;
        // High nibble first, then low: the byte 0x1A gives '1' then 'A'.
        text += QLatin1Char(digits[address.bytes[i] >> 4]);
        text += QLatin1Char(digits[address.bytes[i] & 0x0F]);
    }
    return text;
}

namespace {

int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

} // namespace

THWAddr ParseHWAddr(const QString &text)
{
    THWAddr address;
    if (text.size() != 12)
        return address;
    for (int i = 0; i < 6; ++i) {
        const int high = hexValue(text[2 * i]);
        const int low = hexValue(text[2 * i + 1]);
        // A non-hex pair becomes 00 rather than rejecting the text: "ZZ1A2B3C4D5E" gives
        // 00-1A-2B-3C-4D-5E.
        address.bytes[i] = (high < 0 || low < 0) ? 0 : uint8_t(high * 16 + low);
    }
    return address;
}

bool IsNullHWAddr(const THWAddr &address)
{
    for (uint8_t b : address.bytes) {
        if (b != 0x00)
            return false;
    }
    return true;
}

bool IsBroadcastHWAddr(const THWAddr &address)
{
    for (uint8_t b : address.bytes) {
        if (b != 0xFF)
            return false;
    }
    return true;
}

bool SameHWAddr(const THWAddr &a, const THWAddr &b)
{
    return a.bytes == b.bytes;
}

// Hashes the six raw bytes, so addresses equal under operator== or SameHWAddr hash alike.
size_t qHash(const THWAddr &address, size_t seed) noexcept
{
    return qHashBits(address.bytes.data(), address.bytes.size(), seed);
}

std::optional<THWAddr> ParseHWAddrText(const QString &text)
{
    QString digits = text;
    // The separator is taken from position 2 and must recur at 5, 8, 11 and 14, so mixed forms
    // such as "00-1A:2B-..." are refused.
    if (text.size() == 17) {
        const QChar separator = text[2];
        if (separator != QLatin1Char('-') && separator != QLatin1Char(':'))
            return std::nullopt;
        for (int i = 2; i < 17; i += 3) {
            if (text[i] != separator)
                return std::nullopt;
        }
        // A separator character standing where a digit belongs is removed as well, leaving fewer
        // than 12 characters, which the length check then refuses.
        digits.remove(separator);
    }
    if (digits.size() != 12)
        return std::nullopt;
    // Every digit is checked here so that bad text gives nothing instead of ParseHWAddr's zero
    // bytes.
    for (const QChar c : digits) {
        if (hexValue(c) < 0)
            return std::nullopt;
    }
    return ParseHWAddr(digits);
}
