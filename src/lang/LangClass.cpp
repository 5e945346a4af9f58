/*
 * Reads the language file into sections of key-value entries and looks texts up in the section
 * SelectLanguage made current. parse fills m_sections once, at construction; findSection,
 * Translate and the listing methods only read it, and m_current points into it. AppLanguage holds
 * the one shared instance, and FormatText fills placeholders in texts that Translate returned.
 */
#include "LangClass.h"

#include "KesError.h"

#include <QFile>

#include <algorithm>

namespace {

// Comment lines become no entries, so a text starting with ';' never has a translation.
bool isComment(const QString &text)
{
    return text.startsWith(QLatin1Char(';'));
}

} // namespace

TLanguage::TLanguage()
{
    QFile file(QStringLiteral(":/language.txt"));
    if (file.open(QIODevice::ReadOnly))
        parse(file.readAll());
}

TLanguage::TLanguage(const QByteArray &content)
{
    parse(content);
}

void TLanguage::parse(const QByteArray &content)
{
    QString text = QString::fromUtf8(content);
    Section *section = nullptr;
    qsizetype start = 0;
    // Splits on CR, LF or CRLF; the <= lets the text after the last line break be read, and an
    // empty one is skipped below.
    while (start <= text.size()) {
        qsizetype end = start;
        while (end < text.size() && text[end] != QLatin1Char('\r') && text[end] != QLatin1Char('\n'))
            ++end;
        const QString line = text.mid(start, end - start).trimmed();
        // A CR directly followed by LF counts as one break, so a CRLF file gives no empty lines
        // between entries.
        if (end < text.size() && text[end] == QLatin1Char('\r') && end + 1 < text.size() &&
            text[end + 1] == QLatin1Char('\n'))
            ++end;
        start = end + 1;

        if (line.isEmpty())
            continue;
        // The size check rejects a lone "[", which both starts and ends with a bracket; "[]" gives
        // a section with an empty name.
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']')) && line.size() >= 2) {
            m_sections.append(Section{line.mid(1, line.size() - 2), {}, false});
            // The pointer is taken after the append, so a reallocation of m_sections cannot leave
            // it dangling; later entries go into this section's own list.
            section = &m_sections.last();
            continue;
        }
        if (!section)
            continue; // the byte-order mark and anything before the first section
        if (isComment(line)) {
            if (line.compare(QLatin1String(";Direction=RTL"), Qt::CaseInsensitive) == 0)
                section->rightToLeft = true;
            continue;
        }
        // Splits at the first '=': "a = b = c" gives key "a" and value "b = c"; a line without '='
        // becomes a key whose translation is empty.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            section->entries.append(Entry{line, QString()});
        else
            section->entries.append(Entry{line.left(eq).trimmed(), line.mid(eq + 1).trimmed()});
    }
}

const TLanguage::Section *TLanguage::findSection(const QString &name) const
{
    for (const Section &section : m_sections) {
        if (section.name.compare(name, Qt::CaseInsensitive) == 0)
            return &section;
    }
    return nullptr;
}

QString TLanguage::Translate(const QString &text) const
{
    if (text.isEmpty() || isComment(text))
        return text;
    if (!m_current)
        return text;
    // Linear search; with duplicate keys the first in file order wins.
    for (const Entry &entry : m_current->entries) {
        if (entry.key.compare(text, Qt::CaseInsensitive) == 0)
            return entry.value;
    }
    return text;
}

QStringList TLanguage::TranslationsInEverySection(const QString &text) const
{
    QStringList texts;
    for (const Section &section : m_sections) {
        // Each section adds one element, the text itself when the section lacks the key, so the
        // list lines up with SectionNames.
        QString value = text;
        for (const Entry &entry : section.entries) {
            if (entry.key.compare(text, Qt::CaseInsensitive) == 0) {
                value = entry.value;
                break;
            }
        }
        texts.append(value);
    }
    return texts;
}

QStringList TLanguage::ListLanguages() const
{
    QStringList names = SectionNames();
    std::stable_sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    return names;
}

void TLanguage::SelectLanguage(const QString &name)
{
    // Compares exactly, so before any selection an empty name returns here without throwing and
    // leaves no current section; "german" after "German" is looked up again and stored as
    // "german".
    if (name == m_currentLanguage)
        return;
    const Section *section = findSection(name);
    if (!section)
        throw KesError(FormatText(QStringLiteral("No such language: %s"), {name}));
    m_currentLanguage = name;
    m_current = section;
}

QStringList TLanguage::SectionNames() const
{
    QStringList names;
    names.reserve(m_sections.size());
    for (const Section &section : m_sections)
        names.append(section.name);
    return names;
}

QStringList TLanguage::SectionKeys(const QString &section) const
{
    QStringList keys;
    if (const Section *found = findSection(section)) {
        for (const Entry &entry : found->entries)
            keys.append(entry.key);
    }
    return keys;
}

bool TLanguage::IsRightToLeft(const QString &section) const
{
    const Section *found = findSection(section);
    return found && found->rightToLeft;
}

TLanguage &AppLanguage()
{
    // A function-local static: parsed on the first call, once even with concurrent callers.
    static TLanguage language;
    return language;
}

QString Translate(const QString &text)
{
    return AppLanguage().Translate(text);
}

QString FormatText(const QString &format, std::initializer_list<QString> args)
{
    QString result;
    result.reserve(format.size() + 16);
    auto next = args.begin();
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        // A '%' at the very end, or before any other letter, is copied as it is.
        if (c == QLatin1Char('%') && i + 1 < format.size()) {
            const QChar spec = format[i + 1];
            if (spec == QLatin1Char('%')) {
                result += QLatin1Char('%');
                ++i;
                continue;
            }
            if (spec == QLatin1Char('s') || spec == QLatin1Char('d')) {
                // Arguments are used in order whatever the letter: FormatText("%d%% of %s", {"5"})
                // gives "5% of ".
                if (next != args.end())
                    result += *next++;
                ++i;
                continue;
            }
        }
        result += c;
    }
    return result;
}
