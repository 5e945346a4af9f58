#include "Alert.h"

#include "types/DateTime.h"

QString TAlert::NoticeText() const
{
    return AlertNoticeText(Devices);
}

QList<THWAddr> TAlert::Macs() const
{
    QList<THWAddr> macs;
    for (const TAlertEntry &device : Devices)
        macs.append(device.HWAddr);
    return macs;
}

TAlert UnknownDevicesAlert(const QList<TAlertEntry> &entries)
{
    TAlert alert;
    alert.Summary = AlertTitle(entries.size());
    alert.Devices = entries;
    alert.Time = Clock::now();
    return alert;
}
