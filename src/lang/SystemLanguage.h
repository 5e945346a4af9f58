#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>

// The language section that suits a locale: Portuguese of any country gives
// "Portuguese (Brazil)"; Croatian, Serbian and Bosnian give "Croatian"; Chinese in Traditional
// script gives "Chinese (Traditional)" and other Chinese "Chinese (Simplified)"; the other
// languages of the file their own section, except the few a user picks by hand (Serbian,
// European Portuguese, Kurdish, Tagalog); anything else "English".
QString LanguageSectionForLocale(const QLocale &locale);

// The section for the user's environment: the first interface language of the system locale
// (LANGUAGE, then LC_ALL, LC_MESSAGES and LANG, as the platform orders them).
QString SystemLanguageName();

// A section's language in its own name and script ("Deutsch", "فارسی", "日本語"); the section
// name itself for a section not known here.
QString LanguageOwnName(const QString &section);
// The locale of a section's language (for catalogues kept by locale); English for a section not
// known here.
QLocale LanguageLocale(const QString &section);
// The program's language sections in the order of their own names.
QStringList LanguagesByOwnName();
