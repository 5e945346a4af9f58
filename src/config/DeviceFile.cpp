/*
 * Moves the device cache to and from XML files and reports the result of an import. Export refuses
 * the settings file in use, then writes every cache item through WriteDeviceCache. Import reads
 * each numbered item and merges it into the cache by MAC address: a known MAC updates the first
 * matching record, and a new one is appended. Every outcome is counted in TDeviceImportResult,
 * which ImportSummaryMessage and ImportSkippedMessage turn into text.
 */
#include "DeviceFile.h"

#include "config/SettingsFile.h"
#include "config/XMLConfig.h"
#include "lang/KesError.h"
#include "lang/LangClass.h"
#include "types/PlainText.h"

#include <QFile>
#include <QHash>

namespace {

QString itemPath(qsizetype index)
{
    return QStringLiteral("Cache/Item") + QString::number(index);
}

} // namespace

QString CommentProblem(const QString &comment)
{
    // A comment of exactly MaxCommentLength characters is accepted; an empty result means no
    // problem.
    if (comment.size() <= MaxCommentLength)
        return {};
    return FormatText(Translate(QStringLiteral("A comment may be at most %d characters long.")),
                      {QString::number(MaxCommentLength)});
}

void ExportDevices(const TDeviceList &cache, const QString &fileName)
{
    const TFileIdentity target = TXMLConfig::IdentityOf(fileName);
    const TFileIdentity settings = TXMLConfig::IdentityOf(SettingsFilePath());
    // Inode >= 0 means the target's identity could be read. The same device and inode mean the
    // same file, even under another name or through a link, so exporting never writes over the
    // settings file in use.
    if (target.Inode >= 0 && target.Device == settings.Device && target.Inode == settings.Inode) {
        throw KesError(FormatText(Translate(QStringLiteral("Cannot write %s: %s")),
                                  {fileName, Translate(QStringLiteral("it is the settings file in use"))}));
    }
    TXMLConfig store;
    store.Create(fileName);
    WriteDeviceCache(store, cache);
    store.Flush();
}

TDeviceImportResult ImportDevices(TDeviceList &cache, const QString &fileName)
{
    // The settings file starts empty when it is missing; a file to import must be there.
    QFile file(fileName);
    // A missing file must fail here instead of importing nothing. Opening and closing the file
    // only tests that it can be read, and errorString gives the system's reason.
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        throw KesError(
            FormatText(Translate(QStringLiteral("Cannot read %s: %s")), {fileName, file.errorString()}));
    file.close();
    TXMLConfig store;
    store.Open(fileName);

    TDeviceImportResult result;
    const qsizetype count = DeviceCacheItemCount(store);

    // The first record of each MAC, as the cache's own lookups find it; the cache has no index
    // and a file of thousands of devices would otherwise cost a linear search per item.
    QHash<THWAddr, qsizetype> first = cache.FirstIndexByMAC();
    first.reserve(cache.Count() + count);

    // The count comes from the file. Indices with no element are skipped without being counted in
    // Items, so Items counts only the records actually present.
    for (qsizetype i = 0; i < count; ++i) {
        if (!store.HasElement(itemPath(i)))
            continue; // named by the count only
        ++result.Items;
        TDeviceItem item;
        const std::optional<TDateTime> lastSeen = ReadDeviceCacheItem(store, i, item);
        // An item whose last-seen date cannot be read counts as Skipped, and the cache is left
        // untouched by it.
        if (!lastSeen) {
            ++result.Skipped;
            continue;
        }
        if (!CommentProblem(item.Comment).isEmpty()) {
            ++result.SkippedComments;
            continue;
        }
        item.LastSeen = *lastSeen;
        // Comments from another file may carry hidden characters that turn the shown text around.
        item.Comment = VisibleText(item.Comment);
        const auto found = first.constFind(item.HWAddr);
        if (found != first.constEnd()) {
            // The record found is overwritten with the file's values, including a last-seen date
            // older than its own; Older counts those records so the summary can mention them.
            TDeviceItem &record = cache[*found];
            const std::optional<TDateTime> before = record.SeenAt();
            if (before && item.LastSeen < *before)
                ++result.Older;
            record.Known = item.Known;
            record.Comment = item.Comment;
            record.Watch = item.Watch;
            record.LastSeen = item.LastSeen;
            ++result.Updated;
        } else {
            // The new index is recorded, so a later item in the same file with this MAC updates
            // this record instead of adding a second one. For example, two items of one new MAC
            // give Added 1 and Updated 1.
            first.insert(item.HWAddr, cache.Count());
            cache.Add(item);
            ++result.Added;
        }
    }
    return result;
}

QString ImportSummaryMessage(const TDeviceImportResult &result)
{
    QStringList lines;
    // For example, Added 3, Updated 2, Skipped 1 and SkippedComments 1 produce "5 devices were
    // merged and 2 skipped."
    lines << FormatText(Translate(QStringLiteral("%d devices were merged and %d skipped.")),
                        {QString::number(result.Added + result.Updated),
                         QString::number(result.Skipped + result.SkippedComments)});
    if (result.Older > 0)
        lines << FormatText(
            Translate(QStringLiteral("%d of them now have an older last-seen date than before.")),
            {QString::number(result.Older)});
    const QString skipped = ImportSkippedMessage(result);
    if (!skipped.isEmpty())
        lines << skipped;
    return lines.join(QLatin1Char('\n'));
}

QString ImportSkippedMessage(const TDeviceImportResult &result)
{
    // Returns an empty text when nothing was skipped, so the summary adds no line for it.
    QStringList lines;
    if (result.Skipped > 0) {
        lines << FormatText(Translate(QStringLiteral("%d of %d devices were not imported: their last-seen "
                                                     "date could not be read.")),
                            {QString::number(result.Skipped), QString::number(result.Items)});
    }
    if (result.SkippedComments > 0) {
        lines << FormatText(Translate(QStringLiteral("%d of %d devices were not imported: their comment is "
                                                     "longer than %d characters.")),
                            {QString::number(result.SkippedComments), QString::number(result.Items),
                             QString::number(MaxCommentLength)});
    }
    return lines.join(QLatin1Char('\n'));
}
