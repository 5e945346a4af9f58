#pragma once

#include "types/DateTime.h"

#include <QLocale>
#include <QString>
#include <optional>

// The regional text form of date-times that earlier settings and device export files hold,
// still read from them (new files hold StoredDateTime.h's form): the locale's short date, a blank and the
// time with seconds; the blank and the time are left out when the time is exactly midnight.  Read back with
// the same formats.
//
// Two adjustments keep the text readable back exactly:
// - a two-digit year in the short date ("yy") is written with four digits, so that no century
//   is lost; a text with a two-digit year (written by hand, say) is still read, as 1950-2049;
// - the time format is the locale's long time format without its time-zone name, which would
//   not read back.
class TDateTimeFormat
{
public:
    // The user's regional formats (QLocale::system()).
    TDateTimeFormat();
    explicit TDateTimeFormat(const QLocale &locale);

    static constexpr qsizetype MaxTextLength = 128;

    QString Format(TDateTime value) const;
    // The date-time of a text in this form; nothing when it does not parse or is longer than
    // MaxTextLength characters.
    std::optional<TDateTime> Parse(const QString &text) const;

    // What windows and messages show: Format, a date or a time in these formats, every digit
    // an ASCII one (LatinDigits); not meant to be read back.
    QString Shown(TDateTime value) const;
    QString ShownDate(const QDate &date) const;
    QString ShownTime(const QTime &time) const;

    QLocale Locale() const { return m_locale; }
    // The formats in use (QLocale format strings).
    QString DateFormat() const { return m_dateFormat; }
    QString TimeFormat() const { return m_timeFormat; }

private:
    std::optional<QDate> parseDate(const QString &text) const;

    QLocale m_locale;
    QString m_dateFormat;      // what is written
    QString m_shortYearFormat; // the locale's own form with a two-digit year, or empty
    QString m_timeFormat;
};
