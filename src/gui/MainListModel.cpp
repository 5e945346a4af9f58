#include "MainListModel.h"

#include "gui/Images.h"

#include <QIcon>

TMainListModel::TMainListModel(QObject *parent) : TDeviceModel(parent)
{
    ShowBalls(*this);
}

void ShowBalls(TListModel &model)
{
    const QIcon balls[3] = {::Image("ball-grey"), ::Image("ball-red"), ::Image("ball-green")};
    model.SetImageDecoration([balls](int image) -> QVariant { return balls[qBound(0, image, 2)]; });
}
