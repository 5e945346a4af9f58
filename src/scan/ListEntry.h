#pragma once

#include "types/HWAddr.h"

// The record behind one row of a device list: the MAC of the device the row shows, by which
// the row finds its record in the device cache.
struct TListEntry
{
    THWAddr HWAddr;
};
