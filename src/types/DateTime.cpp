/*
 * Converts between Qt dates and the day-count TDateTime by counting whole days from the zero date
 * and adding the time of day as a fraction, and back by splitting off the whole part and rounding
 * the rest to milliseconds. Now reads Clock::now, which calls a replaceable function kept in one
 * static and falls back to the system clock while that function is empty.
 */
#include "DateTime.h"

#include <cmath>

namespace {

const QDate zeroDate(1899, 12, 30);

std::function<QDateTime()> &nowFunction()
{
    static std::function<QDateTime()> function;
    return function;
}

} // namespace

TDateTime MakeDateTime(const QDate &date, const QTime &time)
{
    const double days = double(zeroDate.daysTo(date));
    const double fraction = time.msecsSinceStartOfDay() / MSecsPerDay;
    // Before the zero date the fraction is subtracted, so the whole part still names the day: 29
    // December 1899 06:00 is -1 days and 0.25, giving -1.25.
    return days >= 0 ? days + fraction : days - fraction;
}

void SplitDateTime(TDateTime value, QDate *date, QTime *time)
{
    // NaN, infinities and magnitudes over a billion days give midnight of the zero date instead of
    // reaching the integer conversions below.
    if (!std::isfinite(value) || std::fabs(value) > 1e9) {
        *date = zeroDate;
        *time = QTime(0, 0);
        return;
    }
    const double whole = std::trunc(value);
    // Round to the millisecond so that a value made from a QDateTime reads back exactly.
    qint64 msecs = qint64(std::llround(std::fabs(value - whole) * MSecsPerDay));
    qint64 days = qint64(whole);
    // Rounding can reach a whole day; it is carried away from zero: -1.9999999999 has whole -1 and
    // rounds to 86400000 ms, so it becomes day -2 at 00:00, which is exactly -2.0.
    if (msecs >= qint64(MSecsPerDay)) {
        msecs -= qint64(MSecsPerDay);
        days += value >= 0 ? 1 : -1;
    }
    *date = zeroDate.addDays(days);
    *time = QTime::fromMSecsSinceStartOfDay(int(msecs));
}

TDateTime DateTimeFromQt(const QDateTime &dateTime)
{
    const QDateTime local = dateTime.toLocalTime();
    return MakeDateTime(local.date(), local.time());
}

QDateTime DateTimeToQt(TDateTime value)
{
    QDate date;
    QTime time;
    SplitDateTime(value, &date, &time);
    return QDateTime(date, time);
}

TDateTime DateOf(TDateTime value)
{
    return std::trunc(value);
}

QDateTime Clock::now()
{
    const auto &function = nowFunction();
    // An empty function, after reset or setNowFunction with nothing, means the system's current
    // local time.
    return function ? function() : QDateTime::currentDateTime();
}

void Clock::setNowFunction(std::function<QDateTime()> function)
{
    nowFunction() = std::move(function);
}

void Clock::setNow(const QDateTime &moment)
{
    nowFunction() = [moment] {
        return moment;
    };
}

void Clock::reset()
{
    nowFunction() = nullptr;
}

TDateTime Now()
{
    return DateTimeFromQt(Clock::now());
}
