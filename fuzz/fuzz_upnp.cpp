// The SSDP search-reply reader and the UPnP description reader on what a device sends.  The
// first byte picks the reader.

#include "net/UpnpDescription.h"

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray input(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    if (data[0] & 1) {
        QString location;
        const bool ok = TUpnpDescription::ParseSearchReply(input, location);
        if (ok != !location.isEmpty())
            __builtin_trap();
        uint32_t address = 0;
        if (ok)
            TUpnpDescription::LocationAddress(location, address);
    } else {
        QString friendly, maker, model;
        TUpnpDescription::ParseDescription(input, friendly, maker, model);
        if (friendly.size() > input.size() || maker.size() > input.size() || model.size() > input.size())
            __builtin_trap();
    }
    return 0;
}
