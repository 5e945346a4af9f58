#include "LastSeen.h"

#include "lang/LangClass.h"

#include <cmath>

namespace {

constexpr double DaysPerMonth = 30.4375;
constexpr double Tolerance = 2.2204460493e-16;

// Day counts before the zero date carry the time of day as a forward fraction, so they are
// not plain numbers; turn them into a continuous time line for arithmetic.
double continuous(TDateTime value)
{
    if (value >= 0)
        return value;
    const double whole = std::trunc(value);
    return whole + (whole - value); // whole is <= value here; the fraction counts forward
}

} // namespace

QString FormatLastSeen(TDateTime lastSeen, TDateTime now)
{
    const double t = continuous(lastSeen);
    const double n = continuous(now);
    const double today = std::floor(n);
    if (today <= t && t < today + 1)
        return Translate(QStringLiteral("Today"));
    if (today - 1 <= t && t < today)
        return Translate(QStringLiteral("Yesterday"));
    const double elapsed = std::fabs(n - t);
    const double months = std::trunc((elapsed + Tolerance) / DaysPerMonth);
    if (months > 0)
        return FormatText(Translate(QStringLiteral("%d months ago")), {QString::number(qint64(months))});
    const double days = std::trunc(elapsed + Tolerance);
    return FormatText(Translate(QStringLiteral("%d days ago")), {QString::number(qint64(days))});
}

QString FormatLastSeen(TDateTime lastSeen)
{
    return FormatLastSeen(lastSeen, Now());
}
