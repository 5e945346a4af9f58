/*
 * Copies a cache record's known flag, watch mark and comment onto a device list row, either
 * straight into a row being built or through the model's setters so the view is notified. Also
 * rewrites the program's own comments in the current language, and decides the two private-address
 * policies, which test different settings values, so at most one of them holds for a device.
 */
#include "DeviceMark.h"

#include "lang/LangClass.h"

namespace {

int markImage(const TDeviceItem *item)
{
    return item && item->Known ? TDeviceModel::ImageKnown : TDeviceModel::ImageUnknown;
}

QString markInfo(const TDeviceItem *item)
{
    return item ? item->Comment : QString();
}

} // namespace

void ApplyDeviceMark(TDeviceModel::Row &row, const TDeviceItem *item)
{
    row.ImageIndex = markImage(item);
    row.Watch = item && item->Watch;
    row.Info = markInfo(item);
}

void ApplyDeviceMark(TDeviceModel &model, int row, const TDeviceItem *item)
{
    model.SetImageIndex(row, markImage(item));
    model.SetWatch(row, item && item->Watch);
    model.SetInfo(row, markInfo(item));
}

bool RetranslateAutomaticComments(TDeviceList &cache)
{
    bool changed = false;
    // A comment equal to a key's translation in any section, but not to the current one, is
    // replaced; a comment that is already current leaves changed false.
    for (const char *key : {"This computer", "Internet gateway"}) {
        const QString english = QString::fromLatin1(key);
        const QStringList every = AppLanguage().TranslationsInEverySection(english);
        const QString current = Translate(english);
        for (qsizetype i = 0; i < cache.Count(); ++i) {
            TDeviceItem &item = cache[i];
            if (item.Comment != current && every.contains(item.Comment)) {
                item.Comment = current;
                changed = true;
            }
        }
    }
    return changed;
}

namespace {

bool privateAndUnmarked(const THWAddr &address, const TDeviceItem *item)
{
    return address.IsPrivate() && !(item && (item->Known || item->Watch));
}

} // namespace

bool IsIgnoredDevice(const TSettings &settings, const THWAddr &address, const TDeviceItem *item)
{
    return settings.PrivateUnknown == TSettings::PrivateUnknownIgnore && privateAndUnmarked(address, item);
}

bool IsSilentDevice(const TSettings &settings, const THWAddr &address, const TDeviceItem *item)
{
    return settings.PrivateUnknown == TSettings::PrivateUnknownListOnly && privateAndUnmarked(address, item);
}
