#include "config/SettingsFile.h"
#include "config/SettingsLock.h"
#include "config/SettingsMerge.h"

#include <QTemporaryDir>
#include <QtTest>

// Two writers of one settings file (a window and a headless scan, or two windows) each load
// it, change their copy and save, one after the other.  Every change of both must be in the
// file afterwards.
//
// Sides are written as small scripts of blank-separated steps:
//   "01=K,router,5"  the device ..:01 with its known mark (K or -), comment and LastSeen (day 5)
//   "-01"            forget the device ..:01
//   "freq=10"        the rescan interval
//   "lang=German"   the language
namespace {

class TMemoryPasswords : public TPasswordStore
{
public:
    Status Read(const QString &, QString *) override { return Status::Unavailable; }
    Status Write(const QString &, const QString &) override { return Status::Unavailable; }
    Status Remove(const QString &) override { return Status::Unavailable; }
    QString LastError() const override { return QStringLiteral("no store"); }
};

const QByteArray languages("[English]\r\n[German]\r\n");

THWAddr mac(const QString &shortForm)
{
    return ParseHWAddr(QStringLiteral("0000000000") + shortForm);
}

void apply(const QString &script, TSettings &settings, TDeviceList &cache, TLanguage &language)
{
    for (const QString &step : script.split(' ', Qt::SkipEmptyParts)) {
        if (step.startsWith('-')) {
            cache.Remove(mac(step.mid(1)));
        } else if (step.startsWith("freq=")) {
            settings.RescanFreq = step.mid(5).toInt();
        } else if (step.startsWith("lang=")) {
            language.SelectLanguage(step.mid(5));
        } else {
            const QStringList parts = step.mid(3).split(',');
            TDeviceItem &item = cache.Lookup(mac(step.left(2)));
            item.Known = parts[0] == "K";
            item.Comment = parts[1];
            item.LastSeen = parts[2].toDouble() + 46000;
        }
    }
}

// The cache as a script, sorted by MAC.
QString describe(const TDeviceList &cache)
{
    QStringList steps;
    for (const TDeviceItem &item : cache)
        steps << QStringLiteral("%1=%2,%3,%4")
                     .arg(FormatHWAddr(item.HWAddr).right(2), item.Known ? "K" : "-", item.Comment)
                     .arg(item.LastSeen - 46000);
    steps.sort();
    return steps.join(' ');
}

} // namespace

class TestSettingsMerge : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void twoWriters_data();
    void twoWriters();
    void untouchedValuesStay();
    void lockIsExclusive();

private:
    QTemporaryDir m_dir;
    QString m_fileName;
    TMemoryPasswords m_passwords;
    std::unique_ptr<TLanguage> m_language;
};

void TestSettingsMerge::initTestCase()
{
    m_language = std::make_unique<TLanguage>(languages);
}

void TestSettingsMerge::init()
{
    m_fileName = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_') + ".cfg");
    QFile::remove(m_fileName);
    SetSettingsFilePath(m_fileName);
}

void TestSettingsMerge::twoWriters_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("freq");

    struct Case
    {
        const char *name, *base, *a, *b, *expected;
        int freq;
    };
    // Cases where the order of the saves does not matter: each is run both ways.
    const Case cases[] = {
        {"each adds devices", "01=K,router,1", "02=-,,2", "03=-,,3", "01=K,router,1 02=-,,2 03=-,,3", 30},
        {"mark here, scan there", "01=-,,1 02=-,,1", "01=K,printer,1", "02=-,,4 03=-,,4",
         "01=K,printer,1 02=-,,4 03=-,,4", 30},
        {"comment here, seen there", "01=-,,1", "01=-,phone,1", "01=-,,7", "01=-,phone,7", 30},
        {"unmark here, seen there", "01=K,tv,1", "01=-,tv,1", "01=K,tv,3", "01=-,tv,3", 30},
        {"forgotten, untouched there", "01=K,a,1 02=K,b,1", "-01", "", "02=K,b,1", 30},
        {"forgotten, marked there", "01=K,a,1 02=K,b,1", "-01", "01=-,a,1", "02=K,b,1", 30},
        {"forgotten, seen again there", "01=K,a,1 02=K,b,1", "-01", "01=K,a,5", "01=K,a,5 02=K,b,1", 30},
        {"both forget", "01=K,a,1 02=K,b,1", "-01", "-01", "02=K,b,1", 30},
        {"both add one device", "", "05=K,mine,2", "05=-,,3", "05=K,mine,3", 30},
        {"setting on one side", "01=K,a,1", "freq=10", "02=-,,2", "01=K,a,1 02=-,,2", 10},
        {"setting on both sides alike", "", "freq=10", "freq=10", "", 10},
    };
    for (const Case &c : cases) {
        QTest::addRow("%s, A first", c.name) << c.base << c.a << c.b << c.expected << c.freq;
        QTest::addRow("%s, B first", c.name) << c.base << c.b << c.a << c.expected << c.freq;
    }
    // Both changed one value: the later save wins.
    QTest::newRow("comment on both sides") << "01=-,,1"
                                           << "01=-,first,1"
                                           << "01=-,second,1"
                                           << "01=-,second,1" << 30;
    QTest::newRow("setting on both sides") << ""
                                           << "freq=10"
                                           << "freq=20"
                                           << "" << 20;
}

void TestSettingsMerge::twoWriters()
{
    QFETCH(QString, base);
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, expected);
    QFETCH(int, freq);

    {
        TSettingsFile seed(&m_passwords);
        TSettings settings;
        TDeviceList cache;
        seed.LoadSettings(settings, cache, *m_language);
        apply(base, settings, cache, *m_language);
        seed.SaveSettings(settings, cache, *m_language);
    }
    TSettingsFile one(&m_passwords), two(&m_passwords);
    TSettings oneSettings, twoSettings;
    TDeviceList oneCache, twoCache;
    one.LoadSettings(oneSettings, oneCache, *m_language);
    two.LoadSettings(twoSettings, twoCache, *m_language);
    apply(first, oneSettings, oneCache, *m_language);
    apply(second, twoSettings, twoCache, *m_language);
    one.SaveSettings(oneSettings, oneCache, *m_language);
    two.SaveSettings(twoSettings, twoCache, *m_language);

    // The later writer holds the joined state, and so does the file.
    QCOMPARE(describe(twoCache), expected);
    QCOMPARE(twoSettings.RescanFreq, freq);
    TSettingsFile reader(&m_passwords);
    TSettings settings;
    TDeviceList cache;
    reader.LoadSettings(settings, cache, *m_language);
    QCOMPARE(describe(cache), expected);
    QCOMPARE(settings.RescanFreq, freq);

    // The earlier writer takes in the other's changes at its next save.
    one.SaveSettings(oneSettings, oneCache, *m_language);
    QCOMPARE(describe(oneCache), expected);
    QCOMPARE(oneSettings.RescanFreq, freq);
}

// A writer that never touched the language (a headless scan) does not write one, and one that
// never touched a setting does not put back the value it read.
void TestSettingsMerge::untouchedValuesStay()
{
    TLanguage scanLanguage(languages); // nothing selected, as in a run that never chose one
    TSettingsFile window(&m_passwords), scan(&m_passwords);
    TSettings windowSettings, scanSettings;
    TDeviceList windowCache, scanCache;
    TLanguage windowLanguage(languages);
    window.LoadSettings(windowSettings, windowCache, windowLanguage);
    scan.LoadSettings(scanSettings, scanCache, scanLanguage);

    windowLanguage.SelectLanguage("German");
    windowSettings.MaxThreads = 4;
    window.SaveSettings(windowSettings, windowCache, windowLanguage);
    scanCache.Lookup(mac("09")).LastSeen = 46010;
    scan.SaveSettings(scanSettings, scanCache, scanLanguage);

    TXMLConfig file;
    file.Open(m_fileName);
    QCOMPARE(file.GetText("General/Language"), QString("German"));
    QCOMPARE(file.GetInteger("General/MaxThreads", 0), 4);
    QCOMPARE(file.GetInteger("Cache/Count", 0), 1);
    QCOMPARE(scanSettings.MaxThreads, 4);
}

void TestSettingsMerge::lockIsExclusive()
{
    const QString lockName = TSettingsLock::LockFileName(m_fileName);
    TSettingsLock held(m_fileName);
    QVERIFY(held.Locked());
    QProcess probe;
    probe.start("flock", {"--nonblock", "--exclusive", lockName, "true"});
    QVERIFY(probe.waitForFinished());
    QCOMPARE(probe.exitCode(), 1); // taken
}

QTEST_GUILESS_MAIN(TestSettingsMerge)
#include "tst_settingsmerge.moc"
