#pragma once

#include "types/HWAddr.h"

#include <QString>
#include <cstdint>

// Which probes of an address succeeded (TScanResult::ResultFlags).
constexpr uint32_t rfEchoReply = 1;
constexpr uint32_t rfHWAddr = 2;
constexpr uint32_t rfPageTitle = 4;

// What the probes found out about one address: a worker's hand-back, or one address of the
// fast sweep.  The scan cycle merges it into the rows and the device cache.
struct TScanResult
{
    uint32_t IPAddr = 0;      // host order
    THWAddr HWAddr;           // from the neighbour table; zeros when none
    uint32_t ResultFlags = 0; // rfEchoReply | rfHWAddr | rfPageTitle
    uint32_t RTT = 0;         // ms; meaningful only with rfEchoReply
    QString HostName;         // reverse-resolved name; empty when none
    QString PageTitle;        // the web page's title; empty unless fetched
};
