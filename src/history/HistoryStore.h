#pragma once

#include "history/HistoryEvent.h"
#include "types/DeviceNames.h"
#include "types/HWAddr.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

// One device as a scan found it.
struct THistorySighting
{
    THWAddr HWAddr;
    uint32_t Address = 0; // host order
    QString Name;
    TDeviceNames Names = {}; // every source's name; an empty one leaves the stored name of its source
};

// What the history remembers of one device, for lists of devices that may be offline.
struct THistoryDeviceRecord
{
    QDateTime FirstSeen;  // UTC
    QDateTime LastSeen;   // UTC: the last scan that saw it (invalid when its presence was pruned)
    uint32_t Address = 0; // the last address it answered at (host order)
    QString Name;         // the best name of the last scan that saw it ("" when it gave none)
    TDeviceNames Names;   // the last name each source gave it

    // The name to show: the last scan's, else the best name any source gave before.
    QString LastName() const { return Name.isEmpty() ? Names.Best() : Name; }
};

// What one finished (or stopped) scan tells the history.
struct THistoryScan
{
    QDateTime Time;                       // the end of the scan (UTC)
    QList<THistorySighting> Rows;         // the devices found, one per address
    std::function<bool(uint32_t)> Covers; // whether the scan probed an address (host order)
    bool Stopped = false;                 // the user stopped the scan before it had probed everything
    uint32_t Gateway = 0;                 // the default gateway's address (host order); 0: none found
};

// The history of the network: every device's presence as intervals (MAC, from, to, address,
// name), the events derived scan by scan, each device's last address and name, and the last name
// each source gave it, in one SQLite database.  A row is written per change, not per scan.
//
// Several programs may record into one database at the same time (the window and a timer's
// `--scan`): each scan's events are derived and written inside one write transaction that reads
// the state it builds on, so one change is recorded once.  A database that cannot be opened or
// is damaged never stops a scan: Record returns no events and Problem says why; a damaged file
// is renamed aside (".bad", ".bad.1", ...) and a fresh one started.
//
// Reading operations return nothing (empty, or no value) while the database is not open.
class THistoryStore
{
public:
    // The database beside a settings file given with --config, else in the user's data folder.
    static QString PathFor(const QString &settingsFile, bool settingsFileGiven);

    explicit THistoryStore(const QString &fileName);
    ~THistoryStore();
    THistoryStore(const THistoryStore &) = delete;
    THistoryStore &operator=(const THistoryStore &) = delete;

    QString FileName() const;
    // Opens (creating when missing) the database; false when it cannot (see Problem).  Called
    // by the first operation that needs it; a failed open is tried again by later ones.
    bool Open();
    bool IsOpen() const;
    // The last problem met (one translated sentence), or empty.
    QString Problem() const;
    // The file a damaged database was renamed to by the last Open, or empty.
    QString SetAsideFile() const;

    // Scans missing a watched device's last address in a row before it counts as gone (>= 1).
    void SetGoneAfter(int scans);
    // Events and presence older than this many days are dropped (checked at most once a day).
    void SetKeepDays(int days);

    // Records one scan and returns the events it gave, in the order they happened.  watched:
    // the MACs with the watch mark.
    QList<THistoryEvent> Record(const THistoryScan &scan, const QList<THWAddr> &watched);

    // Adds one event that no scan derived (a device that took over another's marks); false when
    // it could not be written (see Problem).
    bool RecordEvent(const THistoryEvent &event);

    // Events newest first: at or after since (any time when invalid), at most limit (all when
    // < 0), of these kinds (all when empty).
    QList<THistoryEvent> Events(const QDateTime &since = {}, int limit = -1,
                                const QList<THistoryEventKind> &kinds = {}) const;
    // A device's events, newest first, at most limit (all when < 0).
    QList<THistoryEvent> DeviceEvents(const THWAddr &mac, int limit = -1) const;
    // When the history first saw the device.
    std::optional<QDateTime> FirstSeen(const THWAddr &mac) const;
    // The first-seen time of every device the history knows, for lists.
    QHash<THWAddr, QDateTime> FirstSeenAll() const;
    // The device's last stretch of presence.
    std::optional<THistoryPresence> LastPresence(const THWAddr &mac) const;
    // The last stretch of presence of every device the history knows, for lists.
    QHash<THWAddr, THistoryPresence> LastPresenceAll() const;
    // The last name each source gave the device (a source that never named it: empty).
    std::optional<TDeviceNames> Names(const THWAddr &mac) const;
    // The last names of every device that was ever named, for lists.
    QHash<THWAddr, TDeviceNames> NamesAll() const;
    // Every device the history knows: first and last seen, last address and names.
    QHash<THWAddr, THistoryDeviceRecord> Remembered() const;

    // Drops events and presence that ended before cutoff; the number of rows dropped.
    int Prune(const QDateTime &cutoff);

private:
    // Open, or opened now.
    bool ready() const;

    struct TParts;
    std::unique_ptr<TParts> d;
};
