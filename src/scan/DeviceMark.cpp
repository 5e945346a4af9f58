#include "DeviceMark.h"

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
    row.Info = markInfo(item);
}

void ApplyDeviceMark(TDeviceModel &model, int row, const TDeviceItem *item)
{
    model.SetImageIndex(row, markImage(item));
    model.SetInfo(row, markInfo(item));
}
