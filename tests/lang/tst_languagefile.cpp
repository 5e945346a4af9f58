// The built-in language file: every section complete and usable by the formatter.
#include "lang/LangClass.h"

#include <QFile>
#include <QRegularExpression>
#include <QtTest>

namespace {

// Section names in the order they appear in language.txt. layout counts one blank-line separator
// per section after the first, so 37 names expect 36 occurrences. sectionsInFileOrder compares
// against this list exactly, everySectionComplete takes one data row per name, and rightToLeft
// walks it.
const QStringList fileOrder = {"English",
                               "Russian",
                               "Chinese (Simplified)",
                               "Dutch",
                               "French",
                               "Croatian",
                               "Swedish",
                               "Czech",
                               "Italian",
                               "Catalan",
                               "Serbian (Latin)",
                               "Serbian (Cyrillic)",
                               "Portuguese (Brazil)",
                               "German",
                               "Polish",
                               "Portuguese (Portugal)",
                               "Slovak",
                               "Norwegian",
                               "Chinese (Traditional)",
                               "Spanish",
                               "Persian",
                               "Japanese",
                               "Korean",
                               "Thai",
                               "Kurdish",
                               "Turkish",
                               "Greek",
                               "Vietnamese",
                               "Finnish",
                               "Hungarian",
                               "Danish",
                               "Tagalog",
                               "Bulgarian",
                               "Slovenian",
                               "Indonesian",
                               "Lithuanian",
                               "Romanian"};

// Returns every %s and %d in the order they appear, so comparing two results checks both count and
// order. For example, "%s has found %d unrecognised devices!" gives ["%s", "%d"], and a
// translation that swaps or drops one fails.
QStringList placeholders(const QString &text)
{
    // Static, so the pattern is compiled once and reused for every key and value checked.
    static const QRegularExpression re(QStringLiteral("%[sd]"));
    QStringList found;
    for (auto it = re.globalMatch(text); it.hasNext();)
        found.append(it.next().captured());
    return found;
}

// Texts that the built-in keys lacked: the Language menu and messages of this program's own.
QStringList addedMessages()
{
    // Keys the built-in file did not originally carry. everySectionComplete requires each
    // non-English section to give a value different from each of these keys.
    return {
        QStringLiteral("Language"),
        QStringLiteral(
            "%s cannot send ping requests: this system allows your user neither ping sockets "
            "(net.ipv4.ping_group_range) nor raw sockets. Devices that answer ping but are missing "
            "from the neighbour table will not be found. To allow it, run as root: setcap "
            "cap_net_raw+ep %s"),
        QStringLiteral("The e-mail password could not be read from the desktop's password store (%s)."),
        QStringLiteral("No secret store is available, so the e-mail password is kept in the settings file."),
        QStringLiteral("The settings file could not be read (%s). It was kept as %s, and the program starts "
                       "from the default settings."),
        QStringLiteral("The settings file could not be read (%s). The program starts from the default "
                       "settings and will not save them."),
        QStringLiteral("The settings file gives %d as the number of remembered devices but holds far fewer; "
                       "%d were read."),
        QStringLiteral("Cannot read %s: %s"),
        QStringLiteral("Cannot write %s: %s"),
        QStringLiteral("the file could not be read, so it is not replaced"),
        QStringLiteral("no file name"),
        QStringLiteral("XML file has wrong root element name")};
}

} // namespace

class TestLanguageFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void layout();
    void sectionsInFileOrder();
    void everySectionComplete_data();
    void everySectionComplete();
    void listLanguages();
    void samples_data();
    void samples();
    void rightToLeft();
};

// Reads the raw bytes of the embedded resource rather than going through TLanguage, so encoding
// and line ends are checked as stored.
void TestLanguageFile::layout()
{
    QFile file(QStringLiteral(":/language.txt"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray raw = file.readAll();
    // The first three bytes are the UTF-8 byte order mark, and the header line must end in CR LF.
    QVERIFY(raw.startsWith("\xEF\xBB\xBF;Language file\r\n"));
    // Together with the next line, every LF has a CR before it and every CR has an LF after it, so
    // no bare CR or bare LF is allowed.
    QCOMPARE(raw.count('\n'), raw.count("\r\n")); // CR LF line ends only
    QCOMPARE(raw.count('\r'), raw.count("\r\n"));
    // Each section after the first is preceded by the blank line that ends the one before.
    QCOMPARE(raw.count("\r\n\r\n["), qsizetype(fileOrder.size() - 1));
}

void TestLanguageFile::sectionsInFileOrder()
{
    // Checks order and count together, so a section that is added, dropped or moved fails here
    // until fileOrder changes.
    QCOMPARE(AppLanguage().SectionNames(), fileOrder);
}

// One row per section, named after it, so a failure report shows which language broke.
void TestLanguageFile::everySectionComplete_data()
{
    QTest::addColumn<QString>("section");
    for (const QString &name : fileOrder)
        QTest::newRow(qPrintable(name)) << name;
}

void TestLanguageFile::everySectionComplete()
{
    QFETCH(QString, section);
    const TLanguage &lang = AppLanguage();
    const QStringList english = lang.SectionKeys(QStringLiteral("English"));
    // The English key count is fixed. Adding or removing a key means changing this number and
    // every section.
    QCOMPARE(english.size(), 237);
    // Exactly the English keys, in the same order: none missing, extra or duplicated.
    QCOMPARE(lang.SectionKeys(section), english);

    TLanguage probe; // a language object of its own so AppLanguage keeps its selection
    probe.SelectLanguage(section);
    for (const QString &key : english) {
        // For every key, each value must be non-empty, have no surrounding whitespace and keep the
        // key's placeholder sequence. This is what FormatText relies on.
        const QString value = probe.Translate(key);
        QVERIFY2(!value.isEmpty(), qPrintable(key));
        QVERIFY2(value == value.trimmed(), qPrintable(key));
        QCOMPARE(placeholders(value), placeholders(key));
        // A key that contains the program's name must keep that name in its translation.
        if (key.contains(QStringLiteral("Kestrone")))
            QVERIFY2(value.contains(QStringLiteral("Kestrone")), qPrintable(key));
    }
    // English is skipped here because these checks demand a value that differs from its key.
    if (section != QLatin1String("English")) {
        // Spot check that the section is translated at all.
        QVERIFY(probe.Translate(QStringLiteral("Scan network (refresh display)")) !=
                QStringLiteral("Scan network (refresh display)"));
        // The messages this program added to the built-in keys are translated too.
        for (const QString &key : addedMessages())
            QVERIFY2(probe.Translate(key) != key, qPrintable(key));
    }
}

void TestLanguageFile::listLanguages()
{
    // The list must be sorted, not in file order: it starts with Bulgarian rather than English,
    // Catalan comes second, and the Simplified Chinese entry precedes the Traditional one.
    const QStringList sorted = AppLanguage().ListLanguages();
    QCOMPARE(sorted.size(), 37);
    QCOMPARE(sorted.first(), QStringLiteral("Bulgarian"));
    QCOMPARE(sorted.at(1), QStringLiteral("Catalan"));
    QCOMPARE(sorted.last(), QStringLiteral("Vietnamese"));
    QVERIFY(sorted.indexOf(QStringLiteral("Chinese (Simplified)")) <
            sorted.indexOf(QStringLiteral("Chinese (Traditional)")));
}

// A row has at most two format arguments, because samples only formats one or two.
void TestLanguageFile::samples_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("expected");
    QTest::newRow("German settings") << "German"
                                     << "Settings" << QStringList() << "Einstellungen";
    // The language name and the key are both matched regardless of letter case.
    QTest::newRow("german in small letters, key in capitals")
        << "german"
        << "SETTINGS" << QStringList() << "Einstellungen";
    QTest::newRow("French quit") << "French"
                                 << "Quit" << QStringList() << "Quitter";
    QTest::newRow("Russian alert keeps the product name")
        << "Russian"
        << "%s has found %d unrecognised devices!" << QStringList({"Kestrone", "5"})
        << QString::fromUtf8("Kestrone: обнаружены неизвестные устройства (5)!");
    QTest::newRow("Japanese version")
        << "Japanese"
        << "Version %s" << QStringList({"1.0.5"}) << QString::fromUtf8("バージョン 1.0.5");
    // "__licence__" is not a key. samples handles it separately and leaves the expected value
    // unused.
    QTest::newRow("Swedish licence is translated") << "Swedish"
                                                   << "__licence__" << QStringList() << "";
    QTest::newRow("Norwegian licence is translated") << "Norwegian"
                                                     << "__licence__" << QStringList() << "";
    // A key missing from the file translates to itself unchanged.
    QTest::newRow("unknown key") << "German"
                                 << "No such text" << QStringList() << "No such text";
}

void TestLanguageFile::samples()
{
    QFETCH(QString, language);
    QFETCH(QString, key);
    QFETCH(QStringList, args);
    QFETCH(QString, expected);
    TLanguage lang;
    lang.SelectLanguage(language);
    // The licence key is found among the English keys by its text. value(0) gives an empty string
    // when nothing matches, which the next check rejects.
    if (key == QLatin1String("__licence__")) {
        const QString licence =
            lang.SectionKeys(QStringLiteral("English")).filter(QStringLiteral("GNU General Public")).value(0);
        QVERIFY(!licence.isEmpty());
        const QString text = lang.Translate(licence);
        QVERIFY(text != licence);
        QVERIFY(text.contains(QStringLiteral("Kestrone")));
        return;
    }
    QString text = lang.Translate(key);
    // Translation happens first and the arguments are substituted afterwards, so the translated
    // text decides where they go.
    if (args.size() == 1)
        text = FormatText(text, {args[0]});
    else if (args.size() == 2)
        text = FormatText(text, {args[0], args[1]});
    QCOMPARE(text, expected);
}

void TestLanguageFile::rightToLeft()
{
    // Persian is the only section expected to be right-to-left.
    for (const QString &name : fileOrder)
        QCOMPARE(AppLanguage().IsRightToLeft(name), name == QLatin1String("Persian"));
}

// No application object is created, so these tests must not need one.
QTEST_APPLESS_MAIN(TestLanguageFile)
#include "tst_languagefile.moc"
