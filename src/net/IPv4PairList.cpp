/*
 * Reads and writes the user's custom IPv4 ranges as comma-separated text. SplitItems cuts the text
 * into items with CSV-style quoting, TIPv4PairItem::FromText turns each item into a host-order
 * range through ParseIPv4, and the ToText forms rebuild the text from the stored ranges.
 */
#include "IPv4PairList.h"

#include "IPv4.h"
#include "lang/KesError.h"
#include "lang/LangClass.h"

#include <QStringList>

namespace {

// Strips blanks and control characters (everything up to and including the space).
QString trimControls(const QString &text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    // Every code unit up to 32 counts as blank, so tabs, newlines and other control characters are
    // stripped too.
    while (first < last && text[first].unicode() <= 32)
        ++first;
    while (last > first && text[last - 1].unicode() <= 32)
        --last;
    return text.mid(first, last - first);
}

} // namespace

void TIPv4PairItem::FromText(const QString &text)
{
    const qsizetype dash = text.indexOf(QLatin1Char('-'));
    const QString firstText = dash < 0 ? text : text.left(dash);
    // Without a dash, both ends come from the same text, which gives a one-address range. A second
    // dash stays in the last part and makes its parse fail.
    const QString lastText = dash < 0 ? text : text.mid(dash + 1);
    const uint32_t a = ParseIPv4(trimControls(firstText));
    const uint32_t b = ParseIPv4(trimControls(lastText));
    if (a == 0 || b == 0)
        throw KesError(FormatText(Translate(QStringLiteral("%s is not a valid range")), {text}));
    First = qMin(a, b);
    Last = qMax(a, b);
}

QString TIPv4PairItem::ToText() const
{
    if (First == Last)
        return FormatIPv4(First);
    return FormatIPv4(First) + QLatin1Char('-') + FormatIPv4(Last);
}

uint64_t TIPv4PairItem::Count() const
{
    if (First > Last)
        return 0;
    // Widening before the subtraction keeps a range from 0 to 0xFFFFFFFF, which Add can store,
    // from wrapping to 0.
    return uint64_t(Last) - First + 1;
}

QStringList TIPv4PairList::SplitItems(const QString &text)
{
    QStringList items;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (true) {
        QString item;
        if (i < n && text[i] == QLatin1Char('"')) {
            // Quoted item: runs to the matching quote; "" inside stands for one quote.
            ++i;
            // For "a""b"x,c the items are a"bx and c. An unclosed quote takes the rest of the
            // text.
            while (i < n) {
                if (text[i] == QLatin1Char('"')) {
                    if (i + 1 < n && text[i + 1] == QLatin1Char('"')) {
                        item += QLatin1Char('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += text[i++];
            }
            // Whatever follows the closing quote up to the comma belongs to the item too.
            while (i < n && text[i] != QLatin1Char(','))
                item += text[i++];
        } else {
            while (i < n && text[i] != QLatin1Char(','))
                item += text[i++];
        }
        items.append(item);
        if (i >= n)
            break;
        ++i; // the comma; a comma at the end yields one more, empty, item
    }
    return items;
}

void TIPv4PairList::FromText(const QString &text)
{
    m_items.clear();
    // This check comes first because SplitItems returns one empty item for empty text, and that
    // item would throw. A trailing comma still yields an empty item, and so an error.
    if (text.isEmpty())
        return;
    const QStringList items = SplitItems(text);
    for (const QString &itemText : items) {
        TIPv4PairItem item;
        item.FromText(itemText);
        m_items.append(item);
    }
}

QString TIPv4PairList::ToText() const
{
    QStringList parts;
    parts.reserve(m_items.size());
    for (const TIPv4PairItem &item : m_items)
        parts.append(item.ToText());
    return parts.join(QLatin1Char(','));
}

QString TIPv4PairList::ToDisplayText() const
{
    QString text = ToText();
    // Stored items contain no blanks, so each dash and comma here is a separator.
    text.replace(QLatin1Char('-'), QLatin1String(" - "));
    text.replace(QLatin1Char(','), QLatin1String(", "));
    return text.trimmed();
}
