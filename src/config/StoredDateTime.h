#pragma once

#include "types/DateTime.h"

#include <QString>
#include <QStringView>
#include <optional>

// How the settings file and the device export file write a date-time: ISO 8601 with seconds
// and the offset from UTC, "2026-12-13T22:02:15+01:00".  It reads back the same under every
// locale, and the offset tells the repeated hour of an autumn clock change apart.  Milliseconds
// are dropped.
QString FormatStoredDateTime(TDateTime value);

// Reads that form; a fraction of a second, "Z" for UTC and an offset without its colon are
// accepted, and a text without an offset is taken as local time.  A text written in another
// time zone gives the same moment in local time.  Nothing when the text is not in that form.
std::optional<TDateTime> ParseStoredDateTime(QStringView text);
