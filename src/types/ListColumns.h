#pragma once

// The columns of the main device list, in display order, and how many there are.  The list's
// model and the stored column widths both count on them.
struct TListColumns
{
    enum Column
    {
        ColIPAddress,
        ColMACAddress,
        ColRTT,
        ColName,
        ColInfo,
        ColVendor,
        ColumnCount
    };
    // The sort column past the last one: the devices' state, which only the ball shows.
    static constexpr int SortByState = ColumnCount;
};
