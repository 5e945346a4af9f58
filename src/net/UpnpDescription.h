#pragma once

#include <QByteArray>
#include <QString>

// The SSDP search (UDP multicast 239.255.255.250:1900) and what the devices answer: the search
// request, the LOCATION of a search reply, and the names of a UPnP device description.  All
// answers are outside input: lines, headers and texts are bounded.
class TUpnpDescription
{
public:
    static constexpr quint16 SsdpPort = 1900;
    static constexpr const char *SsdpGroup = "239.255.255.250";
    // Replies longer than this are not SSDP replies.
    static constexpr qsizetype MaxReplyBytes = 8192;
    static constexpr qsizetype MaxLocationLength = 1024;

    // An M-SEARCH for root devices, answered within `mxSeconds`.
    static QByteArray SearchRequest(int mxSeconds);
    // The LOCATION header of a search reply ("HTTP/1.x 200" status line; header names in any
    // letter case, blanks around the value, CR LF or bare LF line ends).  False for anything
    // else, or a location that is not an http URL.
    static bool ParseSearchReply(const QByteArray &reply, QString &location);
    // The host of an http URL when it is a dotted IPv4 address (host order); false otherwise.
    static bool LocationAddress(const QString &location, uint32_t &address);

    // The friendly name, manufacturer and model name of the root device of a description
    // (the first device element); false when the XML is malformed before them or holds no
    // device.  The texts are as written, not yet cleaned.
    static bool ParseDescription(const QByteArray &xml, QString &friendlyName, QString &manufacturer,
                                 QString &modelName);
};
