#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <initializer_list>

// The built-in multi-language text file and the lookup that every user-visible English text
// passes through.
//
// File layout: UTF-8 with a byte-order mark, one "[Language]" section per language, entries
// "English text = translation", comment lines starting with ";".  Section names and keys are
// compared without regard to ASCII letter case; the first matching section and entry win.
// A section may hold the comment ";Direction=RTL" for a right-to-left language.
class TLanguage
{
public:
    // Parses the built-in language file (the resource ":/language.txt").
    TLanguage();
    // Parses the given file content instead; for tests and tools.
    explicit TLanguage(const QByteArray &content);
    TLanguage(const TLanguage &) = delete;
    TLanguage &operator=(const TLanguage &) = delete;

    // The current language's text for the English text, or the text itself when the
    // current section, or the entry, is missing.  Never formats.
    QString Translate(const QString &text) const;

    // Every section's text for the English text (the text itself where a section lacks it), in
    // file order.
    QStringList TranslationsInEverySection(const QString &text) const;

    // Every section name, sorted alphabetically without regard to letter case.
    QStringList ListLanguages() const;
    // Makes the named section current.  The name is kept exactly as passed.  Throws
    // KesError("No such language: %s") when no section has that name.
    void SelectLanguage(const QString &name);
    // The name given to the last successful SelectLanguage; empty before the first.
    QString CurrentLanguage() const { return m_currentLanguage; }

    // Section names in file order.
    QStringList SectionNames() const;
    // Keys of a section in file order (duplicates included); empty for an unknown section.
    QStringList SectionKeys(const QString &section) const;
    // Whether the named section is written right to left.
    bool IsRightToLeft(const QString &section) const;

private:
    struct Entry
    {
        QString key;
        QString value;
    };
    struct Section
    {
        QString name;
        QList<Entry> entries;
        bool rightToLeft = false;
    };

    void parse(const QByteArray &content);
    const Section *findSection(const QString &name) const;

    QList<Section> m_sections;
    QString m_currentLanguage;
    const Section *m_current = nullptr; // points into m_sections, which never changes after parsing
};

// The program's one language object, parsed on first use.
TLanguage &AppLanguage();

// Shorthand for AppLanguage().Translate(text).
QString Translate(const QString &text);

// Fills "%s" and "%d" placeholders of a (translated) text in order; "%%" is a percent sign.
// Placeholders without an argument are left out, arguments without a placeholder are ignored.
QString FormatText(const QString &format, std::initializer_list<QString> args);
