#include "MainListModel.h"

#include "gui/Images.h"

#include <QIcon>

TMainListModel::TMainListModel(QObject *parent) : TDeviceModel(parent)
{
    ShowBalls(*this);
}

void ShowBalls(TListModel &model)
{
    // The balls, and the private address's marker of the MAC column.
    const QIcon images[4] = {::Image("ball-grey"), ::Image("ball-red"), ::Image("ball-green"),
                             ::Image("private")};
    model.SetImageDecoration([images](int image) -> QVariant { return images[qBound(0, image, 3)]; });
}
