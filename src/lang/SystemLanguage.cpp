/*
 * Maps locales to language sections, and each known section to its own name and locale.
 * LanguageSectionForLocale chooses by the locale's language alone, with the script deciding only
 * for Chinese, and SystemLanguageName feeds it the system's preferred interface language. The
 * ownLanguages table serves LanguageOwnName and LanguageLocale through findOwn, and
 * LanguagesByOwnName orders AppLanguage's sections by those own names.
 */
#include "SystemLanguage.h"

#include "LangClass.h"

#include <QCollator>
#include <QStringList>

#include <algorithm>

QString LanguageSectionForLocale(const QLocale &locale)
{
    // Only the language is looked at, not the country: a Brazilian and a Portuguese locale give
    // the same section.
    switch (locale.language()) {
    case QLocale::Bulgarian:
        return QStringLiteral("Bulgarian");
    case QLocale::Catalan:
        return QStringLiteral("Catalan");
    case QLocale::Chinese:
        // Any script other than Traditional Han, including none, gives the Simplified section.
        return locale.script() == QLocale::TraditionalHanScript ? QStringLiteral("Chinese (Traditional)")
                                                                : QStringLiteral("Chinese (Simplified)");
    case QLocale::Czech:
        return QStringLiteral("Czech");
    case QLocale::Danish:
        return QStringLiteral("Danish");
    case QLocale::German:
        return QStringLiteral("German");
    case QLocale::Greek:
        return QStringLiteral("Greek");
    case QLocale::Spanish:
        return QStringLiteral("Spanish");
    case QLocale::Finnish:
        return QStringLiteral("Finnish");
    case QLocale::French:
        return QStringLiteral("French");
    case QLocale::Hungarian:
        return QStringLiteral("Hungarian");
    case QLocale::Italian:
        return QStringLiteral("Italian");
    case QLocale::Japanese:
        return QStringLiteral("Japanese");
    case QLocale::Korean:
        return QStringLiteral("Korean");
    case QLocale::Dutch:
        return QStringLiteral("Dutch");
    case QLocale::NorwegianBokmal:
    case QLocale::NorwegianNynorsk:
        return QStringLiteral("Norwegian");
    case QLocale::Polish:
        return QStringLiteral("Polish");
    case QLocale::Portuguese:
        return QStringLiteral("Portuguese (Brazil)");
    case QLocale::Romanian:
        return QStringLiteral("Romanian");
    case QLocale::Russian:
        return QStringLiteral("Russian");
    case QLocale::Croatian:
    // These three languages share the one section.
    case QLocale::Serbian:
    case QLocale::Bosnian:
        return QStringLiteral("Croatian");
    case QLocale::Slovak:
        return QStringLiteral("Slovak");
    case QLocale::Swedish:
        return QStringLiteral("Swedish");
    case QLocale::Thai:
        return QStringLiteral("Thai");
    case QLocale::Turkish:
        return QStringLiteral("Turkish");
    case QLocale::Indonesian:
        return QStringLiteral("Indonesian");
    case QLocale::Slovenian:
        return QStringLiteral("Slovenian");
    case QLocale::Lithuanian:
        return QStringLiteral("Lithuanian");
    case QLocale::Persian:
        return QStringLiteral("Persian");
    case QLocale::Vietnamese:
        return QStringLiteral("Vietnamese");
    // Every language not listed here, QLocale::C included, falls back to English.
    default:
        return QStringLiteral("English");
    }
}

QString SystemLanguageName()
{
    // uiLanguages lists the preferred interface languages in order; only the first is used, and
    // the system locale itself only when the list is empty.
    const QStringList languages = QLocale::system().uiLanguages();
    return LanguageSectionForLocale(languages.isEmpty() ? QLocale::system() : QLocale(languages.first()));
}

namespace {

// One row of ownLanguages: the section name as the language file spells it, the language's name in
// its own script, and the locale code LanguageLocale builds from.
struct OwnLanguage
{
    const char *section;
    const char *ownName;
    const char *locale;
};

// Holds more sections than LanguageSectionForLocale returns; the extra ones are reached only by
// the user's own choice.
const OwnLanguage ownLanguages[] = {
    {"English", "English", "en"},
    {"Russian", "Русский", "ru"},
    {"Chinese (Simplified)", "简体中文", "zh_CN"},
    {"Dutch", "Nederlands", "nl"},
    {"French", "Français", "fr"},
    {"Croatian", "Hrvatski", "hr"},
    {"Swedish", "Svenska", "sv"},
    {"Czech", "Čeština", "cs"},
    {"Italian", "Italiano", "it"},
    {"Catalan", "Català", "ca"},
    {"Serbian (Latin)", "Srpski (latinica)", "sr_Latn_RS"},
    {"Serbian (Cyrillic)", "Српски (ћирилица)", "sr_Cyrl_RS"},
    {"Portuguese (Brazil)", "Português (Brasil)", "pt_BR"},
    {"German", "Deutsch", "de"},
    {"Polish", "Polski", "pl"},
    {"Portuguese (Portugal)", "Português (Portugal)", "pt_PT"},
    {"Slovak", "Slovenčina", "sk"},
    {"Norwegian", "Norsk", "nb"},
    {"Chinese (Traditional)", "繁體中文", "zh_TW"},
    {"Spanish", "Español", "es"},
    {"Persian", "فارسی", "fa"},
    {"Japanese", "日本語", "ja"},
    {"Korean", "한국어", "ko"},
    {"Thai", "ไทย", "th"},
    {"Kurdish", "Kurdî", "ku"},
    {"Turkish", "Türkçe", "tr"},
    {"Greek", "Ελληνικά", "el"},
    {"Vietnamese", "Tiếng Việt", "vi"},
    {"Finnish", "Suomi", "fi"},
    {"Hungarian", "Magyar", "hu"},
    {"Danish", "Dansk", "da"},
    {"Tagalog", "Tagalog", "fil"},
    {"Bulgarian", "Български", "bg"},
    {"Slovenian", "Slovenščina", "sl"},
    {"Indonesian", "Bahasa Indonesia", "id"},
    {"Lithuanian", "Lietuvių", "lt"},
    {"Romanian", "Română", "ro"},
};

const OwnLanguage *findOwn(const QString &section)
{
    // Case-insensitive, like the language file's own section names; the first matching row wins.
    for (const OwnLanguage &language : ownLanguages)
        if (section.compare(QLatin1String(language.section), Qt::CaseInsensitive) == 0)
            return &language;
    return nullptr;
}

} // namespace

QString LanguageOwnName(const QString &section)
{
    const OwnLanguage *own = findOwn(section);
    return own ? QString::fromUtf8(own->ownName) : section;
}

QLocale LanguageLocale(const QString &section)
{
    const OwnLanguage *own = findOwn(section);
    // A section without a row gets the locale "en", never a locale of the system.
    return QLocale(QString::fromLatin1(own ? own->locale : "en"));
}

QStringList LanguagesByOwnName()
{
    // Starts from the case-insensitive alphabetical order of section names, so the stable sort
    // below keeps that order among equal own names.
    QStringList sections = AppLanguage().ListLanguages();
    // A collator of the C locale gives the same order whatever the user's locale.
    QCollator collator(QLocale::c());
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(sections.begin(), sections.end(), [&collator](const QString &a, const QString &b) {
        // Each comparison looks both own names up again in the table.
        return collator.compare(LanguageOwnName(a), LanguageOwnName(b)) < 0;
    });
    return sections;
}
