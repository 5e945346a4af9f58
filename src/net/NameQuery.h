#pragma once

#include "net/NetPlatform.h"

#include <cstdint>

// The Linux name sources: three UDP sockets on ephemeral ports (no privileges needed), all
// devices asked at once, replies read as they come.
//
// - Multicast DNS: a PTR question for the device's reverse name, sent to the device's port
//   5353 and, with the unicast-response bit and many questions to a packet, to the group
//   224.0.0.251:5353.  An answer counts only from the address it names.
// - NetBIOS: a node-status request to the device's port 137; the answer must come from that
//   address with that device's transaction id.
// - SSDP: one M-SEARCH to 239.255.255.250:1900; a reply counts only from a device asked and
//   when its LOCATION names that same address; the description it points to is fetched
//   (THttpClient, http only, bounded in size and by the time left) and read for the friendly
//   name, model and maker.
//
// Questions not yet answered go out once more after ResendMs.  A device whose port answers
// with "port unreachable" is done for that source at once.  Query returns when every source
// is done for every device, at the time limit, or soon after `stop` is set.
class TNameQuery : public TPlatformNameQuery
{
public:
    struct TLimits
    {
        int ResendMs = 300;
        int MaxFetches = 16; // description fetches at the same time
        qint64 MaxDescriptionBytes = 256 * 1024;
    };

    TNameQuery() = default;
    explicit TNameQuery(const TLimits &limits) : m_limits(limits) {}

    QList<TNameReply> Query(const TIfItem &adapter, const QList<TNameRequest> &requests, uint32_t timeoutMs,
                            const std::atomic<bool> &stop) override;

    static constexpr uint16_t MdnsPort = 5353;
    static constexpr const char *MdnsGroup = "224.0.0.251";

private:
    TLimits m_limits;
};
