/*
 * Keeps device records in one list searched linearly by MAC, taking the first match each time.
 * Lookup reads and, on a miss, appends a fresh record stamped with Now, while Find and IndexOf
 * only read. The free functions run the manager's bulk operations through these members, so
 * marking or watching an absent MAC adds it, while forgetting and adopting only remove existing
 * first matches.
 */
#include "DeviceList.h"

TDeviceItem TDeviceItem::Create(const THWAddr &address)
{
    TDeviceItem item;
    item.HWAddr = address;
    item.LastSeen = Now();
    return item;
}

std::optional<TDateTime> TDeviceItem::SeenAt() const
{
    // SeenAt yields nothing only while LastSeen still equals UnreadStandIn; once any other time is
    // written it returns LastSeen.
    if (UnreadStandIn && *UnreadStandIn == LastSeen)
        return std::nullopt;
    return LastSeen;
}

void TDeviceList::SetLastSeen(const THWAddr &address, TDateTime when)
{
    TDeviceItem &item = Lookup(address);
    item.LastSeen = when;
    // Clearing UnreadStandIn here means a later time equal to the old value still counts as a real
    // one.
    item.UnreadStandIn.reset();
}

qsizetype TDeviceList::IndexOf(const THWAddr &address) const
{
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        if (SameHWAddr(m_items[i].HWAddr, address))
            return i;
    }
    return -1;
}

QHash<THWAddr, qsizetype> TDeviceList::FirstIndexByMAC() const
{
    QHash<THWAddr, qsizetype> index;
    index.reserve(m_items.size());
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        // Only the first index of each MAC is kept, matching IndexOf: records [A, B, A] give A to
        // 0 and B to 1.
        if (!index.contains(m_items[i].HWAddr))
            index.insert(m_items[i].HWAddr, i);
    }
    return index;
}

TDeviceItem &TDeviceList::Lookup(const THWAddr &address)
{
    const qsizetype index = IndexOf(address);
    if (index >= 0)
        return m_items[index];
    // The returned reference points into m_items, so a later append or removal can invalidate it.
    m_items.append(TDeviceItem::Create(address));
    return m_items.last();
}

const TDeviceItem *TDeviceList::Find(const THWAddr &address) const
{
    const qsizetype index = IndexOf(address);
    return index >= 0 ? &m_items[index] : nullptr;
}

void TDeviceList::Remove(const THWAddr &address)
{
    const qsizetype index = IndexOf(address);
    if (index >= 0)
        m_items.removeAt(index);
}

void TDeviceList::Add(const TDeviceItem &item)
{
    m_items.append(item);
}

void TDeviceList::Clear()
{
    m_items.clear();
}

void MarkDevices(TDeviceList &cache, const QList<THWAddr> &addresses, bool known)
{
    for (const THWAddr &address : addresses)
        cache.SetKnown(address, known);
}

void ForgetDevices(TDeviceList &cache, const QList<THWAddr> &addresses)
{
    for (const THWAddr &address : addresses)
        cache.Remove(address);
}

bool AdoptDevice(TDeviceList &cache, const THWAddr &newMac, const THWAddr &oldMac)
{
    const TDeviceItem *old = cache.Find(oldMac);
    // All three refusals come before Lookup, so Lookup(newMac) below always finds a record and
    // never appends.
    if (newMac == oldMac || !old || !cache.Contains(newMac))
        return false;
    // The marks are copied first because old points into the list that Remove changes; the new
    // record keeps its own HWAddr and LastSeen.
    const TDeviceItem marks = *old;
    TDeviceItem &item = cache.Lookup(newMac);
    item.Known = marks.Known;
    item.Comment = marks.Comment;
    item.Watch = marks.Watch;
    cache.Remove(oldMac);
    return true;
}

void WatchDevices(TDeviceList &cache, const QList<THWAddr> &addresses, bool watch)
{
    for (const THWAddr &address : addresses)
        cache.SetWatch(address, watch);
}
