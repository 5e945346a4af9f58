#include "PlainText.h"

#include <QStringDecoder>
#include <algorithm>

namespace {

bool hidden(char32_t c)
{
    if (c == 0x200C || c == 0x200D)
        return false;
    // Prepended concatenation marks: format characters with a glyph of their own.
    if ((c >= 0x0600 && c <= 0x0605) || c == 0x06DD || c == 0x070F || c == 0x0890 || c == 0x0891 ||
        c == 0x08E2 || c == 0x110BD || c == 0x110CD)
        return false;
    return QChar::category(c) == QChar::Other_Format;
}

// Calls f with each code point of text and the number of UTF-16 units it takes; an unpaired
// surrogate counts as a code point of its own.
template <class F> void forEachCodePoint(const QString &text, F f)
{
    for (qsizetype i = 0; i < text.size();) {
        const char16_t u = text[i].unicode();
        if (QChar::isHighSurrogate(u) && i + 1 < text.size() &&
            QChar::isLowSurrogate(text[i + 1].unicode())) {
            if (!f(QChar::surrogateToUcs4(u, text[i + 1].unicode()), i, 2))
                return;
            i += 2;
        } else {
            if (!f(char32_t(u), i, 1))
                return;
            ++i;
        }
    }
}

bool anyHidden(const QString &text)
{
    bool found = false;
    forEachCodePoint(text, [&](char32_t c, qsizetype, int) {
        // Every format character lies at U+00AD or above: plain ASCII text needs no look-up.
        found = c >= 0xAD && hidden(c);
        return !found;
    });
    return found;
}

} // namespace

QString VisibleText(const QString &text)
{
    if (!anyHidden(text))
        return text;
    QString result;
    result.reserve(text.size());
    forEachCodePoint(text, [&](char32_t c, qsizetype at, int units) {
        if (!hidden(c))
            result.append(QStringView(text).mid(at, units));
        return true;
    });
    return result;
}

QString PlainTextField(const QString &text)
{
    QString result = VisibleText(text);
    for (QChar &c : result) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7F && u <= 0x9F))
            c = u' ';
    }
    return result;
}

QString IsolatedField(const QString &text)
{
    bool rightToLeft = false;
    forEachCodePoint(text, [&](char32_t c, qsizetype, int) {
        const QChar::Direction direction = QChar::direction(c);
        rightToLeft = direction == QChar::DirR || direction == QChar::DirAL;
        return !rightToLeft;
    });
    return rightToLeft ? QChar(0x2068) + text + QChar(0x2069) : text;
}

QString TextFromDeviceBytes(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return QString::fromLatin1(bytes);
}

QString LatinDigits(const QString &text)
{
    // Every digit of another script lies above ASCII: an ASCII text needs no look-up.
    if (std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; }))
        return text;
    QString result;
    result.reserve(text.size());
    forEachCodePoint(text, [&](char32_t c, qsizetype start, int length) {
        if (c > 0x7f && QChar::category(c) == QChar::Number_DecimalDigit && QChar::digitValue(c) >= 0)
            result.append(QLatin1Char(char('0' + QChar::digitValue(c))));
        else
            result.append(QStringView(text).mid(start, length));
        return true;
    });
    return result;
}
