/*
 * Suggests which remembered device a newcomer with a private address might be. Folded names are
 * matched against the last history name of each other cached device, and the most recently seen
 * match is picked.
 */
#include "SameDevice.h"

namespace {

QString folded(const QString &name)
{
    return name.trimmed().toCaseFolded();
}

} // namespace

std::optional<THWAddr> SameDeviceCandidate(const THWAddr &mac, const QStringList &names,
                                           const TDeviceList &cache,
                                           const QHash<THWAddr, THistoryDeviceRecord> &remembered,
                                           const QSet<THWAddr> &present)
{
    const TDeviceItem *item = cache.Find(mac);
    // Public addresses and devices already marked known get no suggestion.
    if (!mac.IsPrivate() || (item && item->Known))
        return std::nullopt;
    QSet<QString> wanted;
    for (const QString &name : names) {
        // Names that are blank after trimming are dropped, so an empty name never matches.
        if (!folded(name).isEmpty())
            wanted.insert(folded(name));
    }
    if (wanted.isEmpty())
        return std::nullopt;
    const TDeviceItem *best = nullptr;
    for (const TDeviceItem &other : cache) {
        if (other.HWAddr == mac || present.contains(other.HWAddr))
            continue;
        const auto record = remembered.constFind(other.HWAddr);
        if (record == remembered.cend() || !wanted.contains(folded(record->LastName())))
            continue;
        // A device without a sighting counts as time 0, and on equal times the first one in cache
        // order stays.
        if (!best || other.SeenAt().value_or(0) > best->SeenAt().value_or(0))
            best = &other;
    }
    return best ? std::optional(best->HWAddr) : std::nullopt;
}
