#include "DateTimeFormat.h"

#include "types/PlainText.h"

namespace {

// A two-digit year ("yy" outside quotes) widened to four digits; tells whether there was one.
QString widenYear(const QString &format, bool *hadShortYear)
{
    QString out;
    bool quoted = false;
    *hadShortYear = false;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format[i];
        if (c == QLatin1Char('\'')) {
            quoted = !quoted;
            out += c;
            ++i;
            continue;
        }
        if (!quoted && c == QLatin1Char('y')) {
            qsizetype run = 0;
            while (i + run < format.size() && format[i + run] == QLatin1Char('y'))
                ++run;
            if (run == 2) {
                out += QLatin1String("yyyy");
                *hadShortYear = true;
            } else {
                out += QString(run, QLatin1Char('y'));
            }
            i += run;
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

// The time format without its time-zone name ("t" outside quotes) and the brackets or blanks
// that surrounded it.
QString withoutZone(const QString &format)
{
    QString out;
    bool quoted = false;
    for (const QChar c : format) {
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        else if (!quoted && c == QLatin1Char('t'))
            continue;
        out += c;
    }
    out.replace(QLatin1String("()"), QString());
    while (out.contains(QLatin1String("  ")))
        out.replace(QLatin1String("  "), QLatin1String(" "));
    return out.trimmed();
}

// The calendar day and the time of day of a day count, whole seconds.  Done here rather than
// through QDateTime so that a local time skipped by a daylight-saving change stays as it is.
void splitDateTime(TDateTime value, QDate *date, QTime *time)
{
    SplitDateTime(value, date, time);
    *time = QTime::fromMSecsSinceStartOfDay(time->msecsSinceStartOfDay() / 1000 * 1000);
}

} // namespace

TDateTimeFormat::TDateTimeFormat() : TDateTimeFormat(QLocale::system()) {}

TDateTimeFormat::TDateTimeFormat(const QLocale &locale) : m_locale(locale)
{
    const QString shortDate = m_locale.dateFormat(QLocale::ShortFormat);
    bool hadShortYear = false;
    m_dateFormat = widenYear(shortDate, &hadShortYear);
    if (hadShortYear)
        m_shortYearFormat = shortDate;
    m_timeFormat = withoutZone(m_locale.timeFormat(QLocale::LongFormat));
}

QString TDateTimeFormat::Format(TDateTime value) const
{
    QDate date;
    QTime time;
    splitDateTime(value, &date, &time);
    const QString dateText = m_locale.toString(date, m_dateFormat);
    if (time == QTime(0, 0))
        return dateText;
    return dateText + QLatin1Char(' ') + m_locale.toString(time, m_timeFormat);
}

QString TDateTimeFormat::Shown(TDateTime value) const
{
    return LatinDigits(Format(value));
}

QString TDateTimeFormat::ShownDate(const QDate &date) const
{
    return LatinDigits(m_locale.toString(date, m_dateFormat));
}

QString TDateTimeFormat::ShownTime(const QTime &time) const
{
    return LatinDigits(m_locale.toString(time, m_timeFormat));
}

std::optional<QDate> TDateTimeFormat::parseDate(const QString &text) const
{
    const QDate date = m_locale.toDate(text, m_dateFormat);
    if (date.isValid())
        return date;
    if (!m_shortYearFormat.isEmpty()) {
        const QDate shortYear = m_locale.toDate(text, m_shortYearFormat);
        if (shortYear.isValid()) // read as 1900-1999
            return shortYear.year() < 1950 ? shortYear.addYears(100) : shortYear;
    }
    return std::nullopt;
}

std::optional<TDateTime> TDateTimeFormat::Parse(const QString &text) const
{
    // No date-time text of any locale comes near this length; a longer one (a damaged or
    // hand-made file) is refused before the joint search below, which is quadratic.
    if (text.isEmpty() || text.size() > MaxTextLength)
        return std::nullopt;
    // Date and time are joined by one blank; either may hold blanks of its own, so try every
    // blank as the joint.
    for (qsizetype i = text.indexOf(QLatin1Char(' ')); i > 0; i = text.indexOf(QLatin1Char(' '), i + 1)) {
        const std::optional<QDate> date = parseDate(text.left(i));
        if (!date)
            continue;
        const QTime time = m_locale.toTime(text.mid(i + 1), m_timeFormat);
        if (time.isValid())
            return MakeDateTime(*date, time);
    }
    if (const std::optional<QDate> date = parseDate(text))
        return MakeDateTime(*date, QTime(0, 0));
    return std::nullopt;
}
