#pragma once

#include <QString>

// Every name a device gave a scan, one per source, and what its UPnP description says about it.
// A plain value: a row keeps it, and it can be stored as it is.  Each text is already bounded
// and cleaned (DeviceNameText).
struct TDeviceNames
{
    QString Dns;       // the resolver's reverse lookup
    QString Mdns;      // multicast DNS reverse lookup (".local" names)
    QString NetBios;   // the NetBIOS workstation name
    QString Upnp;      // the UPnP description's friendly name
    QString UpnpModel; // the UPnP description's model name
    QString UpnpMaker; // the UPnP description's manufacturer

    // The name to show: reverse DNS, else mDNS, else NetBIOS, else the UPnP friendly name;
    // empty when no source gave one.
    QString Best() const;
    bool IsEmpty() const;

    bool operator==(const TDeviceNames &other) const = default;
};

// The rule for every name a device sends about itself (as for page titles): the characters
// that hide or turn text removed, every control character a blank, blanks at both ends
// trimmed, and at most MaxDeviceNameLength characters kept (never half a surrogate pair).
QString DeviceNameText(const QString &text);
constexpr qsizetype MaxDeviceNameLength = 256;
