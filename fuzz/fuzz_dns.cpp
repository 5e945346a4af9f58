// The DNS reply reader (multicast DNS answers) on a message as a device sends it.

#include "net/DnsMessage.h"

#include <QByteArray>
#include <QList>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray message(reinterpret_cast<const char *>(data), qsizetype(size));
    QList<TDnsPtr> records;
    TDnsMessage::ParsePtrRecords(message, records);
    if (records.size() > TDnsMessage::MaxRecords)
        __builtin_trap();
    for (const TDnsPtr &record : records) {
        uint32_t address = 0;
        TDnsMessage::ReverseAddress(record.Owner, address);
        // A name is at most 255 bytes on the wire, so never more characters than that.
        if (record.Owner.size() > TDnsMessage::MaxNameBytes ||
            record.Target.size() > TDnsMessage::MaxNameBytes)
            __builtin_trap();
    }
    return 0;
}
