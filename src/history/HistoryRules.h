#pragma once

#include "history/HistoryEvent.h"
#include "history/HistoryStore.h"
#include "types/HWAddr.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>

// What the history knows of one device between scans.
struct THistoryDevice
{
    uint32_t Address = 0; // the last address it was seen at (host order)
    QString Name;         // its name there
    QDateTime FirstSeen;
    QDateTime LastSeen;
    int Missed = 0;            // finished scans in a row that covered Address without finding it
    bool GoneReported = false; // a gone event was given since it was last seen
    // The presence interval still being extended by each scan that sees it at Address with Name;
    // 0: none (the next sighting starts one).
    qint64 Interval = 0;

    bool operator==(const THistoryDevice &other) const = default;
};

// The state the events of the next scan build on.
struct THistoryState
{
    QHash<THWAddr, THistoryDevice> Devices;
    // The MAC each address answered with in the last scan that found it there.
    QHash<uint32_t, THWAddr> AddressOwner;
};

// Derives one scan's events from the state before it and brings the state up to date:
//
// - new: a MAC the state has never seen (with its address and name);
// - back: a device seen again after it was missing from at least one finished scan that covered
//   its last address;
// - gone: a watched device missing from goneAfter finished scans in a row that covered its last
//   address (once, until it is seen again);
// - mac-changed: an address answered with another MAC than in the last scan that found it
//   there (Gateway set when it is the default gateway's).
//
// A scan that did not cover a device's last address leaves its count as it is; a stopped scan
// counts no device missing and gives no back (a device it finds keeps its count for the next
// finished scan to judge).  Events come in the order of the scan's rows (mac-changed before
// new or back of the same row), then gone in MAC order.
QList<THistoryEvent> DeriveHistory(THistoryState &state, const THistoryScan &scan, int goneAfter,
                                   const QSet<THWAddr> &watched);
