#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>

// One name of a NetBIOS node-status answer.
struct TNetBiosName
{
    QString Name;       // the 15 name bytes, trailing blanks removed
    uint8_t Suffix = 0; // the 16th byte: 0x00 workstation, 0x20 file server, ...
    bool Group = false; // a group name (a workgroup, a domain), not the node's own
};

// The NetBIOS node-status exchange (UDP port 137): the request for the names of a node ("*")
// and the reading of its answer.  The answer is outside input: every read is checked.
class TNetBiosStatus
{
public:
    static constexpr uint16_t Port = 137;
    static constexpr uint16_t TypeNbstat = 0x21;

    // The node-status request with the transaction id.
    static QByteArray Request(uint16_t id);
    // The names of a node-status answer and its transaction id.  False when the message is not
    // a well-formed answer (cut, wrong type, more names than fit).
    static bool Parse(const QByteArray &message, uint16_t &id, QList<TNetBiosName> &names);
    // The node's own name: the first unique workstation name (suffix 0x00), else the first
    // unique file-server name (0x20); empty when there is neither.
    static QString WorkstationName(const QList<TNetBiosName> &names);
};
