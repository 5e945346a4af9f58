#include "SettingsMerge.h"

#include "config/SettingKeys.h"

#include <QHash>

namespace {

// The value of the side that changed it since base; mine when both did.
template <class T> const T &pick(const T &base, const T &mine, const T &theirs)
{
    return mine != base ? mine : theirs;
}

const TDeviceItem *find(const TDeviceList &list, const QHash<THWAddr, qsizetype> &index, const THWAddr &mac)
{
    const auto it = index.constFind(mac);
    return it == index.cend() ? nullptr : &list[*it];
}

// The record of a device one side forgot and the other (kept) still holds, or null when it
// stays forgotten.  A mark or comment changed there since base wins over the forgetting; a device
// only seen again comes back as a new one: unknown, without comment, so that it is alerted.
std::optional<TDeviceItem> keptOverForget(const TDeviceItem &base, const TDeviceItem &kept)
{
    if (kept.Known != base.Known || kept.Comment != base.Comment || kept.Watch != base.Watch)
        return kept;
    if (!(kept.LastSeen > base.LastSeen))
        return std::nullopt;
    TDeviceItem seen;
    seen.HWAddr = kept.HWAddr;
    seen.LastSeen = kept.LastSeen;
    return seen;
}

// The record to keep for one MAC, or null when it stays forgotten.
std::optional<TDeviceItem> mergeDevice(const TDeviceItem *base, const TDeviceItem *mine,
                                       const TDeviceItem *theirs)
{
    if (!mine && !theirs)
        return std::nullopt;
    if (!theirs) // added here, or forgotten there
        return base ? keptOverForget(*base, *mine) : *mine;
    if (!mine) // added there, or forgotten here
        return base ? keptOverForget(*base, *theirs) : *theirs;
    TDeviceItem empty;
    empty.HWAddr = mine->HWAddr;
    empty.LastSeen = std::min(mine->LastSeen, theirs->LastSeen);
    const TDeviceItem &common = base ? *base : empty;
    TDeviceItem merged = *mine;
    merged.Known = pick(common.Known, mine->Known, theirs->Known);
    merged.Comment = pick(common.Comment, mine->Comment, theirs->Comment);
    merged.Watch = pick(common.Watch, mine->Watch, theirs->Watch);
    merged.LastSeen = std::max(mine->LastSeen, theirs->LastSeen);
    return merged;
}

} // namespace

TSettingsState MergeSettings(const TSettingsState &base, const TSettingsState &mine,
                             const TSettingsState &theirs)
{
    TSettingsState merged{mine.Settings, mine.Language, {}};
    for (const TSettingKey &entry : SettingKeys()) {
        if (SameSetting(entry, base, mine))
            CopySetting(entry, theirs, merged);
    }

    const QHash<THWAddr, qsizetype> baseIndex = base.Cache.FirstIndexByMAC();
    const QHash<THWAddr, qsizetype> mineIndex = mine.Cache.FirstIndexByMAC();
    const QHash<THWAddr, qsizetype> theirIndex = theirs.Cache.FirstIndexByMAC();
    merged.Cache.Reserve(std::max(mine.Cache.Count(), theirs.Cache.Count()));
    for (qsizetype i = 0; i < mine.Cache.Count(); ++i) {
        const TDeviceItem &item = mine.Cache[i];
        if (mineIndex.value(item.HWAddr) != i) { // a later twin
            merged.Cache.Add(item);
            continue;
        }
        const std::optional<TDeviceItem> kept = mergeDevice(find(base.Cache, baseIndex, item.HWAddr), &item,
                                                            find(theirs.Cache, theirIndex, item.HWAddr));
        if (kept)
            merged.Cache.Add(*kept);
    }
    for (qsizetype i = 0; i < theirs.Cache.Count(); ++i) {
        const TDeviceItem &item = theirs.Cache[i];
        if (theirIndex.value(item.HWAddr) != i || mineIndex.contains(item.HWAddr))
            continue;
        const std::optional<TDeviceItem> kept =
            mergeDevice(find(base.Cache, baseIndex, item.HWAddr), nullptr, &item);
        if (kept)
            merged.Cache.Add(*kept);
    }
    return merged;
}
