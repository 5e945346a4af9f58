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

TDateTime DateTimeFromQt(const QDateTime &dateTime)
{
    const QDateTime local = dateTime.toLocalTime();
    const double days = double(zeroDate.daysTo(local.date()));
    const double fraction = local.time().msecsSinceStartOfDay() / MSecsPerDay;
    return days >= 0 ? days + fraction : days - fraction;
}

QDateTime DateTimeToQt(TDateTime value)
{
    if (!std::isfinite(value) || std::fabs(value) > 1e9)
        return QDateTime(zeroDate, QTime(0, 0));
    const double whole = std::trunc(value);
    // Round to the millisecond so that a value made from a QDateTime reads back exactly.
    qint64 msecs = qint64(std::llround(std::fabs(value - whole) * MSecsPerDay));
    qint64 days = qint64(whole);
    if (msecs >= qint64(MSecsPerDay)) {
        msecs -= qint64(MSecsPerDay);
        days += value >= 0 ? 1 : -1;
    }
    return QDateTime(zeroDate.addDays(days), QTime::fromMSecsSinceStartOfDay(int(msecs)));
}

TDateTime DateOf(TDateTime value)
{
    return std::trunc(value);
}

QDateTime Clock::now()
{
    const auto &function = nowFunction();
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
