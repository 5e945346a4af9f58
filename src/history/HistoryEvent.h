#pragma once

#include "types/HWAddr.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <cstdint>
#include <optional>

// What happened to a device between two scans.
enum class THistoryEventKind
{
    New,        // a MAC the history has never seen
    Back,       // seen again after it was missing from a scan that covered its last address
    Gone,       // a watched device missing from consecutive scans that covered its last address
    MacChanged, // an address answered with another MAC than the last time it answered
    Adopted,    // a device took over another one's marks (the same device under a new MAC)
};

// The kind's stable text, as the commands print it: "new", "back", "gone", "mac-changed",
// "adopted".
QString HistoryEventKindText(THistoryEventKind kind);
// The kind of such a text; nothing for any other text.
std::optional<THistoryEventKind> ParseHistoryEventKind(const QString &text);
// Every kind, in the order above.
QList<THistoryEventKind> AllHistoryEventKinds();
// Whether events of the kind name a previous MAC (mac-changed, adopted).
bool HasPreviousHWAddr(THistoryEventKind kind);

// One event of the history.
struct THistoryEvent
{
    QDateTime Time; // when the scan that found it ended, in UTC
    THistoryEventKind Kind = THistoryEventKind::New;
    THWAddr HWAddr;       // the device (for MacChanged: the MAC the address answers with now)
    uint32_t Address = 0; // the device's address as ParseIPv4 gives it (host order); gone: the last one
    QString Name;         // the device's name at that address ("" when none)
    bool Gateway = false; // the address is the default gateway's
    // MacChanged: the MAC the address answered with before; Adopted: the MAC whose marks the
    // device took over (now forgotten); otherwise none (all zero).
    THWAddr PreviousHWAddr;

    bool operator==(const THistoryEvent &other) const = default;
};

// A device's last stretch of presence: where and as what it was last seen, from when to when.
struct THistoryPresence
{
    uint32_t Address = 0; // host order
    QString Name;
    QDateTime From; // UTC
    QDateTime To;   // UTC: the last scan that saw it there

    bool operator==(const THistoryPresence &other) const = default;
};
