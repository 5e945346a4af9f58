#pragma once

#include <QString>
#include <cstdint>

// IPv4 address values are unsigned 32-bit numbers in one of two byte orders:
//  - host order: the first octet of the dotted text is the most significant byte, so
//    addresses compare and count as plain numbers (ranges, the scan queue, the probes);
//  - network order: the octets lie in memory in text order (adapter address and mask,
//    the default gateway).
// Converting between the two is a byte swap.

// Dotted text of a host-order address: four decimal octets, most significant first.
QString FormatIPv4(uint32_t address);
// Dotted text of a network-order address (octets in memory order).
QString FormatIPv4Net(uint32_t address);
// Reads dotted text into a host-order address; 0 when the text is not an address.
// Each of the four fields is one whole integer: optional leading blanks or tabs, an optional
// sign, then decimal digits, or hexadecimal after "$", "x", "X" or "0x", octal after "&",
// binary after "%".  The octet is the number's low eight bits.  Never throws.
uint32_t ParseIPv4(const QString &text);
// ParseIPv4 followed by a byte swap (network order); 0 when not an address.
uint32_t ParseIPv4Net(const QString &text);
// The value with its four bytes reversed.
uint32_t SwapIPv4(uint32_t value);

// Reads one integer field by the rules of ParseIPv4.  Returns false when the field is not
// exactly one integer that fits in 64 bits.
bool ParseIntegerField(QStringView field, int64_t &value);
