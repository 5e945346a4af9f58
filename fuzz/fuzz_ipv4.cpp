// IPv4 address and custom range parsing.

#include "lang/KesError.h"
#include "net/IPv4.h"
#include "net/IPv4PairList.h"

#include <QString>
#include <cstddef>
#include <cstdint>

// FromText throws KesError on text it rejects; the catch skips the round-trip and range checks,
// but ToDisplayText still runs on whatever the list holds.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    (void)ParseIPv4(text);
    (void)ParseIPv4Net(text);
    TIPv4PairList list;
    try {
        list.FromText(text);
        // What was read writes out and reads back the same.
        TIPv4PairList again;
        again.FromText(list.ToText());
        // The second write-out is compared with the first, not with the input, so input spelled
        // differently that means the same ranges still passes.
        if (again.ToText() != list.ToText())
            __builtin_trap();
        for (const TIPv4PairItem &item : list) {
            if (item.First > item.Last || item.First == 0)
                __builtin_trap();
        }
    } catch (const KesError &) {
    }
    (void)list.ToDisplayText();
    return 0;
}
