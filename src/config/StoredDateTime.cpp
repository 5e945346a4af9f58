#include "StoredDateTime.h"

#include <QRegularExpression>
#include <QTimeZone>

namespace {

// The local offset from UTC at that wall-clock time, whole minutes.  A time skipped by a clock
// change takes the offset in force just before the change.
int localOffsetSeconds(const QDate &date, const QTime &time)
{
    QDateTime local(date, time);
    if (!local.isValid())
        local = QDateTime(date, QTime(0, 0)).addSecs(time.msecsSinceStartOfDay() / 1000 - 7200);
    const int seconds = local.isValid() ? local.offsetFromUtc() : 0;
    return seconds / 60 * 60;
}

} // namespace

QString FormatStoredDateTime(TDateTime value)
{
    QDate date;
    QTime time;
    SplitDateTime(value, &date, &time);
    const int offset = localOffsetSeconds(date, time);
    const int minutes = std::abs(offset) / 60;
    return QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", date.year(), date.month(),
                             date.day(), time.hour(), time.minute(), time.second(), offset < 0 ? '-' : '+',
                             minutes / 60, minutes % 60);
}

std::optional<TDateTime> ParseStoredDateTime(QStringView text)
{
    // The longest text this form gives is far below this; anything longer is not one.
    if (text.size() > 48)
        return std::nullopt;
    static const QRegularExpression form(QStringLiteral(
        R"(^(-?\d{4,6})-(\d\d)-(\d\d)T(\d\d):(\d\d):(\d\d)(?:[.,]\d{1,9})?(?:(Z)|([+-])(\d\d):?(\d\d))?$)"));
    const QRegularExpressionMatch match = form.match(text.toString());
    if (!match.hasMatch())
        return std::nullopt;
    const auto number = [&](int group) {
        return match.capturedView(group).toInt();
    };
    const QDate date(number(1), number(2), number(3));
    const QTime time(number(4), number(5), number(6));
    if (!date.isValid() || !time.isValid())
        return std::nullopt;

    if (!match.hasCaptured(7) && !match.hasCaptured(8))
        return MakeDateTime(date, time);
    int offset = 0;
    if (match.hasCaptured(8)) {
        if (number(9) > 23 || number(10) > 59)
            return std::nullopt;
        offset = (number(9) * 60 + number(10)) * 60;
        if (match.capturedView(8) == QLatin1String("-"))
            offset = -offset;
    }
    // Written in this time zone (the usual case): the wall-clock time as it stands, which also
    // keeps a time that a clock change skips.
    if (offset == localOffsetSeconds(date, time))
        return MakeDateTime(date, time);
    const QDateTime moment(date, time, QTimeZone(offset));
    if (!moment.isValid())
        return std::nullopt;
    return DateTimeFromQt(moment);
}
