#pragma once

#include <QList>
#include <QString>
#include <cstdint>
#include <memory>

// One custom scan range, both ends in host order.  After a successful FromText,
// First <= Last and neither is 0.
class TIPv4PairItem
{
public:
    uint32_t First = 0;
    uint32_t Last = 0;

    // Reads "a.b.c.d" or "a.b.c.d-e.f.g.h" (ends in any order, blanks around them allowed).
    // Throws KesError with the translated "%s is not a valid range" and the untrimmed text;
    // the range is then unchanged.
    void FromText(const QString &text);
    // "first" for a one-address range, else "first-last", no blanks.
    QString ToText() const;
    // Last - First + 1, or 0 when First > Last.
    uint64_t Count() const;
};

// The user's custom ranges in the order of the text they were read from.
class TIPv4PairList
{
public:
    // Empties the list, then appends one range per comma-separated item.  An item that starts
    // with a double quote runs to its closing quote (a doubled quote inside is one quote).
    // Throws on the first bad item; the ranges before it stay in the list.
    void FromText(const QString &text);
    // Compact stored form: "a-b,c", no blanks.
    QString ToText() const;
    // Spaced form shown to the user: "a - b, c".
    QString ToDisplayText() const;

    qsizetype Count() const { return m_items.size(); }
    bool IsEmpty() const { return m_items.isEmpty(); }
    const TIPv4PairItem &operator[](qsizetype index) const { return m_items[index]; }
    void Add(const TIPv4PairItem &item) { m_items.append(item); }
    void Clear() { m_items.clear(); }
    QList<TIPv4PairItem>::const_iterator begin() const { return m_items.cbegin(); }
    QList<TIPv4PairItem>::const_iterator end() const { return m_items.cend(); }

    // Splits a comma-separated text the way FromText does.
    static QStringList SplitItems(const QString &text);

private:
    QList<TIPv4PairItem> m_items;
};
