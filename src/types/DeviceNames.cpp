#include "DeviceNames.h"

#include "types/PlainText.h"

QString TDeviceNames::Best() const
{
    for (const QString *name : {&Dns, &Mdns, &NetBios, &Upnp}) {
        if (!name->isEmpty())
            return *name;
    }
    return {};
}

bool TDeviceNames::IsEmpty() const
{
    return Dns.isEmpty() && Mdns.isEmpty() && NetBios.isEmpty() && Upnp.isEmpty() && UpnpModel.isEmpty() &&
           UpnpMaker.isEmpty();
}

QString DeviceNameText(const QString &text)
{
    // Cut first (with room for what the cleaning removes), so a huge text costs little.
    QString name = PlainTextField(text.left(4 * MaxDeviceNameLength)).trimmed();
    if (name.size() > MaxDeviceNameLength) {
        name.truncate(MaxDeviceNameLength);
        if (name.back().isHighSurrogate())
            name.chop(1);
        name = name.trimmed();
    }
    return name;
}
