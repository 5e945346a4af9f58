#pragma once

#include "history/HistoryEvent.h"
#include "mail/AlertReport.h"
#include "types/HWAddr.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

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
    // An event alert's sentence per device ("Offline: ..."), parallel to Devices; empty for the
    // end of a scan, whose lines are the devices' own.
    QStringList Lines;
    // Each device's event kind where an alert tells of events of several kinds, parallel to
    // Devices; empty when every device's is Kind.
    QStringList DeviceKinds;

    // The notice's lines: the first four devices (or their sentences), then "..." when there
    // are more.
    QString NoticeText() const;
    // The e-mail's lines: the sentences, else each device's mail line.
    QStringList MailLines() const;
    // The event kind of the device at index.
    QString KindOf(qsizetype index) const;
    QList<THWAddr> Macs() const;
};

// The alert at the end of a scan about the listed devices not marked known.
TAlert UnknownDevicesAlert(const QList<TAlertEntry> &entries);
// The alert of history events (a watched device gone or back, another MAC at the gateway's
// address): one device and sentence per event that has one, MACs in the given form; Kind is
// the events' kind when they share one, else "event".  The cache is only read.
TAlert HistoryEventsAlert(const QList<THistoryEvent> &events, const TDeviceList &cache, QChar macDelimiter);
