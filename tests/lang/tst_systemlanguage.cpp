// The language section chosen from the user's locale.
#include "lang/LangClass.h"
#include "lang/SystemLanguage.h"

#include <QtTest>

class TestSystemLanguage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void localeToSection_data();
    void localeToSection();
    void everySectionExists();
    void fromEnvironment();
};

// Maps locale names to section names. Serbian, with or without the Latin modifier, and Bosnian map
// to Croatian. Taiwan, Hong Kong and Macao map to Traditional Chinese. C, POSIX and languages
// without a section fall back to English.
void TestSystemLanguage::localeToSection_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("section");
    QTest::newRow("Portugal") << "pt_PT"
                              << "Portuguese (Brazil)";
    QTest::newRow("Brazil") << "pt_BR"
                            << "Portuguese (Brazil)";
    QTest::newRow("Croatian") << "hr_HR"
                              << "Croatian";
    QTest::newRow("Serbian") << "sr_RS"
                             << "Croatian";
    QTest::newRow("Serbian, Latin modifier") << "sr_RS@latin"
                                             << "Croatian";
    QTest::newRow("Bosnian") << "bs_BA"
                             << "Croatian";
    QTest::newRow("Taiwan") << "zh_TW"
                            << "Chinese (Traditional)";
    QTest::newRow("Hong Kong") << "zh_HK"
                               << "Chinese (Traditional)";
    QTest::newRow("Macao") << "zh_MO"
                           << "Chinese (Traditional)";
    QTest::newRow("China") << "zh_CN"
                           << "Chinese (Simplified)";
    QTest::newRow("Singapore") << "zh_SG"
                               << "Chinese (Simplified)";
    QTest::newRow("Persian") << "fa_IR"
                             << "Persian";
    QTest::newRow("Austrian German") << "de_AT"
                                     << "German";
    QTest::newRow("Bokmal") << "nb_NO"
                            << "Norwegian";
    QTest::newRow("Nynorsk") << "nn_NO"
                             << "Norwegian";
    QTest::newRow("Japanese") << "ja_JP"
                              << "Japanese";
    QTest::newRow("Indonesian") << "id_ID"
                                << "Indonesian";
    QTest::newRow("C") << "C"
                       << "English";
    QTest::newRow("POSIX") << "POSIX"
                           << "English";
    QTest::newRow("language without a section") << "et_EE"
                                                << "English";
    QTest::newRow("unknown language") << "xx_YY"
                                      << "English";
}

void TestSystemLanguage::localeToSection()
{
    QFETCH(QString, locale);
    QFETCH(QString, section);
    // The locale is built from its name, so modifiers such as "@latin" go through QLocale's own
    // parsing.
    QCOMPARE(LanguageSectionForLocale(QLocale(locale)), section);
}

void TestSystemLanguage::everySectionExists()
{
    // Whatever a locale gives must name a section of the built-in file exactly.
    const QStringList sections = AppLanguage().SectionNames();
    // Walks every QLocale::Language value, cast from int, so the fallback and every mapping must
    // name an existing section exactly.
    for (int language = QLocale::AnyLanguage; language <= QLocale::LastLanguage; ++language) {
        const QString section = LanguageSectionForLocale(QLocale(QLocale::Language(language)));
        QVERIFY2(sections.contains(section), qPrintable(section));
    }
}

void TestSystemLanguage::fromEnvironment()
{
    // ctest pins LANGUAGE=zh_TW:de and LC_ALL=de_DE.UTF-8: LANGUAGE comes first for messages.
    QCOMPARE(SystemLanguageName(), QStringLiteral("Chinese (Traditional)"));
}

// Runs under a QCoreApplication, with no GUI needed.
QTEST_GUILESS_MAIN(TestSystemLanguage)
#include "tst_systemlanguage.moc"
