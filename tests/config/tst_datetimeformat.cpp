/*
 * Tests a locale-driven formatter that turns a TDateTime day count into text with Format and reads
 * it back with Parse, which yields an empty optional when the text does not fit. Each case builds
 * a TDateTimeFormat from a named QLocale, or from the process locale when default-constructed.
 * Expected values come from the at helper, which goes through DateTimeFromQt. Each *_data function
 * feeds rows to the test slot of the same name through QFETCH. The rows cover exact texts, Parse
 * undoing Format across many locales, two-digit years, rejected input, a local time that clocks
 * skip, and ASCII digits in displayed text.
 */
#include "config/DateTimeFormat.h"

#include <QtTest>

namespace {

// Builds a local moment to the whole second; the defaults make it midnight, which the midnight
// rows depend on.
TDateTime at(int y, int m, int d, int h = 0, int min = 0, int s = 0)
{
    return DateTimeFromQt(QDateTime(QDate(y, m, d), QTime(h, min, s)));
}

} // namespace

class TestDateTimeFormat : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void texts_data();
    void texts();
    void roundTrip_data();
    void roundTrip();
    void twoDigitYears_data();
    void twoDigitYears();
    void unreadable_data();
    void unreadable();
    void skippedLocalTimeKept();
    void usesTheUsersRegionalFormats();
    void shownWithAsciiDigits_data();
    void shownWithAsciiDigits();
};

void TestDateTimeFormat::texts_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    // One moment for several locales, so the differences between these rows come from the locale
    // alone.
    const TDateTime afternoon = at(2026, 3, 10, 14, 5, 7);
    QTest::newRow("en_US") << "en_US" << afternoon << "3/10/2026 2:05:07 PM";
    QTest::newRow("de_DE") << "de_DE" << afternoon << "10.03.2026 14:05:07";
    QTest::newRow("en_GB") << "en_GB" << afternoon << "10/03/2026 14:05:07";
    // Exactly midnight gives the date alone, while the next row, one second later, keeps the time;
    // only a zero time part is left out.
    QTest::newRow("de_DE midnight") << "de_DE" << at(2026, 3, 10) << "10.03.2026";
    QTest::newRow("de_DE one second past") << "de_DE" << at(2026, 3, 10, 0, 0, 1) << "10.03.2026 00:00:01";
    // A day count of zero is expected to show as 30 December 1899.
    QTest::newRow("de_DE zero date") << "de_DE" << 0.0 << "30.12.1899";
    // The row name says the year is widened: the Korean text is expected to show all four digits
    // of 2026.
    QTest::newRow("ko_KR short year widened") << "ko_KR" << at(2026, 3, 10) << "2026. 3. 10.";
}

void TestDateTimeFormat::texts()
{
    QFETCH(QString, locale);
    QFETCH(double, value);
    QFETCH(QString, text);
    const TDateTimeFormat format{QLocale(locale)};
    QCOMPARE(format.Format(value), text);
    QVERIFY(!format.TimeFormat().contains('t')); // no time-zone name
}

void TestDateTimeFormat::roundTrip_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<double>("value");
    // The moments reach before 1900 and after 2100, include a leap day, and include zero and a
    // negative fractional day count.
    const QList<TDateTime> moments = {at(2026, 3, 10, 14, 5, 7),
                                      at(1999, 12, 31, 23, 59, 59),
                                      at(2049, 1, 1, 0, 0, 1),
                                      at(1850, 6, 1, 12),
                                      at(2150, 2, 28, 1, 2, 3),
                                      at(2000, 2, 29),
                                      0.0,
                                      -1.25};
    // Two-digit years, zone names before or in brackets after the time, literal text, native
    // digits, blanks inside the date, am/pm markers in front.
    for (const char *locale : {"en_US", "de_DE", "en_GB", "ja_JP", "zh_CN", "ko_KR", "hu_HU", "bg_BG",
                               "fa_IR", "ar_EG", "es_ES", "fi_FI", "th_TH"}) {
        // Each locale is paired with each moment: 13 locales times 8 moments gives 104 rows, named
        // by locale and the value in %g form.
        for (const TDateTime moment : moments)
            QTest::addRow("%s %g", locale, moment) << QString(locale) << moment;
    }
}

void TestDateTimeFormat::roundTrip()
{
    QFETCH(QString, locale);
    QFETCH(double, value);
    const TDateTimeFormat format{QLocale(locale)};
    const QString text = format.Format(value);
    const std::optional<TDateTime> back = format.Parse(text);
    // The formatted text is printed on failure, so a locale whose output cannot be read back shows
    // what it wrote.
    QVERIFY2(back.has_value(), qPrintable(text));
    QCOMPARE(*back, value);
}

void TestDateTimeFormat::twoDigitYears_data()
{
    // Written by hand or by another program in the locale's own two-digit form: read as
    // 1950-2049.
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");
    QTest::newRow("26") << "3/10/26 2:05:07 PM" << at(2026, 3, 10, 14, 5, 7);
    QTest::newRow("49") << "1/1/49" << at(2049, 1, 1);
    // 50 is the first value read into the 1900s, and 49 on the row above is the last read into the
    // 2000s.
    QTest::newRow("50") << "1/1/50" << at(1950, 1, 1);
    QTest::newRow("99") << "12/31/99 11:59:59 PM" << at(1999, 12, 31, 23, 59, 59);
    // Four written digits are taken as they stand: 0049 is the year 49, not 2049, so widening
    // applies only to two-digit years.
    QTest::newRow("four digits") << "1/1/0049" << at(49, 1, 1);
}

void TestDateTimeFormat::twoDigitYears()
{
    QFETCH(QString, text);
    QFETCH(double, value);
    const TDateTimeFormat format{QLocale("en_US")};
    const std::optional<TDateTime> read = format.Parse(text);
    QVERIFY(read.has_value());
    QCOMPARE(*read, value);
}

void TestDateTimeFormat::unreadable_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << "en_US"
                           << "";
    QTest::newRow("words") << "en_US"
                           << "yesterday";
    QTest::newRow("US text, German reader") << "de_DE"
                                            << "3/10/2026 2:05:07 PM";
    QTest::newRow("German text, US reader") << "en_US"
                                            << "10.03.2026 14:05:07";
    // The German form includes seconds, so a time without them is rejected rather than read as
    // :00.
    QTest::newRow("no seconds") << "de_DE"
                                << "10.03.2026 14:05";
    QTest::newRow("bad hour") << "de_DE"
                              << "10.03.2026 25:00:00";
    QTest::newRow("bad day") << "de_DE"
                             << "31.02.2026";
    // Only one blank may separate date from time here; two make the whole text unreadable.
    QTest::newRow("two blanks") << "de_DE"
                                << "10.03.2026  14:05:07";
    // A damaged or hand-made file: every blank would be tried as the joint of date and time.
    QTest::newRow("a megabyte of blanks") << "de_DE" << QString(1 << 20, QLatin1Char(' '));
    // A valid date and time with a huge gap between them must still be rejected, as in the
    // two-blank row.
    QTest::newRow("a date and a megabyte of blanks")
        << "de_DE"
        << QStringLiteral("10.03.2026 ") + QString(1 << 20, QLatin1Char(' ')) + QStringLiteral("14:05:07");
}

void TestDateTimeFormat::unreadable()
{
    QFETCH(QString, locale);
    QFETCH(QString, text);
    const TDateTimeFormat format{QLocale(locale)};
    QVERIFY(!format.Parse(text).has_value());
}

void TestDateTimeFormat::skippedLocalTimeKept()
{
    // 02:30 on 29 March 2026 does not exist in Berlin (TZ of this test); the day count still
    // holds it and it must come back unchanged rather than shifted by an hour.
    const TDateTime skipped = 46110 + (2.5 / 24);
    const TDateTimeFormat format{QLocale("de_DE")};
    QCOMPARE(format.Format(skipped), QString("29.03.2026 02:30:00"));
    QCOMPARE(format.Parse("29.03.2026 02:30:00").value_or(-1), skipped);
}

void TestDateTimeFormat::usesTheUsersRegionalFormats()
{
    // LC_ALL is de_DE for this test.
    const TDateTimeFormat format;
    QCOMPARE(format.DateFormat(), QString("dd.MM.yyyy"));
    QCOMPARE(format.Format(at(2026, 3, 10, 14, 5, 7)), QString("10.03.2026 14:05:07"));
}

void TestDateTimeFormat::shownWithAsciiDigits_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<bool>("nativeDigits");
    QTest::newRow("Persian") << "fa_IR" << true;
    QTest::newRow("Arabic (Egypt)") << "ar_EG" << true;
    QTest::newRow("Bengali") << "bn_BD" << true;
    QTest::newRow("German") << "de_DE" << false;
}

void TestDateTimeFormat::shownWithAsciiDigits()
{
    // The written form keeps the locale's digits (it reads back); what a window shows has the
    // ASCII digits of the addresses beside it, the same moment digit for digit.
    QFETCH(QString, locale);
    QFETCH(bool, nativeDigits);
    const TDateTimeFormat format{QLocale(locale)};
    const TDateTime moment = at(2026, 12, 14, 23, 5, 9);
    // Collects the digits of a text as ASCII via digitValue; with asciiOnly set, only digits below
    // code point 0x80 are kept.
    const auto digits = [](const QString &text, bool asciiOnly) {
        QString found;
        for (const QChar c : text) {
            if (c.isDigit() && (!asciiOnly || c.unicode() < 0x80))
                found += QChar(u'0' + c.digitValue());
        }
        return found;
    };
    const QString written = format.Format(moment);
    // Native-digit locales are expected to write no ASCII digits at all, and German is expected to
    // write some.
    QCOMPARE(digits(written, true).isEmpty(), nativeDigits);
    const QString shown = format.Shown(moment);
    // The displayed text carries, in ASCII, the same digit sequence that the written text carries
    // in the locale's digits.
    QCOMPARE(digits(shown, true), digits(written, false));
    // All digits of the displayed text equal its ASCII digits, so it holds no native digits.
    QCOMPARE(digits(shown, false), digits(written, false));
    // Date and time shown separately give the same digits, in the same order, as Shown for the
    // whole moment.
    QCOMPARE(digits(format.ShownDate(QDate(2026, 12, 14)) + format.ShownTime(QTime(23, 5, 9)), true),
             digits(shown, false));
}

QTEST_GUILESS_MAIN(TestDateTimeFormat)
#include "tst_datetimeformat.moc"
