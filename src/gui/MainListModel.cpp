#include "MainListModel.h"

#include "gui/Images.h"

TMainListModel::TMainListModel(QObject *parent) : TDeviceModel(parent)
{
    m_balls[ImageNone] = ::Image("ball-grey");
    m_balls[ImageUnknown] = ::Image("ball-red");
    m_balls[ImageKnown] = ::Image("ball-green");
}

QVariant TMainListModel::data(const QModelIndex &index, int role) const
{
    if (role == Qt::DecorationRole && index.isValid() && index.column() == 0) {
        const int image = TDeviceModel::data(index, ImageIndexRole).toInt();
        return m_balls[qBound(0, image, 2)];
    }
    return TDeviceModel::data(index, role);
}
