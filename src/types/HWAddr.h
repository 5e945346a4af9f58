#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <optional>

// A MAC address in transmission order.  All bytes 00 means no address known; all FF is the
// broadcast address.
struct THWAddr
{
    std::array<uint8_t, 6> bytes{};

    bool operator==(const THWAddr &other) const = default;

    // A private address: a unicast MAC that is locally administered (the second-lowest bit of
    // the first byte set, the lowest clear: x2, x6, xA, xE), not one a vendor burnt in.  Phones,
    // tablets and laptops pick such a MAC at random per network or over time; virtual machines
    // and containers use them on purpose (52:54:00, 02:42).  Group addresses (broadcast,
    // multicast) never are.
    bool IsPrivate() const { return (bytes[0] & 0x03) == 0x02; }
};

// The six bytes as upper-case hex pairs with the separator between them; separator 0 (the
// default) means none: "001A2B3C4D5E", "00-1A-2B-3C-4D-5E", "00:1A:2B:3C:4D:5E".
QString FormatHWAddr(const THWAddr &address, QChar separator = QChar());
// Reads exactly 12 hex digits (either case) into six bytes; any other length gives all
// zeros, and a pair that is not hexadecimal gives the byte 00.  Never fails.
THWAddr ParseHWAddr(const QString &text);
// Reads a MAC in any form the program shows: 12 hex digits, or six pairs separated by "-" or
// by ":" throughout, either letter case.  Nothing for any other text.
std::optional<THWAddr> ParseHWAddrText(const QString &text);
bool IsNullHWAddr(const THWAddr &address);
bool IsBroadcastHWAddr(const THWAddr &address);
bool SameHWAddr(const THWAddr &a, const THWAddr &b);

// A hash so that THWAddr can key a QHash.
size_t qHash(const THWAddr &address, size_t seed = 0) noexcept;
