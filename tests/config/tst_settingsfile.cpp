/*
 * Tests how TSettingsFile loads and saves a TSettings and a device cache through an XML settings
 * file, and how it routes secrets to a password store. init gives every test function and data row
 * a fresh temporary directory, points the settings path there, builds a small two-language table,
 * resets the shared fake store and freezes the clock at loadMoment; cleanup clears the path
 * override, the clock and XDG_CONFIG_HOME. A typical test seeds the file (raw bytes through
 * writeRaw, a TXMLConfig, or saveFirstRun), loads it with a new object from makeFile, perhaps
 * changes something and saves, then inspects the bytes, the DOM or the store. Every object from
 * makeFile shares m_passwords unless another store is passed, so counts and secrets carry over
 * within one test. Some tests lower process limits, change file permissions, or need root for a
 * private tmpfs or a child running as an unprivileged user.
 */
#include "AsNobody.h"
#include "PrivateTmpfs.h"
#include "config/KeychainPasswordStore.h"
#include "config/SettingKeys.h"
#include "config/SettingsFile.h"
#include "lang/KesError.h"

#include <QDomDocument>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The secret store as the tests want it: answering or not, counting the calls.
class TFakePasswordStore : public TPasswordStore
{
public:
    // When false, every call answers Unavailable without reading or changing secrets, which is how
    // a locked or absent store is imitated.
    bool available = true;
    // Keyed by whatever name the settings file chooses: the plain secret name for the default
    // path, or the name, a colon and the file path for any other file.
    QHash<QString, QString> secrets;
    // Counts every Read, Write and Remove, refused ones included, so a test can prove that a save
    // never asked the store at all.
    int calls = 0;

    // The output is cleared before anything else, so a refused or missing read always hands back
    // an empty password rather than the caller's old text.
    Status Read(const QString &key, QString *password) override
    {
        ++calls;
        password->clear();
        if (!available)
            return Status::Unavailable;
        if (!secrets.contains(key))
            return Status::NotFound;
        *password = secrets.value(key);
        return Status::Ok;
    }
    // Write overwrites any earlier value under the same key.
    Status Write(const QString &key, const QString &password) override
    {
        ++calls;
        if (!available)
            return Status::Unavailable;
        secrets.insert(key, password);
        return Status::Ok;
    }
    // Ok only when an entry was really dropped; removing an absent key answers NotFound.
    Status Remove(const QString &key) override
    {
        ++calls;
        if (!available)
            return Status::Unavailable;
        return secrets.remove(key) ? Status::Ok : Status::NotFound;
    }
    // One fixed text, whichever call was refused.
    QString LastError() const override { return QStringLiteral("fake store switched off"); }
};

// The moment the clock is frozen at in init; tests expect it wherever an unreadable stored time
// falls back to the current moment.
const QDateTime loadMoment(QDate(2026, 3, 10), QTime(12, 0, 0));

// Builds a TDateTime from local calendar parts through DateTimeFromQt; hour, minute and second
// default to zero, so at(y, m, d) is midnight.
TDateTime at(int y, int m, int d, int h = 0, int min = 0, int s = 0)
{
    return DateTimeFromQt(QDateTime(QDate(y, m, d), QTime(h, min, s)));
}

// Parses the hex text with ParseHWAddr; the literals in these tests are twelve hex digits without
// delimiters.
THWAddr mac(const char *text)
{
    return ParseHWAddr(QString::fromLatin1(text));
}

// Watch is left at its default; tests that need it set it on the list entry afterwards.
TDeviceItem device(const char *address, bool known, const QString &comment, TDateTime lastSeen)
{
    TDeviceItem item;
    item.HWAddr = mac(address);
    item.Known = known;
    item.Comment = comment;
    item.LastSeen = lastSeen;
    return item;
}

// The settings of a window that has been used: nothing at its default.
TSettings usedSettings()
{
    // Compared against TSettings() in other tests, so any field that a load forgets to reset shows
    // up as a difference.
    TSettings s;
    s.RescanFreq = 5;
    s.NextRescan = at(2026, 3, 11, 8, 30, 0);
    s.IfName = "enp3s0";
    s.MaxThreads = 32;
    s.MinToTray = true;
    s.SortColumn = 3;
    s.SortDesc = true;
    s.SoundAlert = "/usr/share/sounds/alert.wav";
    s.DevManSortColumn = 2;
    s.DevManSortDesc = true;
    s.Language = "German";
    s.AutoUpdateEnabled = false;
    s.AutoUpdateChecked = at(2026, 3, 1, 9, 15, 42);
    // One span and one single address, so ToText has to give back both forms after a save and
    // load.
    s.CustomRanges.FromText("10.0.0.1-10.0.0.50,192.168.1.7");
    s.GetPageTitle = true;
    s.FastSweep = false;
    s.ArpRate = 750;
    s.EnableMail = true;
    s.MailServer = "mail.example.test:587";
    s.Recipients = "a@example.test,b@example.test";
    s.MailUserName = "watch";
    // The ampersand and angle brackets must be escaped in XML; passwordKeptInTheStore searches the
    // raw bytes for the escaped form to prove the password never reached the file.
    s.MailPassword = "p&ss<w>rd";
    s.MailConnection = 1;
    s.MACDelimiter = QLatin1Char(':');
    // Six widths; storedTexts reads index 3 as a std::optional<int>.
    s.ColWidth = {120, 130, 60, 200, 250, 180};
    s.WindowLeft = 40;
    s.WindowTop = 30;
    s.WindowWidth = 900;
    s.WindowHeight = 700;
    s.WindowMaximized = true;
    s.GoneAfter = 4;
    s.KeepDays = 30;
    s.UnknownAlert = TSettings::UnknownAlertNewOrBack;
    s.PrivateUnknown = TSettings::PrivateUnknownIgnore;
    return s;
}

// Compares every field; check QTest::currentTestFailed() after calling.
void compareSettings(const TSettings &a, const TSettings &b)
{
    // QCOMPARE returns from this helper only, which is why callers test currentTestFailed
    // themselves before going on.
    QCOMPARE(a.RescanFreq, b.RescanFreq);
    QCOMPARE(a.NextRescan, b.NextRescan);
    QCOMPARE(a.IfName, b.IfName);
    QCOMPARE(a.MaxThreads, b.MaxThreads);
    QCOMPARE(a.MinToTray, b.MinToTray);
    QCOMPARE(a.SortColumn, b.SortColumn);
    QCOMPARE(a.SortDesc, b.SortDesc);
    QCOMPARE(a.SoundAlert, b.SoundAlert);
    QCOMPARE(a.DevManSortColumn, b.DevManSortColumn);
    QCOMPARE(a.DevManSortDesc, b.DevManSortDesc);
    QCOMPARE(a.Language, b.Language);
    QCOMPARE(a.AutoUpdateEnabled, b.AutoUpdateEnabled);
    QCOMPARE(a.AutoUpdateChecked, b.AutoUpdateChecked);
    // Ranges are compared through their text form rather than field by field.
    QCOMPARE(a.CustomRanges.ToText(), b.CustomRanges.ToText());
    QCOMPARE(a.GetPageTitle, b.GetPageTitle);
    QCOMPARE(a.FastSweep, b.FastSweep);
    QCOMPARE(a.ArpRate, b.ArpRate);
    QCOMPARE(a.GoneAfter, b.GoneAfter);
    QCOMPARE(a.KeepDays, b.KeepDays);
    QCOMPARE(a.UnknownAlert, b.UnknownAlert);
    QCOMPARE(a.PrivateUnknown, b.PrivateUnknown);
    QCOMPARE(a.EnableMail, b.EnableMail);
    QCOMPARE(a.MailServer, b.MailServer);
    QCOMPARE(a.Recipients, b.Recipients);
    QCOMPARE(a.MailUserName, b.MailUserName);
    QCOMPARE(a.MailPassword, b.MailPassword);
    QCOMPARE(a.MailConnection, b.MailConnection);
    QCOMPARE(a.MACDelimiter, b.MACDelimiter);
    // Compared with == in one step, so a failure here names the field but not the column that
    // differs.
    QVERIFY(a.ColWidth == b.ColWidth);
    QCOMPARE(a.WindowLeft, b.WindowLeft);
    QCOMPARE(a.WindowTop, b.WindowTop);
    QCOMPARE(a.WindowWidth, b.WindowWidth);
    QCOMPARE(a.WindowHeight, b.WindowHeight);
    QCOMPARE(a.WindowMaximized, b.WindowMaximized);
}

void compareCaches(const TDeviceList &a, const TDeviceList &b)
{
    // Counts are checked first so that indexing b inside the loop stays within its range.
    QCOMPARE(a.Count(), b.Count());
    for (qsizetype i = 0; i < a.Count(); ++i) {
        // Addresses are compared as formatted text so a failure prints something readable.
        QCOMPARE(FormatHWAddr(a[i].HWAddr), FormatHWAddr(b[i].HWAddr));
        QCOMPARE(a[i].Known, b[i].Known);
        QCOMPARE(a[i].Watch, b[i].Watch);
        QCOMPARE(a[i].Comment, b[i].Comment);
        QCOMPARE(a[i].LastSeen, b[i].LastSeen);
    }
}

} // namespace

class TestSettingsFile : public QObject
{
    Q_OBJECT

private:
    // Falls back to the shared fake store when none is given. The default en_US locale is what
    // lets the month-first forms with AM/PM in several tests parse.
    std::unique_ptr<TSettingsFile> makeFile(TPasswordStore *passwords = nullptr,
                                            const QLocale &locale = QLocale("en_US"))
    {
        // The store pointer must outlive the returned object; m_passwords lives as long as the
        // test object.
        auto file = std::make_unique<TSettingsFile>(passwords ? passwords : &m_passwords);
        file->Store().SetLocale(locale);
        return file;
    }
    // Truncates the settings file and writes the bytes as given; a failed open ends only this
    // helper.
    void writeRaw(const QByteArray &content)
    {
        QFile file(m_fileName);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // A file that cannot be opened reads as an empty array, so a missing file and a zero-byte one
    // compare the same here.
    QByteArray readRaw(const QString &name = QString())
    {
        QFile file(name.isEmpty() ? m_fileName : name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Parse errors are ignored: a broken or missing file gives a null root element. Each call
    // replaces m_document, so elements from an earlier call belong to the previous parse.
    QDomElement rootOfFile(const QString &name = QString())
    {
        m_document = QDomDocument();
        m_document.setContent(readRaw(name));
        return m_document.documentElement();
    }
    // Writes settings and cache with a first file object, the way a previous run left them.
    void saveFirstRun(const TSettings &settings, const TDeviceList &cache)
    {
        // A load comes first, on the same object, before its save, the way the application uses
        // it; the scratch values it fills are thrown away.
        auto file = makeFile();
        TSettings scratch;
        TDeviceList scratchCache;
        file->LoadSettings(scratch, scratchCache, *m_language);
        // The saved Language attribute comes from the language object, so it is selected to match
        // settings.Language, with English when that is empty.
        m_language->SelectLanguage(settings.Language.isEmpty() ? "English" : settings.Language);
        // Copies, because SaveSettings takes its arguments by non-const reference.
        TSettings saved = settings;
        TDeviceList savedCache = cache;
        file->SaveSettings(saved, savedCache, *m_language);
    }

    // Recreated in every init, so each test function and each data row starts in an empty
    // directory.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Built fresh in init; tests select languages on it and loads check against it.
    std::unique_ptr<TLanguage> m_language;
    TFakePasswordStore m_passwords;
    QString m_fileName;
    // Holds the document parsed by rootOfFile so the returned elements have a document behind
    // them.
    QDomDocument m_document;

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        // Every TSettingsFile made afterwards reads and writes this path until cleanup clears the
        // override.
        m_fileName = m_dir->filePath("Kestrone.cfg");
        SetSettingsFilePath(m_fileName);
        // Two sections only, German with a single translation; any other language name a file
        // holds is unknown to this table.
        m_language = std::make_unique<TLanguage>(QByteArray("[English]\r\n[German]\r\nScan = Scannen\r\n"));
        // The store is switched on and emptied, and its counter reset, because m_passwords lives
        // across test functions.
        m_passwords.available = true;
        m_passwords.secrets.clear();
        m_passwords.calls = 0;
        // Freezing the clock makes every fallback to the current moment equal loadMoment exactly.
        Clock::setNow(loadMoment);
    }
    void cleanup()
    {
        // Clearing the override returns SettingsFilePath to the default, which
        // freshStartTakesEveryDefault derives from XDG_CONFIG_HOME, so that variable is removed
        // too.
        SetSettingsFilePath(QString());
        Clock::reset();
        qunsetenv("XDG_CONFIG_HOME");
    }

    void freshStartTakesEveryDefault();
    void zeroByteFileIsDeleted();
    void everyValueSurvivesARestart();
    void storedTexts_data();
    void storedTexts();
    void cacheCountAboveTheItems();
    void storedMacForms_data();
    void storedMacForms();
    void shrunkCacheLeavesOldItemsBehind();
    void unchangedSaveLeavesFileUntouched();
    void interruptedSaveLeavesPreviousFileWhole();
    void fullFileSystemLeavesThePreviousFileWhole_data();
    void fullFileSystemLeavesThePreviousFileWhole();
    void brokenFileIsKeptAside_data();
    void brokenFileIsKeptAside();
    void unknownKeysSurviveASave();
    void badLanguageOrRangeDoesNotStopLoading_data();
    void badLanguageOrRangeDoesNotStopLoading();
    void absurdCacheCountIsBounded_data();
    void absurdCacheCountIsBounded();
    void dateTimesFromAnotherLocale();
    void deepNestingLoadsInBoundedMemory();
    void unreadableFileIsLeftAlone();
    void widerRightsWrittenBackOwnerOnly();
    void regionalTimesOfOlderFiles();
    void passwordKeptInTheStore();
    void passwordFoundInTheFileMovesToTheStore();
    void secretsKeptInTheStore_data();
    void secretsKeptInTheStore();
    void withoutAStoreThePasswordStaysInTheFile();
    void clearedPasswordLeavesTheStore();
    void unreachableStoreIsNeitherEmptiedNorAskedAgain();
    void settingsFilePathOverride();
    void malformedOnDiskIsSetAsideAtSave();
    void longCommentsStayInTheSettingsFile();
    void fastSweepUnlessTheFileSaysOtherwise_data();
    void fastSweepUnlessTheFileSaysOtherwise();
};

void TestSettingsFile::freshStartTakesEveryDefault()
{
    // With the override cleared and XDG_CONFIG_HOME inside the temporary directory, the default
    // path resolves to a folder and file name beneath it.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir->filePath("xdg")));
    SetSettingsFilePath(QString());
    const QString expected = m_dir->filePath("xdg/Kestrone/Kestrone.cfg");
    QCOMPARE(SettingsFilePath(), expected);

    auto file = makeFile();
    TSettings settings = usedSettings(); // whatever the object held is replaced
    TDeviceList cache;
    // Entries already in the list are dropped by a load that finds no file.
    cache.Add(device("001122334455", true, "old", 1));
    const TLoadResult result = file->LoadSettings(settings, cache, *m_language);
    compareSettings(settings, TSettings());
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(cache.Count(), 0);
    QVERIFY(result.Warnings.isEmpty());
    // With no file to name a language, the load asks for the first-run choice.
    QVERIFY(result.LanguageChoiceNeeded);
    QVERIFY(result.BrokenFileError.isEmpty());
    // The load creates the folder but not the file; the file itself appears only at a save.
    QVERIFY(QFileInfo(m_dir->filePath("xdg/Kestrone")).isDir());
    QVERIFY(!QFile::exists(expected)); // written at the first save

    // The window fills in what it has, the first-run choice picks a language, then it saves.
    m_language->SelectLanguage("English");
    settings.ColWidth = {100, 110, 60, 150, 150, 120};
    settings.WindowLeft = 560;
    settings.WindowTop = 240;
    settings.WindowWidth = 800;
    settings.WindowHeight = 600;
    settings.MailPassword = "secret";
    file->SaveSettings(settings, cache, *m_language);

    // stat is used to read the raw mode bits, masked with 07777 so type bits are excluded.
    struct stat info
    {
    };
    QCOMPARE(::stat(QFile::encodeName(expected).constData(), &info), 0);
    // Read and write for the owner only: 0600.
    QCOMPARE(int(info.st_mode & 07777), 0600);
    const QDomElement root = rootOfFile(expected);
    QStringList order;
    for (QDomElement e = root.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        order << e.tagName();
    // A first save writes the sections in this fixed order, the cache last.
    QCOMPARE(order, QStringList({"General", "DevMan", "View", "Window", "AutoUpdate", "Advanced", "History",
                                 "Push", "Cache"}));
    // The language comes from the language object selected just before the save.
    QCOMPARE(root.firstChildElement("General").attribute("Language"), QString("English"));
    // The default rescan frequency is written out even though nothing changed it.
    QCOMPARE(root.firstChildElement("General").attribute("RescanFreq"), QString("30"));
    QCOMPARE(root.firstChildElement("View").attribute("MACDelim"), QString("-"));
    QCOMPARE(root.firstChildElement("AutoUpdate").attribute("Enabled"), QString("True"));
    QCOMPARE(root.firstChildElement("AutoUpdate").attribute("Checked"), QString("1899-12-30T00:00:00+01:00"));
    // An empty cache is still written, with a count of zero.
    QCOMPARE(root.firstChildElement("Cache").attribute("Count"), QString("0"));
    // The default file's password goes into the store under a fixed key; the file keeps an
    // empty attribute.
    QVERIFY(root.firstChildElement("Advanced").hasAttribute("MailPassword"));
    QCOMPARE(root.firstChildElement("Advanced").attribute("MailPassword"), QString());
    // With the path override cleared this is the default file, so the key is the plain secret
    // name, without a colon and path.
    QCOMPARE(m_passwords.secrets.value("MailPassword"), QString("secret"));
}

void TestSettingsFile::zeroByteFileIsDeleted()
{
    // A zero-byte file counts as no file at all: it is deleted, nothing is kept aside, nothing is
    // warned and the first-run language choice is asked for.
    writeRaw(QByteArray());
    auto file = makeFile();
    TSettings settings;
    TDeviceList cache;
    const TLoadResult result = file->LoadSettings(settings, cache, *m_language);
    QVERIFY(!QFile::exists(m_fileName));
    QVERIFY(result.BrokenFileError.isEmpty());
    QVERIFY(result.Warnings.isEmpty());
    QVERIFY(result.LanguageChoiceNeeded);
    QVERIFY(!QFile::exists(m_fileName + ".bad"));
}

void TestSettingsFile::everyValueSurvivesARestart()
{
    const TSettings saved = usedSettings();
    TDeviceList cache;
    // Three entries with different known flags, comments and times, including a comment with a
    // line break, to test that each survives the XML round trip.
    cache.Add(device("001A2B3C4D5E", true, "This computer", at(2026, 3, 9, 23, 59, 59)));
    cache.Add(device("A0B1C2D3E4F5", false, "line one\nline two", at(2026, 1, 2, 3, 4, 5)));
    cache.Add(device("001A2B3C4D5E", false, "", at(2025, 12, 31))); // a twin MAC is kept as it is
    // Only the middle entry is watched, so a watch flag written to the wrong item would show.
    cache[1].Watch = true;
    saveFirstRun(saved, cache);

    auto file = makeFile();
    TSettings loaded;
    TDeviceList loadedCache;
    const TLoadResult result = file->LoadSettings(loaded, loadedCache, *m_language);
    QVERIFY(result.Warnings.isEmpty());
    // German was stored, so the load selects it and no first-run choice is asked for.
    QVERIFY(!result.LanguageChoiceNeeded);
    QCOMPARE(m_language->CurrentLanguage(), QString("German"));
    compareSettings(loaded, saved);
    compareCaches(loadedCache, cache);
}

void TestSettingsFile::storedTexts_data()
{
    // An attribute as a hand or another version left it, and what the loaded field holds.
    QTest::addColumn<QString>("element");
    QTest::addColumn<QString>("attribute");
    // A null string leaves the attribute out of the file entirely, while an empty string writes it
    // with no text; the MACDelim and ColWidth3 rows show the two can load differently.
    QTest::addColumn<QString>("raw"); // null: attribute absent
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("expected");

    // MACDelim: absent gives '-', empty or 'x' gives a null QChar, ':' is kept, and from "-:" only
    // the first character is used.
    QTest::newRow("MACDelim absent") << "View"
                                     << "MACDelim" << QString() << "MACDelimiter" << QVariant(QChar('-'));
    QTest::newRow("MACDelim empty") << "View"
                                    << "MACDelim"
                                    << ""
                                    << "MACDelimiter" << QVariant(QChar());
    QTest::newRow("MACDelim x") << "View"
                                << "MACDelim"
                                << "x"
                                << "MACDelimiter" << QVariant(QChar());
    QTest::newRow("MACDelim colon") << "View"
                                    << "MACDelim"
                                    << ":"
                                    << "MACDelimiter" << QVariant(QChar(':'));
    QTest::newRow("MACDelim first char") << "View"
                                         << "MACDelim"
                                         << "-:"
                                         << "MACDelimiter" << QVariant(QChar('-'));
    // Text that does not parse as a number falls back to 16, while 100 is taken as it stands
    // without clamping.
    QTest::newRow("MaxThreads abc") << "General"
                                    << "MaxThreads"
                                    << "abc"
                                    << "MaxThreads" << QVariant(16);
    QTest::newRow("MaxThreads not clamped") << "General"
                                            << "MaxThreads"
                                            << "100"
                                            << "MaxThreads" << QVariant(100);
    // Booleans: True or False in any letter case is read; other text such as "yes" or "off" leaves
    // the field's default, false for MinToTray and true for AutoUpdateEnabled.
    QTest::newRow("MinToTray TRUE") << "General"
                                    << "MinToTray"
                                    << "TRUE"
                                    << "MinToTray" << QVariant(true);
    QTest::newRow("MinToTray yes") << "General"
                                   << "MinToTray"
                                   << "yes"
                                   << "MinToTray" << QVariant(false);
    QTest::newRow("AutoUpdate FALSE") << "AutoUpdate"
                                      << "Enabled"
                                      << "FALSE"
                                      << "AutoUpdateEnabled" << QVariant(false);
    QTest::newRow("AutoUpdate nonsense") << "AutoUpdate"
                                         << "Enabled"
                                         << "off"
                                         << "AutoUpdateEnabled" << QVariant(true);
    // An unreadable NextRescan loads as a zero TDateTime, unlike a cache LastSeen, which falls
    // back to the loading moment.
    QTest::newRow("NextRescan unreadable") << "General"
                                           << "NextRescan"
                                           << "soon"
                                           << "NextRescan" << QVariant(0.0);
    // The month-first regional form with AM/PM is read under the en_US locale that makeFile sets.
    QTest::newRow("NextRescan") << "General"
                                << "NextRescan"
                                << "3/11/2026 8:30:00 AM"
                                << "NextRescan" << QVariant(at(2026, 3, 11, 8, 30));
    // An absent or non-numeric column width leaves the optional empty, shown here as an invalid
    // QVariant.
    QTest::newRow("ColWidth3 absent") << "View"
                                      << "ColWidth3" << QString() << "ColWidth3" << QVariant();
    QTest::newRow("ColWidth3 abc") << "View"
                                   << "ColWidth3"
                                   << "abc"
                                   << "ColWidth3" << QVariant();
    QTest::newRow("ColWidth3") << "View"
                               << "ColWidth3"
                               << "77"
                               << "ColWidth3" << QVariant(77);
    // Negative window positions are accepted as they stand.
    QTest::newRow("Left negative") << "Window"
                                   << "Left"
                                   << "-1500"
                                   << "WindowLeft" << QVariant(-1500);
    QTest::newRow("DevMan sort") << "DevMan"
                                 << "SortColumn"
                                 << "4"
                                 << "DevManSortColumn" << QVariant(4);
    // The connection number is taken without any check of its range.
    QTest::newRow("MailConnection 7") << "Advanced"
                                      << "MailConnection"
                                      << "7"
                                      << "MailConnection" << QVariant(7);
}

void TestSettingsFile::storedTexts()
{
    QFETCH(QString, element);
    QFETCH(QString, attribute);
    QFETCH(QString, raw);
    QFETCH(QString, field);
    QFETCH(QVariant, expected);

    // The seed is written straight through TXMLConfig, and every row's file carries the same
    // RescanFreq, so only the attribute under test differs between rows.
    TXMLConfig seed;
    seed.Create(m_fileName);
    seed.SetLocale(QLocale("en_US"));
    seed.SetText("General/RescanFreq", "30");
    // A null raw string writes nothing, which leaves the attribute absent.
    if (!raw.isNull())
        seed.SetText(element + "/" + attribute, raw);
    seed.Flush();

    auto file = makeFile();
    TSettings s;
    TDeviceList cache;
    file->LoadSettings(s, cache, *m_language);
    // Maps an empty optional to an invalid QVariant, matching rows that expect QVariant().
    const auto optional = [](const std::optional<int> &v) {
        return v ? QVariant(*v) : QVariant();
    };
    // Maps each field name a row can name to its loaded value, so one test body checks any field;
    // the contains check catches a row whose field name is misspelled.
    const QHash<QString, QVariant> fields = {
        {"MACDelimiter", QVariant(s.MACDelimiter)},
        {"MaxThreads", s.MaxThreads},
        {"MinToTray", s.MinToTray},
        {"AutoUpdateEnabled", s.AutoUpdateEnabled},
        {"NextRescan", s.NextRescan},
        {"ColWidth3", optional(s.ColWidth[3])},
        {"WindowLeft", optional(s.WindowLeft)},
        {"DevManSortColumn", s.DevManSortColumn},
        {"MailConnection", s.MailConnection},
    };
    QVERIFY(fields.contains(field));
    QCOMPARE(fields.value(field), expected);
}

void TestSettingsFile::cacheCountAboveTheItems()
{
    // The count says three but only two items exist, and Item1's LastSeen cannot be parsed.
    writeRaw(
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<CONFIG><Cache Count=\"3\">"
        "<Item0 Known=\"True\" HWAddr=\"001A2B3C4D5E\" Comment=\"router\" LastSeen=\"3/9/2026 10:00:00 PM\"/>"
        "<Item1 Known=\"False\" HWAddr=\"A0B1C2D3E4F5\" Comment=\"\" LastSeen=\"garbage\"/>"
        "</Cache></CONFIG>");
    auto file = makeFile();
    TSettings s;
    TDeviceList cache;
    const TLoadResult result = file->LoadSettings(s, cache, *m_language);
    // Neither the missing item nor the unreadable time produces a warning.
    QVERIFY(result.Warnings.isEmpty());
    // The declared count decides how many entries load, within the bound tested in
    // absurdCacheCountIsBounded, so the third entry is made from nothing.
    QCOMPARE(cache.Count(), 3);
    QCOMPARE(cache[0].Comment, QString("router"));
    QVERIFY(!cache[0].Watch); // a file without the watch mark: unwatched
    // The en_US time "10:00:00 PM" loads as hour 22.
    QCOMPARE(cache[0].LastSeen, at(2026, 3, 9, 22));
    QCOMPARE(cache[1].LastSeen, Now()); // unreadable: the moment of loading
    // An item missing from the file loads with a null address, unknown, no comment and the loading
    // moment as last seen.
    QVERIFY(IsNullHWAddr(cache[2].HWAddr));
    QVERIFY(!cache[2].Known);
    QVERIFY(cache[2].Comment.isEmpty());
    QCOMPARE(cache[2].LastSeen, DateTimeFromQt(loadMoment));
}

// Each row: the address text as stored, how it reads back with '-' delimiters, and what the next
// save writes.
void TestSettingsFile::storedMacForms_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("read");        // FormatHWAddr with "-"
    QTest::addColumn<QString>("writtenBack"); // after a save
    // Only exactly twelve hex digits parse: eleven, thirteen, dashed or empty text gives an
    // all-zero address, while a single bad pair such as "ZZ" becomes 00 and the other pairs
    // survive.
    QTest::newRow("11 characters") << "001A2B3C4D5"
                                   << "00-00-00-00-00-00"
                                   << "000000000000";
    QTest::newRow("13 characters") << "001A2B3C4D5E6"
                                   << "00-00-00-00-00-00"
                                   << "000000000000";
    // Lower-case digits are accepted and written back in upper case.
    QTest::newRow("lower case") << "a0b1c2d3e4f5"
                                << "A0-B1-C2-D3-E4-F5"
                                << "A0B1C2D3E4F5";
    QTest::newRow("bad pair") << "00ZZ2B3C4D5E"
                              << "00-00-2B-3C-4D-5E"
                              << "00002B3C4D5E";
    QTest::newRow("with dashes") << "00-1A-2B-3C-4D-5E"
                                 << "00-00-00-00-00-00"
                                 << "000000000000";
    QTest::newRow("empty") << ""
                           << "00-00-00-00-00-00"
                           << "000000000000";
}

void TestSettingsFile::storedMacForms()
{
    QFETCH(QString, stored);
    QFETCH(QString, read);
    QFETCH(QString, writtenBack);
    // One item carrying only an HWAddr, with the stored text spliced in unescaped.
    writeRaw("<CONFIG><Cache Count=\"1\"><Item0 HWAddr=\"" + stored.toUtf8() + "\"/></Cache></CONFIG>");
    auto file = makeFile();
    TSettings s;
    TDeviceList cache;
    file->LoadSettings(s, cache, *m_language);
    QCOMPARE(cache.Count(), 1);
    QCOMPARE(FormatHWAddr(cache[0].HWAddr, '-'), read);
    // The save writes the address as twelve upper-case digits without delimiters, whatever form
    // was read.
    file->SaveSettings(s, cache, *m_language);
    QCOMPARE(rootOfFile().firstChildElement("Cache").firstChildElement("Item0").attribute("HWAddr"),
             writtenBack);
}

void TestSettingsFile::shrunkCacheLeavesOldItemsBehind()
{
    TDeviceList cache;
    // Five devices, addresses ending in the digits 0 to 4, comments "device 0" to "device 4", and
    // LastSeen values 1 to 5.
    for (int i = 0; i < 5; ++i)
        cache.Add(
            device(qPrintable(QString("00000000000%1").arg(i)), false, QString("device %1").arg(i), i + 1));
    saveFirstRun(TSettings(), cache);

    auto file = makeFile();
    TSettings s;
    TDeviceList loaded;
    file->LoadSettings(s, loaded, *m_language);
    QCOMPARE(loaded.Count(), 5);
    // Removing devices 1 and 3 leaves devices 0, 2 and 4, in that order.
    loaded.Remove(mac("000000000001"));
    loaded.Remove(mac("000000000003"));
    file->SaveSettings(s, loaded, *m_language);

    const QDomElement cacheElement = rootOfFile().firstChildElement("Cache");
    // The count drops to 3 and Item0 to Item2 are rewritten with devices 0, 2 and 4, so Item2
    // holds "device 4"; Item3 and Item4 from the earlier save are left in the file as they were.
    QCOMPARE(cacheElement.attribute("Count"), QString("3"));
    QCOMPARE(cacheElement.firstChildElement("Item2").attribute("Comment"), QString("device 4"));
    QCOMPARE(cacheElement.firstChildElement("Item3").attribute("Comment"), QString("device 3"));
    QCOMPARE(cacheElement.firstChildElement("Item4").attribute("Comment"), QString("device 4"));

    auto again = makeFile();
    TDeviceList reloaded;
    again->LoadSettings(s, reloaded, *m_language);
    // The reload reads only as many items as the count says, so the stale Item3 and Item4 do not
    // come back.
    compareCaches(reloaded, loaded);
}

void TestSettingsFile::unchangedSaveLeavesFileUntouched()
{
    TDeviceList cache;
    cache.Add(device("001A2B3C4D5E", true, "x", at(2026, 3, 9, 1, 2, 3)));
    saveFirstRun(usedSettings(), cache);
    const QByteArray before = readRaw();
    // The modification time is pushed far back so that any rewrite, even with the same bytes,
    // would be visible.
    const QDateTime old(QDate(2001, 2, 3), QTime(4, 5, 6));
    {
        QFile f(m_fileName);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(old, QFileDevice::FileModificationTime));
    }

    auto file = makeFile();
    TSettings s;
    TDeviceList loaded;
    file->LoadSettings(s, loaded, *m_language);
    // Two saves of unchanged data: neither may write, and Store().Modified stays false after both.
    file->SaveSettings(s, loaded, *m_language);
    file->SaveSettings(s, loaded, *m_language);
    QVERIFY(!file->Store().Modified());
    QCOMPARE(readRaw(), before);
    // An unchanged modification time shows the file was not written at all, not merely written
    // with the same bytes.
    QCOMPARE(QFileInfo(m_fileName).lastModified(), old);
}

void TestSettingsFile::interruptedSaveLeavesPreviousFileWhole()
{
    TDeviceList cache;
    cache.Add(device("001A2B3C4D5E", true, "the one before", at(2026, 3, 9)));
    saveFirstRun(TSettings(), cache);
    const QByteArray before = readRaw();

    auto file = makeFile();
    TSettings s;
    TDeviceList loaded;
    file->LoadSettings(s, loaded, *m_language);
    // 3000 comments of 40 characters are already 120,000 bytes of text, well above the 64 KiB
    // limit set below, so the write is sure to stop part-way.
    for (int i = 0; i < 3000; ++i)
        loaded.Add(device("A0B1C2D3E4F5", false, QString(40, 'c'), at(2026, 3, 9)));

    // A write that stops part-way, as on a full disk: the process may write no more than
    // 64 KiB into any file, far less than the new document needs.
    struct rlimit old
    {
    };
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
    // With SIGXFSZ ignored, writing past the limit fails with an error instead of ending the
    // process.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Only the soft limit is lowered, to 65,536 bytes, so the old value can be put back.
    small.rlim_cur = 64 * 1024;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    bool failed = false;
    QString message;
    try {
        file->SaveSettings(s, loaded, *m_language);
    } catch (const KesError &error) {
        failed = true;
        message = error.message();
    }
    // The limit and the handler are restored before any check, so a failing check cannot leave the
    // process limited.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    QVERIFY(failed);
    // The error message names the settings file.
    QVERIFY2(message.contains(m_fileName), qPrintable(message));
    // The failed save left the earlier file byte for byte.
    QCOMPARE(readRaw(), before);
    // No temporary file is left behind; the writers' lock file stays.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden),
             QStringList({"Kestrone.cfg", "Kestrone.cfg.lock"}));

    // The next save, with room again, writes everything.
    file->SaveSettings(s, loaded, *m_language);
    auto again = makeFile();
    TDeviceList reloaded;
    again->LoadSettings(s, reloaded, *m_language);
    // The one device saved first plus the 3000 added gives 3001.
    QCOMPARE(reloaded.Count(), 3001);
}

void TestSettingsFile::fullFileSystemLeavesThePreviousFileWhole_data()
{
    QTest::addColumn<int>("added"); // devices added before the save
    // A document short enough to wait in the write buffer until the file is closed.
    QTest::newRow("small document") << 1;
    QTest::newRow("large document") << 200;
}

// A file system with no room left (a small tmpfs, filled up): the save fails with the file
// system's reason, the previous file stays byte for byte, no temporary file is left, and once
// there is room again the same object saves everything.
void TestSettingsFile::fullFileSystemLeavesThePreviousFileWhole()
{
    QFETCH(int, added);
    // Mounting a tmpfs in a private mount namespace needs root, so other users skip this test.
    if (::geteuid() != 0)
        QSKIP("needs root for a tmpfs in a mount namespace of its own");
    const QString folder = m_dir->filePath("full");
    QVERIFY(QDir().mkpath(folder));
    // The tmpfs is mounted over the folder and unmounted when tmpfs goes out of scope at the end
    // of the test.
    const TPrivateTmpfs tmpfs(folder, 64);
    QVERIFY2(tmpfs.Mounted(), qPrintable(tmpfs.Error()));
    // Redirecting m_fileName makes readRaw and saveFirstRun work on the file inside the tmpfs.
    m_fileName = folder + "/Kestrone.cfg";
    SetSettingsFilePath(m_fileName);

    TDeviceList cache;
    for (int i = 0; i < 20; ++i)
        cache.Add(device(QByteArray::number(0x001A2B3C4D00 + i, 16).rightJustified(12, '0').constData(),
                         i % 2, QString("device %1").arg(i), at(2026, 3, 9)));
    saveFirstRun(TSettings(), cache);
    const QByteArray before = readRaw();
    QVERIFY(!before.isEmpty());

    auto file = makeFile();
    TSettings s;
    TDeviceList loaded;
    file->LoadSettings(s, loaded, *m_language);
    for (int i = 0; i < added; ++i)
        loaded.Add(device(QByteArray::number(0xA0B1C2D30000 + i, 16).constData(), false, QString(40, 'c'),
                          at(2026, 3, 10)));
    // FillUp takes the remaining space, so the next save cannot write.
    QVERIFY(tmpfs.FillUp());
    QString message;
    try {
        file->SaveSettings(s, loaded, *m_language);
    } catch (const KesError &error) {
        message = error.message();
    }
    // The message must name both the file and the system's text for ENOSPC; if the save had not
    // thrown, message stays empty and this check fails.
    QVERIFY2(message.contains(m_fileName) && message.contains(QString::fromLocal8Bit(std::strerror(ENOSPC))),
             qPrintable(message));
    QCOMPARE(readRaw(), before);
    QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    left.sort();
    // The list is sorted so the comparison does not depend on directory order; the filler file is
    // what took the space.
    QCOMPARE(left, QStringList({"Kestrone.cfg", "Kestrone.cfg.lock", "filler"}));

    // After MakeRoom the same object saves the whole document: 20 devices from the first run plus
    // the added ones.
    tmpfs.MakeRoom();
    file->SaveSettings(s, loaded, *m_language);
    auto again = makeFile();
    TDeviceList reloaded;
    again->LoadSettings(s, reloaded, *m_language);
    QCOMPARE(reloaded.Count(), 20 + added);
}

void TestSettingsFile::brokenFileIsKeptAside_data()
{
    QTest::addColumn<QByteArray>("content");
    // Names already used by earlier broken files; the next free name is chosen, so with ".bad"
    // taken the copy becomes ".bad.1", and with ".bad" and ".bad.1" taken it becomes ".bad.2".
    QTest::addColumn<int>("alreadyAside"); // .bad files present before
    QTest::addColumn<QString>("keptAs");
    QTest::newRow("not XML") << QByteArray("[General]\nRescanFreq=5\n") << 0 << "Kestrone.cfg.bad";
    QTest::newRow("truncated") << QByteArray("<?xml version=\"1.0\"?><CONFIG><Cache Count=\"2\"><Item0 Kn")
                               << 0 << "Kestrone.cfg.bad";
    QTest::newRow("wrong root") << QByteArray("<SETTINGS/>") << 0 << "Kestrone.cfg.bad";
    QTest::newRow("name taken") << QByteArray("garbage") << 1 << "Kestrone.cfg.bad.1";
    QTest::newRow("two names taken") << QByteArray("garbage") << 2 << "Kestrone.cfg.bad.2";
    // Nesting 100,000 elements deep is treated like any other broken file.
    const int depth = 100000;
    QTest::newRow("nested 100,000 deep")
        << "<CONFIG>" + QByteArray("<a>").repeated(depth) + QByteArray("</a>").repeated(depth) + "</CONFIG>"
        << 0 << "Kestrone.cfg.bad";
}

void TestSettingsFile::brokenFileIsKeptAside()
{
    QFETCH(QByteArray, content);
    QFETCH(int, alreadyAside);
    QFETCH(QString, keptAs);
    writeRaw(content);
    for (int i = 0; i < alreadyAside; ++i) {
        // i = 0 creates ".bad", i = 1 creates ".bad.1".
        QFile other(m_fileName + (i == 0 ? QString(".bad") : QString(".bad.%1").arg(i)));
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.write("older");
    }

    auto file = makeFile();
    // Pre-filled so the check below shows that a broken file resets every field to its default.
    TSettings s = usedSettings();
    TDeviceList cache;
    const TLoadResult result = file->LoadSettings(s, cache, *m_language);
    // The broken bytes are moved aside unchanged, exactly one warning names where they went, and
    // nothing is left at the settings path.
    QVERIFY(!result.BrokenFileError.isEmpty());
    QCOMPARE(result.BrokenFileKeptAs, m_dir->filePath(keptAs));
    QCOMPARE(readRaw(result.BrokenFileKeptAs), content);
    QCOMPARE(result.Warnings.size(), 1);
    QVERIFY(result.Warnings[0].contains(result.BrokenFileKeptAs));
    compareSettings(s, TSettings());
    if (QTest::currentTestFailed())
        return;
    QVERIFY(!QFile::exists(m_fileName));
    if (alreadyAside > 0)
        QCOMPARE(readRaw(m_fileName + ".bad"), QByteArray("older"));

    // Going on: the next save writes a fresh file.
    file->SaveSettings(s, cache, *m_language);
    TXMLConfig check;
    check.Open(m_fileName);
    QCOMPARE(check.GetText("General/RescanFreq"), QString("30"));
}

// Loading a file of deep nesting is cut short at the depth bound: memory stays small.
void TestSettingsFile::deepNestingLoadsInBoundedMemory()
{
    const int depth = 1000000;
    // A million opening tags that are never closed.
    writeRaw("<CONFIG>" + QByteArray("<a>").repeated(depth));
    rusage before = {};
    getrusage(RUSAGE_SELF, &before);
    auto file = makeFile();
    TSettings s;
    TDeviceList cache;
    const TLoadResult result = file->LoadSettings(s, cache, *m_language);
    rusage after = {};
    getrusage(RUSAGE_SELF, &after);
    QVERIFY(!result.BrokenFileKeptAs.isEmpty());
    // On Linux ru_maxrss is the peak resident size in kilobytes, so the bound is 64 MiB of growth.
    QVERIFY2(after.ru_maxrss - before.ru_maxrss < 64 * 1024,
             qPrintable(QString("peak grew by %1 KB").arg(after.ru_maxrss - before.ru_maxrss)));
}

// A file that cannot be read is not malformed: it stays where it is, untouched, the user is told,
// and this session never writes over it.  Root reads anything, so there the load runs in a child
// process as an unprivileged user.
void TestSettingsFile::unreadableFileIsLeftAlone()
{
    const QByteArray content = "<CONFIG><General RescanFreq=\"5\"/></CONFIG>";
    writeRaw(content);
    // Owner read and write, so the file can be restored and compared after the check.
    QVERIFY(QFile::setPermissions(m_fileName, QFile::ReadOwner | QFile::WriteOwner));
    // Returns 2 when the load does not report an error with one warning and no kept-aside copy, 3
    // when the settings were not left at default, 4 when a save wrote over the file, and 0 when
    // all held.
    const auto check = [&]() -> int {
        auto file = makeFile();
        TSettings s;
        TDeviceList cache;
        const TLoadResult result = file->LoadSettings(s, cache, *m_language);
        if (result.BrokenFileError.isEmpty() || !result.BrokenFileKeptAs.isEmpty() ||
            result.Warnings.size() != 1)
            return 2;
        if (s.RescanFreq != TSettings{}.RescanFreq)
            return 3;
        // A change gives the save something to write, so a refused save is the only way to reach
        // 0.
        s.RescanFreq = 7;
        try {
            file->SaveSettings(s, cache, *m_language);
            return 4; // wrote over it
        } catch (const KesError &) {
        }
        return 0;
    };
    if (::geteuid() != 0) {
        // Removing every permission makes the file unreadable for this non-root user; permissions
        // are given back afterwards so readRaw can compare.
        QVERIFY(QFile::setPermissions(m_fileName, QFileDevice::Permissions()));
        QCOMPARE(check(), 0);
        QVERIFY(QFile::setPermissions(m_fileName, QFile::ReadOwner | QFile::WriteOwner));
    } else {
        // The directory is opened to others so the unprivileged child can reach the file, while
        // the file itself stays owner-only and so cannot be read by that user.
        QVERIFY(QFile::setPermissions(m_dir->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                         QFile::ReadOther | QFile::ExeOther));
        // The check's return value comes back from the child process.
        QCOMPARE(RunAsNobody(check), 0);
    }
    // The file was neither moved aside nor written over.
    QCOMPARE(readRaw(), content);
    QVERIFY(!QFile::exists(m_fileName + ".bad"));
}

// A file copied or restored with wider rights is written back readable by its owner only.
void TestSettingsFile::widerRightsWrittenBackOwnerOnly()
{
    writeRaw("<CONFIG><General RescanFreq=\"5\"/></CONFIG>");
    // 0644, readable by group and others.
    QVERIFY(QFile::setPermissions(m_fileName, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                                  QFile::ReadOther));
    auto file = makeFile();
    TSettings s;
    TDeviceList cache;
    file->LoadSettings(s, cache, *m_language);
    s.RescanFreq = 6;
    // A change is needed so that the save writes at all.
    file->SaveSettings(s, cache, *m_language);
    struct stat info = {};
    QCOMPARE(::stat(QFile::encodeName(m_fileName).constData(), &info), 0);
    // The rewritten file is narrowed to 0600.
    QCOMPARE(int(info.st_mode & 07777), 0600);
}

void TestSettingsFile::unknownKeysSurviveASave()
{
    // Holds an unknown attribute in a known section, an unknown section with a nested child, and
    // extra attributes on the cache and on an item.
    writeRaw("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
             "<CONFIG>\n"
             "  <General RescanFreq=\"5\" FutureOption=\"on\"/>\n"
             "  <Plugin Name=\"x\"><Deeper Level=\"2\"/></Plugin>\n"
             "  <Cache Count=\"1\" Note=\"mine\"><Item0 HWAddr=\"001A2B3C4D5E\" Extra=\"e\"/></Cache>\n"
             "</CONFIG>\n");
    auto file = makeFile();
    TSettings s;
    TDeviceList cache;
    file->LoadSettings(s, cache, *m_language);
    s.RescanFreq = 10;
    // Only RescanFreq changes; everything the object does not know must be carried through the
    // save.
    file->SaveSettings(s, cache, *m_language);

    TXMLConfig check;
    check.Open(m_fileName);
    QCOMPARE(check.GetText("General/RescanFreq"), QString("10"));
    QCOMPARE(check.GetText("General/FutureOption"), QString("on"));
    QCOMPARE(check.GetText("Plugin/Name"), QString("x"));
    QCOMPARE(check.GetText("Plugin/Deeper/Level"), QString("2"));
    QCOMPARE(check.GetText("Cache/Note"), QString("mine"));
    QCOMPARE(check.GetText("Cache/Item0/Extra"), QString("e"));
}

void TestSettingsFile::badLanguageOrRangeDoesNotStopLoading_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("ranges");
    QTest::addColumn<QStringList>("warnings");
    // Each row pairs stored language and range texts with the exact warnings the load must give,
    // in order.
    QTest::newRow("no such language") << "Klingon"
                                      << "10.0.0.1-10.0.0.9" << QStringList{"No such language: Klingon"};
    QTest::newRow("bad range") << "German"
                               << "10.0.0.1-10.0.0.9,bogus,10.0.1.1"
                               << QStringList{"bogus is not a valid range"};
    QTest::newRow("both") << "Klingon"
                          << "10.0.0.1-nowhere"
                          << QStringList{"No such language: Klingon",
                                         "10.0.0.1-nowhere is not a valid range"};
}

void TestSettingsFile::badLanguageOrRangeDoesNotStopLoading()
{
    QFETCH(QString, language);
    QFETCH(QString, ranges);
    QFETCH(QStringList, warnings);
    TXMLConfig seed;
    seed.Create(m_fileName);
    seed.SetText("General/Language", language);
    seed.SetText("Advanced/CustRange", ranges);
    // The values seeded below are all read after the bad language and range, so each shows the
    // load went on past them.
    seed.SetText("Advanced/MailServer", "smtp.example.test"); // read after both
    seed.SetText("View/MACDelim", ":");
    seed.SetText("Window/Left", "12");
    seed.SetText("Cache/Count", "2");
    seed.SetText("Cache/Item0/HWAddr", "001A2B3C4D5E");
    seed.SetText("Cache/Item1/HWAddr", "A0B1C2D3E4F5");
    seed.Flush();

    auto file = makeFile();
    TSettings s;
    TDeviceList cache;
    const TLoadResult result = file->LoadSettings(s, cache, *m_language);
    QCOMPARE(result.Warnings, warnings);
    const bool badLanguage = language == "Klingon";
    // An unknown language leaves Language empty and asks for the first-run choice.
    QCOMPARE(result.LanguageChoiceNeeded, badLanguage);
    QCOMPARE(s.Language, badLanguage ? QString() : language);
    // A bad range empties CustomRanges entirely; the valid ranges around it are not kept either.
    if (!warnings.filter("range").isEmpty())
        QVERIFY(s.CustomRanges.IsEmpty());
    else
        QCOMPARE(s.CustomRanges.ToText(), ranges);
    QCOMPARE(s.MailServer, QString("smtp.example.test"));
    QCOMPARE(s.MACDelimiter, QChar(':'));
    QCOMPARE(s.WindowLeft, std::optional<int>(12));
    QCOMPARE(cache.Count(), 2);
    QCOMPARE(FormatHWAddr(cache[1].HWAddr), QString("A0B1C2D3E4F5"));
}

void TestSettingsFile::absurdCacheCountIsBounded_data()
{
    QTest::addColumn<QString>("count");
    QTest::addColumn<int>("records");
    QTest::addColumn<bool>("warned");
    // The number of cache entries read is bounded by the items present plus CacheCountMargin: with
    // three items, Count 2000000000 reads 3 + CacheCountMargin entries and warns once, as does one
    // more than that bound.
    QTest::newRow("billions") << "2000000000" << 3 + TSettingsFile::CacheCountMargin << true;
    QTest::newRow("just above the margin") << QString::number(3 + TSettingsFile::CacheCountMargin + 1)
                                           << 3 + TSettingsFile::CacheCountMargin << true;
    // A count within the bound is taken as it stands, without a warning.
    QTest::newRow("within the margin") << "5" << 5 << false;
    // A negative or non-numeric count reads no entries at all, without a warning, even though
    // three items are in the file.
    QTest::newRow("negative") << "-4" << 0 << false;
    QTest::newRow("not a number") << "lots" << 0 << false;
}

void TestSettingsFile::absurdCacheCountIsBounded()
{
    QFETCH(QString, count);
    QFETCH(int, records);
    QFETCH(bool, warned);
    // Three items whose addresses end in 1, 2 and 3.
    writeRaw("<CONFIG><Cache Count=\"" + count.toUtf8() +
             "\"><Item0 HWAddr=\"000000000001\"/><Item1 HWAddr=\"000000000002\"/>"
             "<Item2 HWAddr=\"000000000003\"/></Cache></CONFIG>");
    auto file = makeFile();
    TSettings s;
    TDeviceList cache;
    const TLoadResult result = file->LoadSettings(s, cache, *m_language);
    QCOMPARE(cache.Count(), records);
    // CacheItemsRead reports the same number that was loaded.
    QCOMPARE(result.CacheItemsRead, records);
    QCOMPARE(result.Warnings.size(), warned ? 1 : 0);
    if (records >= 3)
        QCOMPARE(FormatHWAddr(cache[2].HWAddr), QString("000000000003"));
}

void TestSettingsFile::dateTimesFromAnotherLocale()
{
    TSettings saved;
    saved.NextRescan = at(2026, 3, 11, 8, 30);
    saved.AutoUpdateChecked = at(2026, 3, 1, 9, 15, 42);
    TDeviceList cache;
    cache.Add(device("001A2B3C4D5E", true, "x", at(2026, 3, 9, 1, 2, 3)));
    // The save writes times in a form that does not depend on the locale, so a load under de_DE
    // reads them all back.
    saveFirstRun(saved, cache); // under en_US

    auto german = makeFile(nullptr, QLocale("de_DE"));
    TSettings s;
    TDeviceList loaded;
    german->LoadSettings(s, loaded, *m_language);
    QCOMPARE(s.NextRescan, saved.NextRescan);
    QCOMPARE(s.AutoUpdateChecked, saved.AutoUpdateChecked);
    QCOMPARE(loaded.Count(), 1);
    QCOMPARE(loaded[0].LastSeen, at(2026, 3, 9, 1, 2, 3));
    QVERIFY(loaded[0].Known);
}

// A file written before in the regional form: read under the same regional formats; a time the
// current ones cannot read stands in as the moment of loading but is written back as stored, until
// a scan sees the device again.
void TestSettingsFile::regionalTimesOfOlderFiles()
{
    // Three regional times: Item0's is readable under en_US, while Item1's and Item2's use a
    // day-first form with dots that is not.
    writeRaw("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
             "<CONFIG><General NextRescan=\"3/11/2026 8:30:00 AM\"/><Cache Count=\"3\">"
             "<Item0 Known=\"True\" HWAddr=\"001A2B3C4D5E\" Comment=\"\" LastSeen=\"3/9/2026 10:00:00 PM\"/>"
             "<Item1 Known=\"True\" HWAddr=\"A0B1C2D3E4F5\" Comment=\"\" LastSeen=\"09.03.2026 22:00:00\"/>"
             "<Item2 Known=\"True\" HWAddr=\"A0B1C2D3E4F6\" Comment=\"\" LastSeen=\"09.03.2026 23:00:00\"/>"
             "</Cache></CONFIG>");
    auto file = makeFile(); // en_US
    TSettings s;
    TDeviceList cache;
    file->LoadSettings(s, cache, *m_language);
    QCOMPARE(s.NextRescan, at(2026, 3, 11, 8, 30));
    QCOMPARE(cache[0].LastSeen, at(2026, 3, 9, 22));
    // An unreadable time loads as the moment of loading.
    QCOMPARE(cache[1].LastSeen, DateTimeFromQt(loadMoment));
    // Item2 gets a new time, as a scan would give it, so the save writes that time instead of the
    // stored text.
    cache[2].LastSeen = at(2026, 3, 10, 11, 0);
    s.RescanFreq = 31; // something to save
    file->SaveSettings(s, cache, *m_language);

    const QDomElement root = rootOfFile();
    // A readable stored time is written back in ISO form with an offset.
    QCOMPARE(root.firstChildElement("General").attribute("NextRescan"), QString("2026-03-11T08:30:00+01:00"));
    const QDomElement items = root.firstChildElement("Cache");
    QCOMPARE(items.firstChildElement("Item0").attribute("LastSeen"), QString("2026-03-09T22:00:00+01:00"));
    // Item1's unreadable text is written back exactly as it was stored, not as the moment of
    // loading.
    QCOMPARE(items.firstChildElement("Item1").attribute("LastSeen"), QString("09.03.2026 22:00:00"));
    QCOMPARE(items.firstChildElement("Item2").attribute("LastSeen"), QString("2026-03-10T11:00:00+01:00"));
}

void TestSettingsFile::passwordKeptInTheStore()
{
    TSettings saved = usedSettings();
    // The test's path is set through the override, so the store key becomes the secret name, a
    // colon and the file path.
    saveFirstRun(saved, TDeviceList());
    const QDomElement advanced = rootOfFile().firstChildElement("Advanced");
    QVERIFY(advanced.hasAttribute("MailPassword"));
    QCOMPARE(advanced.attribute("MailPassword"), QString());
    // The escaped form that the password's ampersand would take in XML does not appear anywhere in
    // the file.
    QVERIFY(!readRaw().contains("p&amp;ss"));
    // A file other than the default one keeps its own entry.
    QCOMPARE(m_passwords.secrets.value("MailPassword:" + m_fileName), saved.MailPassword);

    auto file = makeFile();
    TSettings s;
    TDeviceList cache;
    const TLoadResult result = file->LoadSettings(s, cache, *m_language);
    QCOMPARE(s.MailPassword, saved.MailPassword);
    // The store answered, so nothing is flagged and the password is not marked as living in the
    // file.
    QVERIFY(!result.PasswordStoreUnavailable);
    QVERIFY(!file->PasswordInFile());
}

// Every secret (the e-mail password, the push tokens) goes to the store under its own name, the
// file keeping an empty attribute; one found in the file moves there at the next save; each
// reads back on its own.
void TestSettingsFile::secretsKeptInTheStore_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("attribute");
    QTest::addColumn<QString>("storeName");
    QTest::newRow("e-mail password") << "Advanced"
                                     << "MailPassword"
                                     << "MailPassword";
    QTest::newRow("ntfy token") << "Push"
                                << "NtfyToken"
                                << "NtfyToken";
    QTest::newRow("Gotify token") << "Push"
                                  << "GotifyToken"
                                  << "GotifyToken";
}

void TestSettingsFile::secretsKeptInTheStore()
{
    QFETCH(QString, section);
    QFETCH(QString, attribute);
    QFETCH(QString, storeName);
    // The store key for this non-default file, and the section/attribute key that SecretSettings
    // uses for the same secret.
    const QString storeKey = storeName + ":" + m_fileName;
    const QString secretKey = section + "/" + attribute;
    // Looks up the TSettings member that holds this secret through the member pointers in
    // SecretSettings; a key not found there aborts the whole run with qFatal.
    const auto member = [&](TSettings &settings) -> QString & {
        for (const TSecretSetting &secret : SecretSettings()) {
            if (secret.Key == secretKey)
                return settings.*secret.Value;
        }
        qFatal("no secret %s", qPrintable(secretKey));
    };

    // A file holding only this section with the secret written in plain text.
    writeRaw(QStringLiteral("<CONFIG><%1 %2=\"in-the-file\"/></CONFIG>").arg(section, attribute).toUtf8());
    auto file = makeFile();
    TSettings s;
    TDeviceList cache;
    file->LoadSettings(s, cache, *m_language);
    QCOMPARE(member(s), QString("in-the-file"));
    file->SaveSettings(s, cache, *m_language);
    // After one save the secret is in the store and gone from the file, which keeps the attribute
    // with no text.
    QCOMPARE(m_passwords.secrets.value(storeKey), QString("in-the-file"));
    QVERIFY(!readRaw().contains("in-the-file"));
    QVERIFY(rootOfFile().firstChildElement(section).hasAttribute(attribute));
    // The store holds this secret alone.
    QCOMPARE(m_passwords.secrets.keys(), QStringList{storeKey});

    // Characters that XML must escape reach the store as typed.
    member(s) = QStringLiteral("typed <&> anew");
    file->SaveSettings(s, cache, *m_language);
    QCOMPARE(m_passwords.secrets.value(storeKey), QString("typed <&> anew"));
    QCOMPARE(rootOfFile().firstChildElement(section).attribute(attribute), QString());

    auto again = makeFile();
    TSettings read;
    again->LoadSettings(read, cache, *m_language);
    QCOMPARE(member(read), QString("typed <&> anew"));
    // Every other secret loads empty, so the store entries do not leak into each other.
    for (const TSecretSetting &secret : SecretSettings()) {
        if (secret.Key != secretKey)
            QVERIFY2((read.*secret.Value).isEmpty(), qPrintable(secret.Key));
    }
}

void TestSettingsFile::passwordFoundInTheFileMovesToTheStore()
{
    writeRaw("<CONFIG><Advanced MailUserName=\"u\" MailPassword=\"from-file\"/></CONFIG>");
    auto file = makeFile();
    TSettings s;
    TDeviceList cache;
    file->LoadSettings(s, cache, *m_language);
    QCOMPARE(s.MailPassword, QString("from-file"));
    // PasswordInFile is true while the password loaded from the file has not yet moved to the
    // store, and false once the save has moved it.
    QVERIFY(file->PasswordInFile());
    file->SaveSettings(s, cache, *m_language);
    QVERIFY(!file->PasswordInFile());
    QCOMPARE(m_passwords.secrets.value("MailPassword:" + m_fileName), QString("from-file"));
    QVERIFY(!readRaw().contains("from-file"));
}

void TestSettingsFile::withoutAStoreThePasswordStaysInTheFile()
{
    // The desktop's real store, which cannot answer here (no session bus).
    TKeychainPasswordStore keychain(QStringLiteral("Kestrone-test"), 3000);
    writeRaw(
        "<CONFIG><Advanced MailUserName=\"u\" MailPassword=\"from-file\" EnableMail=\"True\"/></CONFIG>");
    auto file = makeFile(&keychain);
    TSettings s;
    TDeviceList cache;
    file->LoadSettings(s, cache, *m_language);
    QCOMPARE(s.MailPassword, QString("from-file"));
    file->SaveSettings(s, cache, *m_language);
    // The store cannot answer, so the password stays in the file in plain text and PasswordInFile
    // remains true.
    QVERIFY(file->PasswordInFile());
    QCOMPARE(rootOfFile().firstChildElement("Advanced").attribute("MailPassword"), QString("from-file"));

    // A new password typed in the settings dialog goes to the file as well.
    s.MailPassword = "typed";
    file->SaveSettings(s, cache, *m_language);
    QCOMPARE(rootOfFile().firstChildElement("Advanced").attribute("MailPassword"), QString("typed"));

    // A file without a password: the store is asked, does not answer, and the start-up hears
    // of it because mail is on.
    writeRaw("<CONFIG><Advanced MailUserName=\"u\" MailPassword=\"\" EnableMail=\"True\"/></CONFIG>");
    auto second = makeFile(&keychain);
    // A second object loads a file whose password attribute is empty.
    const TLoadResult result = second->LoadSettings(s, cache, *m_language);
    // Mail is on and the store cannot answer, so the load flags it and gives exactly one warning.
    QVERIFY(result.PasswordStoreUnavailable);
    QCOMPARE(result.Warnings.size(), 1);
    QVERIFY(s.MailPassword.isEmpty());
    // No password came from the file, so none is marked as living there.
    QVERIFY(!second->PasswordInFile());
}

void TestSettingsFile::clearedPasswordLeavesTheStore()
{
    saveFirstRun(usedSettings(), TDeviceList());
    const QString key = "MailPassword:" + m_fileName;
    QVERIFY(m_passwords.secrets.contains(key));
    auto file = makeFile();
    TSettings s;
    TDeviceList cache;
    file->LoadSettings(s, cache, *m_language);
    // Clearing the password makes the next save remove the store entry.
    s.MailPassword.clear();
    file->SaveSettings(s, cache, *m_language);
    QVERIFY(!m_passwords.secrets.contains(key));

    auto again = makeFile();
    again->LoadSettings(s, cache, *m_language);
    // A new object loads an empty password, since neither the file nor the store holds one.
    QVERIFY(s.MailPassword.isEmpty());
}

void TestSettingsFile::unreachableStoreIsNeitherEmptiedNorAskedAgain()
{
    saveFirstRun(usedSettings(), TDeviceList());
    const QString key = "MailPassword:" + m_fileName;

    // The store holds the password but does not answer during this run (a locked keyring).
    m_passwords.available = false;
    auto file = makeFile();
    TSettings s;
    TDeviceList cache;
    const TLoadResult result = file->LoadSettings(s, cache, *m_language);
    QVERIFY(result.PasswordStoreUnavailable);
    // The stored password is not readable during this run, so the field loads empty.
    QVERIFY(s.MailPassword.isEmpty());
    const int callsAfterLoad = m_passwords.calls;
    file->SaveSettings(s, cache, *m_language);
    QCOMPARE(m_passwords.calls, callsAfterLoad); // nothing removed while it cannot be asked
    // The entry written in the earlier run is still in the store.
    QCOMPARE(m_passwords.secrets.value(key), QString("p&ss<w>rd"));

    // A new password is offered to the store once; it stays in the file, and later saves do
    // not wait on the store again.
    s.MailPassword = "new one";
    file->SaveSettings(s, cache, *m_language);
    // Exactly one more call: the single attempt to write the new password.
    QCOMPARE(m_passwords.calls, callsAfterLoad + 1);
    // The refused write leaves the password in the file.
    QVERIFY(file->PasswordInFile());
    s.RescanFreq = 45;
    file->SaveSettings(s, cache, *m_language);
    // A later save with another change makes no further call.
    QCOMPARE(m_passwords.calls, callsAfterLoad + 1);
    QCOMPARE(rootOfFile().firstChildElement("Advanced").attribute("MailPassword"), QString("new one"));
}

void TestSettingsFile::settingsFilePathOverride()
{
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_dir->path()));
    // The relative path is resolved against the working directory at the time it is set; changing
    // back before the check shows the absolute path was kept.
    SetSettingsFilePath("sub/other.cfg");
    QDir::setCurrent(before);
    QCOMPARE(SettingsFilePath(), m_dir->filePath("sub/other.cfg"));

    auto file = makeFile();
    TSettings s;
    TDeviceList cache;
    file->LoadSettings(s, cache, *m_language);
    // The save creates the missing "sub" folder along with the file.
    file->SaveSettings(s, cache, *m_language);
    QVERIFY(QFile::exists(m_dir->filePath("sub/other.cfg")));
    QCOMPARE(file->FileName(), m_dir->filePath("sub/other.cfg"));

    SetSettingsFilePath(QString());
    // Clearing the override restores the default path.
    QCOMPARE(SettingsFilePath(), DefaultSettingsFilePath());
}

// The file became malformed on disk after it was loaded: the next save keeps it aside, as the
// load does, before it writes the new one, and says so once.
void TestSettingsFile::malformedOnDiskIsSetAsideAtSave()
{
    // No file exists yet, so the first save writes a new one.
    auto file = makeFile();
    TSettings s = usedSettings();
    TDeviceList cache;
    file->LoadSettings(s, cache, *m_language);
    cache.Add(device("001122334455", true, "mine", at(2026, 3, 1)));
    file->SaveSettings(s, cache, *m_language);
    // A normal save leaves no notice to take.
    QCOMPARE(file->TakeSaveNotice(), QString());

    writeRaw("<CONFIG><General RescanFreq=\"5\"></CONFIG"); // cut by another program
    s.RescanFreq = 9;
    file->SaveSettings(s, cache, *m_language);
    // The broken bytes are moved aside unchanged before the new file is written.
    QCOMPARE(readRaw(m_fileName + ".bad"), QByteArray("<CONFIG><General RescanFreq=\"5\"></CONFIG"));
    const QString notice = file->TakeSaveNotice();
    QVERIFY2(notice.contains(m_fileName + ".bad"), qPrintable(notice));
    // Taking the notice clears it.
    QCOMPARE(file->TakeSaveNotice(), QString()); // said once
    TXMLConfig check;
    check.Open(m_fileName);
    QCOMPARE(check.GetInteger("General/RescanFreq", 0), 9);
    // The new file is written from the values in memory: the new rescan frequency and the cache
    // entry added before the first save.
    QCOMPARE(check.GetText("Cache/Item0/Comment"), QString("mine"));

    // The next save has nothing to set aside.
    s.RescanFreq = 10;
    file->SaveSettings(s, cache, *m_language);
    QCOMPARE(file->TakeSaveNotice(), QString());
    // A well-formed file is not set aside, so no second aside name is used.
    QVERIFY(!QFile::exists(m_fileName + ".bad.1"));
}

// The comment limit is for what the user sets or imports: a settings file keeps what it holds.
void TestSettingsFile::longCommentsStayInTheSettingsFile()
{
    // A 10,000-character comment.
    const QString comment(10000, QLatin1Char('c'));
    writeRaw("<CONFIG><Cache Count=\"1\"><Item0 Known=\"True\" HWAddr=\"001122334455\" Comment=\"" +
             comment.toUtf8() + "\" LastSeen=\"2026-03-01T10:00:00+01:00\"/></Cache></CONFIG>");
    auto file = makeFile();
    TSettings s;
    TDeviceList cache;
    file->LoadSettings(s, cache, *m_language);
    // The comment loads at its full length.
    QCOMPARE(cache[0].Comment, comment);
    s.RescanFreq = 9;
    file->SaveSettings(s, cache, *m_language);
    TXMLConfig check;
    check.Open(m_fileName);
    // The save writes it back at full length as well.
    QCOMPARE(check.GetText("Cache/Item0/Comment"), comment);
}

void TestSettingsFile::fastSweepUnlessTheFileSaysOtherwise_data()
{
    QTest::addColumn<QByteArray>("advanced");
    QTest::addColumn<bool>("fast");
    // A file without a FastSweep attribute loads with fast sweep on; a stored False or True is
    // kept.
    QTest::newRow("not stored") << QByteArray("<Advanced GetPageTitle=\"True\"/>") << true;
    QTest::newRow("stored off") << QByteArray("<Advanced FastSweep=\"False\"/>") << false;
    QTest::newRow("stored on") << QByteArray("<Advanced FastSweep=\"True\"/>") << true;
}

// A file of an older version, which had no fast sweep, gets it; one that stores the choice
// keeps it, also through a save.
void TestSettingsFile::fastSweepUnlessTheFileSaysOtherwise()
{
    QFETCH(QByteArray, advanced);
    QFETCH(bool, fast);
    writeRaw("<CONFIG><General RescanFreq=\"5\"/>" + advanced + "</CONFIG>");
    // The second round loads the file the first round saved, so the choice has to survive a save
    // as well as a load.
    for (int round = 0; round < 2; ++round) {
        auto file = makeFile();
        TSettings s;
        // Seeded to the opposite value, so only the load can give the expected one.
        s.FastSweep = !fast;
        TDeviceList cache;
        file->LoadSettings(s, cache, *m_language);
        QCOMPARE(s.FastSweep, fast);
        // RescanFreq is 6 and then 7, so each round's save has a change to write.
        s.RescanFreq = 6 + round;
        file->SaveSettings(s, cache, *m_language);
    }
}

// Runs the tests without creating a GUI application object.
QTEST_GUILESS_MAIN(TestSettingsFile)
#include "tst_settingsfile.moc"
