#pragma once

#include "types/DateTime.h"
#include "types/HWAddr.h"

#include <QHash>
#include <QList>
#include <QString>
#include <optional>

// One remembered device.
class TDeviceItem
{
public:
    QString Comment;        // the user's comment (or an automatic one, see the result merge)
    THWAddr HWAddr;         // the device's identity
    bool Known = false;     // the user's mark that the device belongs on the network
    TDateTime LastSeen = 0; // when a scan last found it
    bool Watch = false;     // the user asked to be told when the device goes offline or comes back
    // Set where the stored last-seen time could not be read: the moment of reading that LastSeen
    // holds in its place.  The time counts as unknown while LastSeen still holds it; a real
    // time written over it ends that.
    std::optional<TDateTime> UnreadStandIn;

    // LastSeen, or nothing while it is only the stand-in for a time that could not be read.
    std::optional<TDateTime> SeenAt() const;

    // A new record: not known, no comment, last seen now.
    static TDeviceItem Create(const THWAddr &address);
};

// The device cache: every device ever seen, keyed by MAC, in insertion order.  It does not
// forbid two records with one MAC; every lookup takes the first match.  Reads through
// Lookup (IsKnown, GetComment, GetLastSeen and the setters) add a record for an unknown MAC;
// Find, IndexOf and Contains never add.
class TDeviceList
{
public:
    // Position of the first record with that MAC, or -1.
    qsizetype IndexOf(const THWAddr &address) const;
    // The record with that MAC; a new one is appended when there is none.
    TDeviceItem &Lookup(const THWAddr &address);
    // The record with that MAC, or nullptr; never adds.  For readers that must leave the cache
    // as it is.
    const TDeviceItem *Find(const THWAddr &address) const;
    bool Contains(const THWAddr &address) const { return IndexOf(address) >= 0; }
    // The position of each MAC's first record, for callers that look up many MACs (IndexOf is
    // a linear search).
    QHash<THWAddr, qsizetype> FirstIndexByMAC() const;
    // Deletes the first record with that MAC; nothing when there is none.
    void Remove(const THWAddr &address);

    bool IsKnown(const THWAddr &address) { return Lookup(address).Known; }
    void SetKnown(const THWAddr &address, bool known) { Lookup(address).Known = known; }
    QString GetComment(const THWAddr &address) { return Lookup(address).Comment; }
    void SetComment(const THWAddr &address, const QString &comment) { Lookup(address).Comment = comment; }
    bool IsWatched(const THWAddr &address) { return Lookup(address).Watch; }
    void SetWatch(const THWAddr &address, bool watch) { Lookup(address).Watch = watch; }
    TDateTime GetLastSeen(const THWAddr &address) { return Lookup(address).LastSeen; }
    // Also ends a last-seen time that could not be read.
    void SetLastSeen(const THWAddr &address, TDateTime when);

    void Add(const TDeviceItem &item);
    qsizetype Count() const { return m_items.size(); }
    const TDeviceItem &operator[](qsizetype index) const { return m_items[index]; }
    TDeviceItem &operator[](qsizetype index) { return m_items[index]; }
    void Clear();
    void Reserve(qsizetype count) { m_items.reserve(count); }
    QList<TDeviceItem>::const_iterator begin() const { return m_items.cbegin(); }
    QList<TDeviceItem>::const_iterator end() const { return m_items.cend(); }

private:
    QList<TDeviceItem> m_items;
};

// The device manager's operations on a set of devices, shared by the window and the command
// line.  Each acts on the first record of every MAC given.
// Sets the known mark (a MAC the cache lacks is added, as SetKnown does).
void MarkDevices(TDeviceList &cache, const QList<THWAddr> &addresses, bool known);
// Sets the watch mark (a MAC the cache lacks is added, as SetWatch does).
void WatchDevices(TDeviceList &cache, const QList<THWAddr> &addresses, bool watch);
// Removes the records; a MAC given twice removes two records of it.
void ForgetDevices(TDeviceList &cache, const QList<THWAddr> &addresses);
// The device under newMac is the one remembered under oldMac: it takes over the known mark, the
// comment and the watch mark, and oldMac is forgotten.  False, changing nothing, unless both are
// in the cache and differ.
bool AdoptDevice(TDeviceList &cache, const THWAddr &newMac, const THWAddr &oldMac);
