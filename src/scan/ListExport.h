#pragma once

#include "scan/DeviceModel.h"

#include <QByteArray>
#include <QString>

// The text forms of the main list.
//
// The file form: a header of the column captions joined by tabs, an underline made of the
// header with every byte other than a tab replaced by "=", then one line per row (the IP
// address, then a tab and the text of each further column); every line ends with CR LF;
// UTF-8 without byte-order mark.
QByteArray ListExportText(const QStringList &captions, const TDeviceModel &model);
// The same with the translated column captions of the main list.
QByteArray ListExportText(const TDeviceModel &model);
// One row: the IP address, then a tab and the text of each further column; no line end.
QString RowExportText(const TDeviceModel &model, int row);
