#pragma once

#include <QDateTime>
#include <functional>

// Local date-times as a day count: whole days since 30 December 1899, the time of day as the
// fraction (06:00 is .25).  Differences are in days.  Before the zero date the whole part
// is negative and the fraction still counts forward from midnight (-1.25 is
// 29 December 1899, 06:00).
using TDateTime = double;

constexpr double MSecsPerDay = 86400000.0;

TDateTime DateTimeFromQt(const QDateTime &dateTime);
QDateTime DateTimeToQt(TDateTime value);
// The calendar day and the wall-clock time of a date-time, and back; done without QDateTime so
// that a local time skipped by a clock change stays as it is.  Out-of-range values give the
// zero date.
void SplitDateTime(TDateTime value, QDate *date, QTime *time);
TDateTime MakeDateTime(const QDate &date, const QTime &time);
// The calendar day of a date-time (its time of day dropped).
TDateTime DateOf(TDateTime value);

// The current moment, local time.  Tests pin it with Clock::setNow.
class Clock
{
public:
    static QDateTime now();
    // Replaces the clock; an empty function restores the system clock.
    static void setNowFunction(std::function<QDateTime()> function);
    // Pins the clock to one moment.
    static void setNow(const QDateTime &moment);
    static void reset();
};

// Clock::now() as a day count.
TDateTime Now();
