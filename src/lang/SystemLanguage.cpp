#include "SystemLanguage.h"

#include <QStringList>

QString LanguageSectionForLocale(const QLocale &locale)
{
    switch (locale.language()) {
    case QLocale::Bulgarian:
        return QStringLiteral("Bulgarian");
    case QLocale::Catalan:
        return QStringLiteral("Catalan");
    case QLocale::Chinese:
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
    default:
        return QStringLiteral("English");
    }
}

QString SystemLanguageName()
{
    const QStringList languages = QLocale::system().uiLanguages();
    return LanguageSectionForLocale(languages.isEmpty() ? QLocale::system() : QLocale(languages.first()));
}
