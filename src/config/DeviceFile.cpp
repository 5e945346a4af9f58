#include "DeviceFile.h"

#include "config/SettingsFile.h"
#include "config/XMLConfig.h"
#include "lang/KesError.h"
#include "lang/LangClass.h"
#include "types/PlainText.h"

#include <QFile>
#include <QHash>

void ExportDevices(const TDeviceList &cache, const QString &fileName)
{
    TXMLConfig store;
    store.Create(fileName);
    WriteDeviceCache(store, cache);
    store.Flush();
}

TDeviceImportResult ImportDevices(TDeviceList &cache, const QString &fileName)
{
    // The settings file starts empty when it is missing; a file to import must be there.
    QFile file(fileName);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        throw KesError(
            FormatText(Translate(QStringLiteral("Cannot read %s: %s")), {fileName, file.errorString()}));
    file.close();
    TXMLConfig store;
    store.Open(fileName);

    TDeviceImportResult result;
    result.Items = DeviceCacheItemCount(store);

    // The first record of each MAC, as the cache's own lookups find it; the cache has no index
    // and a file of thousands of devices would otherwise cost a linear search per item.
    QHash<THWAddr, qsizetype> first = cache.FirstIndexByMAC();
    first.reserve(cache.Count() + result.Items);

    for (qsizetype i = 0; i < result.Items; ++i) {
        TDeviceItem item;
        const std::optional<TDateTime> lastSeen = ReadDeviceCacheItem(store, i, item);
        if (!lastSeen) {
            ++result.Skipped;
            continue;
        }
        item.LastSeen = *lastSeen;
        // Comments from another file may carry hidden characters that turn the shown text around.
        item.Comment = VisibleText(item.Comment);
        const auto found = first.constFind(item.HWAddr);
        if (found != first.constEnd()) {
            TDeviceItem &record = cache[*found];
            record.Known = item.Known;
            record.Comment = item.Comment;
            record.LastSeen = item.LastSeen;
            ++result.Updated;
        } else {
            first.insert(item.HWAddr, cache.Count());
            cache.Add(item);
            ++result.Added;
        }
    }
    return result;
}

QString ImportSkippedMessage(const TDeviceImportResult &result)
{
    if (result.Skipped == 0)
        return {};
    return FormatText(Translate(QStringLiteral("%d of %d devices were not imported: their last-seen "
                                               "date could not be read.")),
                      {QString::number(result.Skipped), QString::number(result.Items)});
}
