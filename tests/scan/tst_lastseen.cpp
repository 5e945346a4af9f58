/*
 * Checks the day-number time scale and the last-seen wording built on it. DateTimeFromQt and
 * DateTimeToQt convert between QDateTime and a double that counts days from 1899-12-30 at
 * midnight, with the fraction as the time of day. FormatLastSeen turns a seen value and a now
 * value on that scale into text, and takes now from Clock when only one value is given. A
 * TLanguage built from inline text checks that the wording can be translated.
 */
#include "lang/LangClass.h"
#include "scan/LastSeen.h"
#include "types/DateTime.h"

#include <QtTest>

namespace {
QDateTime at(int y, int m, int d, int h = 0, int min = 0, int s = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min, s));
}
} // namespace

class TestLastSeen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs after every test function, so a clock pinned by one test never leaks into the next.
    void cleanup() { Clock::reset(); }
    void dayCount_data();
    void dayCount();
    void beforeZeroDate();
    void wording_data();
    void wording();
    void usesPinnedClock();
    void translated();
};

void TestLastSeen::dayCount_data()
{
    QTest::addColumn<QDateTime>("moment");
    QTest::addColumn<double>("days");
    QTest::newRow("zero") << at(1899, 12, 30) << 0.0;
    QTest::newRow("one day six hours") << at(1899, 12, 31, 6) << 1.25;
    // 1899-12-30 to 2000-01-01 is 36526 days, and noon adds 0.5.
    QTest::newRow("2000-01-01 noon") << at(2000, 1, 1, 12) << 36526.5;
    // 18:00 is 18/24 = 0.75 of the day: the fraction is the clock time, whatever the real length
    // of that day.
    QTest::newRow("dst day in Berlin") << at(2026, 3, 29, 18) << 46110.75;
}

void TestLastSeen::dayCount()
{
    QFETCH(QDateTime, moment);
    QFETCH(double, days);
    QCOMPARE(DateTimeFromQt(moment), days);
    QCOMPARE(DateTimeToQt(days), moment);
}

void TestLastSeen::beforeZeroDate()
{
    // The fraction counts forward from midnight also before the zero date.
    QCOMPARE(DateTimeToQt(-1.25), at(1899, 12, 29, 6));
    // -1.25 is day -1 (1899-12-29) plus a quarter day forward to 06:00, not 1.25 days back to
    // 18:00 on 1899-12-28.
    QCOMPARE(DateTimeFromQt(at(1899, 12, 29, 6)), -1.25);
    QVERIFY(DateTimeToQt(1e300).isValid()); // absurd values never crash
}

void TestLastSeen::wording_data()
{
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QDateTime>("seen");
    QTest::addColumn<QString>("expected");
    const QDateTime noon = at(2026, 3, 10, 12);
    // The same calendar day gives Today, both before and after now.
    QTest::newRow("earlier today") << noon << at(2026, 3, 10, 0, 0, 1) << "Today";
    QTest::newRow("later today") << noon << at(2026, 3, 10, 23, 59) << "Today";
    // Yesterday goes by the calendar date: two minutes apart across midnight already reads
    // Yesterday.
    QTest::newRow("yesterday 23:59 at 00:01")
        << at(2026, 3, 10, 0, 1) << at(2026, 3, 9, 23, 59) << "Yesterday";
    QTest::newRow("yesterday midnight") << noon << at(2026, 3, 9) << "Yesterday";
    // Two calendar dates back goes past Yesterday to a count of whole elapsed days, so 26 hours is
    // truncated to 1.
    QTest::newRow("26 hours back is one day") << at(2026, 3, 10, 1) << at(2026, 3, 8, 23) << "1 days ago";
    QTest::newRow("two calendar days, 36 hours") << noon << at(2026, 3, 8, 23, 59, 59) << "1 days ago";
    // Up to 30 days the count is in days; 31 days switches to months.
    QTest::newRow("exactly 30 days") << noon << at(2026, 2, 8, 12) << "30 days ago";
    QTest::newRow("31 days is a month") << noon << at(2026, 2, 7, 12) << "1 months ago";
    // 00:00 on 9 January to 21:00 on 10 March is 60 days and 21 hours, that is 60.875 days, which
    // reads as 2 months.
    QTest::newRow("60.875 days") << at(2026, 3, 10, 21) << at(2026, 1, 9) << "2 months ago";
    // A seen time ahead of now counts by the size of the gap. Three days ahead reads 3 days ago,
    // and less than a day ahead on the next date reads 0 days ago, not Yesterday.
    QTest::newRow("three days ahead") << noon << at(2026, 3, 13, 12) << "3 days ago";
    QTest::newRow("tomorrow, under a day ahead") << noon << at(2026, 3, 11, 6) << "0 days ago";
    // The month, year and leap-day rows check that the previous calendar date is found across each
    // boundary.
    QTest::newRow("month boundary: 1 March vs 28 Feb")
        << at(2026, 3, 1, 0, 30) << at(2026, 2, 28, 23) << "Yesterday";
    QTest::newRow("year boundary") << at(2027, 1, 1, 8) << at(2026, 12, 31, 8) << "Yesterday";
    QTest::newRow("leap day") << at(2028, 3, 1, 8) << at(2028, 2, 29, 8) << "Yesterday";
}

void TestLastSeen::wording()
{
    QFETCH(QDateTime, now);
    QFETCH(QDateTime, seen);
    QFETCH(QString, expected);
    QCOMPARE(FormatLastSeen(DateTimeFromQt(seen), DateTimeFromQt(now)), expected);
}

void TestLastSeen::usesPinnedClock()
{
    Clock::setNow(at(2026, 3, 10, 12));
    // With no second argument, FormatLastSeen takes now from the pinned clock.
    QCOMPARE(FormatLastSeen(DateTimeFromQt(at(2026, 3, 10, 1))), QStringLiteral("Today"));
    QCOMPARE(FormatLastSeen(DateTimeFromQt(at(2026, 3, 9, 1))), QStringLiteral("Yesterday"));
    // The zero of the date scale is well over a thousand months back.
    const QString zero = FormatLastSeen(0);
    // Day 0 lies about 126 years before the pinned time, roughly 1500 months.
    QVERIFY(zero.endsWith(QStringLiteral(" months ago")));
    QVERIFY(zero.section(QLatin1Char(' '), 0, 0).toInt() > 1000);
}

void TestLastSeen::translated()
{
    // The inline text holds a [Test] section of "source = translation" lines, and SelectLanguage
    // picks that section by its name.
    TLanguage language(QByteArray("[Test]\r\n%d days ago = vor %d Tagen\r\nToday = Heute\r\n"));
    language.SelectLanguage(QStringLiteral("Test"));
    // FormatText puts the given argument in place of %d in the translated pattern, giving "vor 4
    // Tagen".
    QCOMPARE(FormatText(language.Translate(QStringLiteral("%d days ago")), {QStringLiteral("4")}),
             QStringLiteral("vor 4 Tagen"));
}

// Runs the tests without creating any application object.
QTEST_APPLESS_MAIN(TestLastSeen)
#include "tst_lastseen.moc"
