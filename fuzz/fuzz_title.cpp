// The page-title rule on a body as a device sends it.

#include "net/NetPlatform.h"

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body(reinterpret_cast<const char *>(data), qsizetype(size));
    QString title;
    const bool found = TPlatformPing::ExtractPageTitle(body, title);
    if (title.size() > TPlatformPing::MaxTitleLength || (!found && !title.isEmpty()))
        __builtin_trap();
    return 0;
}
