#pragma once

#include "types/HWAddr.h"

#include <QString>
#include <cstdint>

// Which probes of an address succeeded (TAddressResult::ResultFlags).
constexpr uint32_t rfEchoReply = 1;
constexpr uint32_t rfHWAddr = 2;
constexpr uint32_t rfPageTitle = 4;

// What the probes found out about one IPv4 address.
struct TAddressResult
{
    uint32_t IPAddr = 0;      // the address probed, host order
    uint32_t ResultFlags = 0; // rfEchoReply | rfHWAddr | rfPageTitle
    uint32_t RTT = 0;         // ms; meaningful only with rfEchoReply
    THWAddr HWAddr;           // from the neighbour table; zeros when none
    QString HostName;         // reverse-resolved name; empty when none
    QString PageTitle;        // the web page's title; empty unless fetched
};
