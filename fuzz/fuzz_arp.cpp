// ARP replies as the ARP sweep reads them from the network.

#include "net/ArpSweep.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The first four bytes are our own address, the rest the packet.
    if (size < 4)
        return 0;
    uint32_t own = 0;
    std::memcpy(&own, data, 4);
    uint32_t address = 0;
    THWAddr mac;
    if (TArpSweep::ParseReply(data + 4, size - 4, own, address, mac)) {
        // An accepted reply is long enough and names a unicast device other than us.
        if (size - 4 < TArpSweep::PacketSize || IsNullHWAddr(mac) || (mac.bytes[0] & 1) || address == 0)
            __builtin_trap();
    }
    return 0;
}
