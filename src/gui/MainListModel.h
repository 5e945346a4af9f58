#pragma once

#include "scan/DeviceModel.h"

// The main list's rows with their balls: grey, red (unknown device), green (known device).
class TMainListModel : public TDeviceModel
{
    Q_OBJECT

public:
    explicit TMainListModel(QObject *parent = nullptr);
};

// Draws the rows' pictures of a list as balls: grey (none), red (unknown), green (known), and a
// private address's marker beside its MAC.  The one rule the windows' lists follow.
void ShowBalls(TListModel &model);
