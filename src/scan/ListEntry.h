#pragma once

#include "types/HWAddr.h"

// The record behind one row of a device list: the MAC of the device the row shows.  The rest
// of the row lives in the row's own texts.
struct TListEntry
{
    THWAddr HWAddr;
};
