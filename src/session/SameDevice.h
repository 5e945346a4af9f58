#pragma once

#include "history/HistoryStore.h"
#include "types/DeviceList.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <optional>

// "Same device?": phones and laptops that change their private address come back as a new
// device under the same host name.  The rule only suggests; the user carries the marks over
// (names can be spoofed).
//
// The remembered device that the device under mac may be: mac is a private address not marked
// known; another device of the cache, not in the current scan (present), whose last name in the
// history (THistoryDeviceRecord::LastName) equals one of names (the device's names from any
// source, letter case and surrounding blanks ignored).  Of several, the one seen last.  Nothing
// when there is none.
std::optional<THWAddr> SameDeviceCandidate(const THWAddr &mac, const QStringList &names,
                                           const TDeviceList &cache,
                                           const QHash<THWAddr, THistoryDeviceRecord> &remembered,
                                           const QSet<THWAddr> &present);
