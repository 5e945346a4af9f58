#pragma once

#include "scan/DeviceModel.h"

#include <QIcon>

// The main list's rows with their balls: grey, red (unknown device), green (known device).
class TMainListModel : public TDeviceModel
{
    Q_OBJECT

public:
    explicit TMainListModel(QObject *parent = nullptr);
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    QIcon m_balls[3];
};
