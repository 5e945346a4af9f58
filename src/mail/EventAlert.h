#pragma once

#include "history/HistoryEvent.h"
#include "types/DeviceList.h"

#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>

// The texts of the alert that history events raise (a watched device gone or back, another MAC
// at the gateway's address), for the notice, the e-mail and the commands.

// "Kestrone reports N network events", translated with the product name kept.
QString EventAlertTitle(qsizetype count);
// One sentence per event but new ones, in order: "Offline: ...", "Back online: ...", "The gateway ... now
// answers with MAC ... (before: ...)".  The device is its address, its MAC in the given form and,
// where there is one, its comment or name.  The cache is only read.
QStringList EventAlertLines(const QList<THistoryEvent> &events, const TDeviceList &cache, QChar macDelimiter);
// The first four lines, one per line, and "..." when there are more.
QString EventAlertNoticeText(const QStringList &lines);
