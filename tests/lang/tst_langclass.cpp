/*
 * Checks TLanguage against the small.lng test data: the translation lookup rules row by row, the
 * state before any selection, selecting a section and the error for a missing one, right-to-left
 * detection, FormatText's placeholder filling, and the layout and keys of the built-in English
 * resource. Every test except builtInEnglish parses its own TLanguage from the bytes read once in
 * initTestCase, so one test's selection never carries into another. builtInEnglish works on the
 * shared AppLanguage() instead.
 */
#include "lang/KesError.h"
#include "lang/LangClass.h"

#include <QFile>
#include <QRegularExpression>
#include <QtTest>

class TestLangClass : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void lookupRules_data();
    void lookupRules();
    void beforeSelection();
    void selectLanguage();
    void rightToLeft();
    void formatText();
    void builtInEnglish();

private:
    // Raw bytes of small.lng, read once; each test parses its own TLanguage from them.
    QByteArray m_small;
};

void TestLangClass::initTestCase()
{
    QFile file(QStringLiteral(KESTRONE_TEST_DATA "/small.lng"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    m_small = file.readAll();
}

void TestLangClass::lookupRules_data()
{
    // Each row gives a text passed to Translate with German selected and the result expected. A
    // text with no entry comes back unchanged, as the Quit, comment and stray rows show.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("trimmed entry") << "Idle"
                                   << "Leerlauf";
    QTest::newRow("case-insensitive key, first entry wins") << "IDLE"
                                                            << "Leerlauf";
    QTest::newRow("other case than the caller") << "Host name"
                                                << "Hostname";
    QTest::newRow("empty value") << "Empty"
                                 << "";
    QTest::newRow("placeholder kept") << "Next scan at %s" << QString::fromUtf8("Nächster Scan um %s");
    QTest::newRow("split at first equals sign") << "A"
                                                << "b = c";
    QTest::newRow("no such key") << "Quit"
                                 << "Quit";
    QTest::newRow("comment is no entry") << ";a comment"
                                         << ";a comment";
    QTest::newRow("empty text") << ""
                                << "";
    QTest::newRow("entries before the first section are ignored") << "stray"
                                                                  << "stray";
}

void TestLangClass::lookupRules()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    // A fresh language for each row, so no row depends on another.
    TLanguage language(m_small);
    language.SelectLanguage(QStringLiteral("German"));
    QCOMPARE(language.Translate(text), expected);
}

void TestLangClass::beforeSelection()
{
    TLanguage language(m_small);
    // Before any selection there is no current language, and Translate hands the text back as it
    // is.
    QCOMPARE(language.CurrentLanguage(), QString());
    QCOMPARE(language.Translate(QStringLiteral("Idle")), QStringLiteral("Idle"));
}

void TestLangClass::selectLanguage()
{
    TLanguage language(m_small);
    language.SelectLanguage(QStringLiteral("german"));
    QCOMPARE(language.CurrentLanguage(), QStringLiteral("german")); // kept as passed
    // The first section of that name wins, whatever case the selection used.
    QCOMPARE(language.Translate(QStringLiteral("Idle")), QStringLiteral("Leerlauf"));

    try {
        language.SelectLanguage(QStringLiteral("Klingon"));
        QFAIL("selected a missing section");
    } catch (const KesError &e) {
        QCOMPARE(e.message(), QStringLiteral("No such language: Klingon"));
    }
    QCOMPARE(language.CurrentLanguage(), QStringLiteral("german"));
    // Sections whose names differ only in case are listed separately, in file order.
    QCOMPARE(language.ListLanguages(), QStringList({"English", "German", "german", "Persian"}));
}

void TestLangClass::rightToLeft()
{
    TLanguage language(m_small);
    QVERIFY(language.IsRightToLeft(QStringLiteral("Persian")));
    QVERIFY(!language.IsRightToLeft(QStringLiteral("German")));
    // A name that is not a section gives false; it does not throw.
    QVERIFY(!language.IsRightToLeft(QStringLiteral("Nowhere")));
}

void TestLangClass::formatText()
{
    // %s and %d both take the next argument in turn. %% gives one percent sign, a missing argument
    // gives an empty string, and a lone trailing % stays.
    QCOMPARE(FormatText(QStringLiteral("%s has found %d unrecognised devices!"),
                        {QStringLiteral("Kestrone"), QStringLiteral("5")}),
             QStringLiteral("Kestrone has found 5 unrecognised devices!"));
    QCOMPARE(FormatText(QStringLiteral("100%% of %s"), {QStringLiteral("x")}), QStringLiteral("100% of x"));
    QCOMPARE(FormatText(QStringLiteral("%s and %s"), {QStringLiteral("a")}), QStringLiteral("a and "));
    QCOMPARE(FormatText(QStringLiteral("trailing %"), {}), QStringLiteral("trailing %"));
    // A placeholder inside an argument is not expanded again.
    QCOMPARE(FormatText(QStringLiteral("%s|%s"), {QStringLiteral("%s"), QStringLiteral("b")}),
             QStringLiteral("%s|b"));
}

void TestLangClass::builtInEnglish()
{
    QFile file(QStringLiteral(":/language.txt"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray raw = file.readAll();
    // The built-in file must start with a UTF-8 byte order mark and the comment line. Every
    // newline must be CRLF: the count of \n has to equal the count of \r\n.
    QVERIFY(raw.startsWith("\xEF\xBB\xBF;Language file\r\n"));
    QVERIFY(!raw.contains(QByteArray("\n")) || raw.count('\n') == raw.count("\r\n"));

    TLanguage &language = AppLanguage();
    QCOMPARE(language.SectionNames().value(0), QStringLiteral("English"));
    const QStringList keys = language.SectionKeys(QStringLiteral("English"));
    // Adding or removing an English entry changes both counts; the set check proves that no key
    // appears twice.
    QCOMPARE(keys.size(), 237);
    QCOMPARE(QSet<QString>(keys.begin(), keys.end()).size(), 237);
    QCOMPARE(keys.first(), QStringLiteral("File"));
    QCOMPARE(
        keys.last(),
        QStringLiteral("Older events and presence are deleted once a day; the device list stays as it is."));
    QVERIFY(keys.contains(
        QStringLiteral("%d of %d devices were not imported: their comment is longer than %d characters.")));
    // Section comments such as ;About dialog must sit directly before their entries in the raw
    // file.
    QVERIFY(raw.contains("\r\n;About dialog\r\nAbout = About\r\n"));
    QVERIFY(raw.contains("\r\n;Email function\r\nE-mail = E-mail\r\n"));

    language.SelectLanguage(QStringLiteral("English"));
    // In English every key translates to itself.
    for (const QString &key : keys)
        QCOMPARE(language.Translate(key), key);
    // The licence notice is one key.
    const QStringList licence = keys.filter(QStringLiteral("GNU General Public License"));
    // The licence text has to be exactly one key, placed right after About.
    QCOMPARE(licence.size(), 1);
    QCOMPARE(keys.indexOf(licence.first()), keys.indexOf(QStringLiteral("About")) + 1);
}

// Runs the tests without creating an application object.
QTEST_APPLESS_MAIN(TestLangClass)
#include "tst_langclass.moc"
