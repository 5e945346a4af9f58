#pragma once

#include "types/DateTime.h"

#include <QString>

// The short relative wording of a last-seen time, translated: "Today", "Yesterday",
// "%d days ago" or "%d months ago".  Today and yesterday compare calendar days; days and
// months measure the time elapsed since (or, for a clock set back, until) the moment.
QString FormatLastSeen(TDateTime lastSeen);
// The same against a given current moment.
QString FormatLastSeen(TDateTime lastSeen, TDateTime now);
