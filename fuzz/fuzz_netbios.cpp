// The NetBIOS node-status reader on an answer as a device sends it.

#include "net/NetBiosStatus.h"

#include <QByteArray>
#include <QList>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray message(reinterpret_cast<const char *>(data), qsizetype(size));
    uint16_t id = 0;
    QList<TNetBiosName> names;
    const bool ok = TNetBiosStatus::Parse(message, id, names);
    // A failed parse may leave the names read so far, but at most one per 18 bytes of message;
    // over 255 names fails either way.
    if (names.size() > 255 || (!ok && !names.isEmpty() && names.size() > message.size() / 18))
        __builtin_trap();
    for (const TNetBiosName &name : names) {
        if (name.Name.size() > 15)
            __builtin_trap();
    }
    TNetBiosStatus::WorkstationName(names);
    return 0;
}
