#pragma once

#include "mail/AlertReport.h"
#include "types/HWAddr.h"

#include <QDateTime>
#include <QList>
#include <QString>

// One alert, whatever raised it: the end of a scan that listed devices not marked known, or an
// event about devices.  Every channel (the notice, the desktop notification, the journal, the
// e-mail) takes it as it stands.
struct TAlert
{
    // "unknown" for the end of a scan; an event names its kind ("new", "back", "gone",
    // "mac-changed").
    QString Kind = QStringLiteral("unknown");
    // One translated sentence: the notice's title, the notification's summary, the mail's subject.
    QString Summary;
    // The devices the alert is about, in the list's order (never empty for a real alert).
    QList<TAlertEntry> Devices;
    QDateTime Time;

    // The notice's lines: the first four devices, then "..." when there are more.
    QString NoticeText() const;
    QList<THWAddr> Macs() const;
};

// The alert at the end of a scan about the listed devices not marked known.
TAlert UnknownDevicesAlert(const QList<TAlertEntry> &entries);
