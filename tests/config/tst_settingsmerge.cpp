#include "AsNobody.h"
#include "config/SettingsFile.h"
#include "config/SettingsLock.h"
#include "config/SettingsMerge.h"

#include "lang/KesError.h"

#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Whether another holder has the lock (flock excludes other descriptors of this process too).
bool lockTaken(const QString &lockName)
{
    const int fd = ::open(QFile::encodeName(lockName).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool taken = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return taken;
}

// A secret store that takes its time: each call first runs what the test gives it (another
// writer's save, the quit handler's save), inside an event loop of its own as a desktop store's
// call does, and then gives no answer.  It notes whether the lock was held meanwhile.
class TSlowPasswords : public TPasswordStore
{
public:
    std::function<void()> during;
    QString lockName;
    bool lockHeldDuringCall = false;
    int calls = 0;

    Status Read(const QString &, QString *password) override
    {
        password->clear();
        return call();
    }
    Status Write(const QString &, const QString &) override { return call(); }
    Status Remove(const QString &) override { return call(); }
    QString LastError() const override { return QStringLiteral("no answer"); }

private:
    Status call()
    {
        ++calls;
        if (!lockName.isEmpty() && lockTaken(lockName))
            lockHeldDuringCall = true;
        QEventLoop loop;
        if (during)
            QTimer::singleShot(10, &loop, std::exchange(during, nullptr));
        QTimer::singleShot(100, &loop, &QEventLoop::quit); // the store never answers
        loop.exec();
        return Status::Unavailable;
    }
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
            item.Known = parts[0].startsWith('K');
            item.Watch = parts[0].endsWith('W');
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
                     .arg(FormatHWAddr(item.HWAddr).right(2),
                          QString(item.Known ? "K" : "-") + (item.Watch ? "W" : ""), item.Comment)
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
    void specialKeysJoined();
    void lockIsExclusive();
    void saveDuringLoadIsJoined();
    void saveDuringSaveIsDeferred();
    void lockWaitIsBounded_data();
    void lockWaitIsBounded();
    void foreignLockFile_data();
    void foreignLockFile();
    void linkedPathSharesTheLock_data();
    void linkedPathSharesTheLock();
    void rootKeepsTheOwner();

private:
    // Another writer: loads the file, applies the script, saves.
    void writeOnce(const QString &script);
    QString describeFile();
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
        {"forgotten, unmarked there", "01=K,a,1 02=K,b,1", "-01", "01=-,a,1", "01=-,a,1 02=K,b,1", 30},
        {"forgotten, comment changed there", "01=K,a,1", "-01", "01=K,b,1", "01=K,b,1", 30},
        {"forgotten, seen again there", "01=K,a,1 02=K,b,1", "-01", "01=K,a,5", "01=-,,5 02=K,b,1", 30},
        {"forgotten, seen again and marked there", "01=-,a,1", "-01", "01=K,a,5", "01=K,a,5", 30},
        {"both forget", "01=K,a,1 02=K,b,1", "-01", "-01", "02=K,b,1", 30},
        {"watch here, seen there", "01=K,nas,1", "01=KW,nas,1", "01=K,nas,6", "01=KW,nas,6", 30},
        {"unwatch here, comment there", "01=-W,cam,1", "01=-,cam,1", "01=-W,door,1", "01=-,door,1", 30},
        {"forgotten, watched there", "01=K,a,1", "-01", "01=KW,a,1", "01=KW,a,1", 30},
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

    writeOnce(base);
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

// The special keys go through the one reader in the merge too: a MAC form and a password the
// other writer stored are taken, a range list it left unreadable counts as unchanged.
void TestSettingsMerge::specialKeysJoined()
{
    TSettingsFile window(&m_passwords);
    TSettings settings;
    TDeviceList cache;
    window.LoadSettings(settings, cache, *m_language);
    settings.CustomRanges.FromText("10.0.0.1-10.0.0.5");
    window.SaveSettings(settings, cache, *m_language);

    TXMLConfig other;
    other.Open(m_fileName);
    other.SetText("Advanced/CustRange", "not a range");
    other.SetText("View/MACDelim", ":");
    other.SetText("Advanced/MailPassword", "theirs");
    other.Flush();

    settings.RescanFreq = 11;
    window.SaveSettings(settings, cache, *m_language);
    QVERIFY(window.LastSaveJoined());
    QCOMPARE(settings.CustomRanges.ToText(), QString("10.0.0.1-10.0.0.5"));
    QCOMPARE(settings.MACDelimiter, QChar(':'));
    QCOMPARE(settings.MailPassword, QString("theirs"));
    TXMLConfig file;
    file.Open(m_fileName);
    QCOMPARE(file.GetText("Advanced/CustRange"), QString("10.0.0.1-10.0.0.5"));
    QCOMPARE(file.GetText("View/MACDelim"), QString(":"));
    QCOMPARE(file.GetInteger("General/RescanFreq", 0), 11);
}

void TestSettingsMerge::lockIsExclusive()
{
    const QString lockName = TSettingsLock::LockFileName(m_fileName);
    const mode_t mask = ::umask(022);
    TSettingsLock held(m_fileName);
    ::umask(mask);
    QVERIFY(held.Locked());
    // It holds nothing: readable by all, so that another user's program can still take it.
    QCOMPARE(QFileInfo(lockName).permissions() & 0x0777, QFileDevice::Permissions(0x0644));
    QProcess probe;
    probe.start("flock", {"--nonblock", "--exclusive", lockName, "true"});
    QVERIFY(probe.waitForFinished());
    QCOMPARE(probe.exitCode(), 1); // taken
}

void TestSettingsMerge::writeOnce(const QString &script)
{
    TSettingsFile seed(&m_passwords);
    TSettings settings;
    TDeviceList cache;
    seed.LoadSettings(settings, cache, *m_language);
    apply(script, settings, cache, *m_language);
    seed.SaveSettings(settings, cache, *m_language);
}

QString TestSettingsMerge::describeFile()
{
    TSettingsFile reader(&m_passwords);
    TSettings settings;
    TDeviceList cache;
    reader.LoadSettings(settings, cache, *m_language);
    return describe(cache) + QStringLiteral(" freq=") + QString::number(settings.RescanFreq);
}

// Another writer saves while this one loads (here while the secret store is asked, which can
// take seconds): its save counts as unseen, so this writer's next save joins it.
void TestSettingsMerge::saveDuringLoadIsJoined()
{
    writeOnce("01=-,,1 02=-,,1");
    TSlowPasswords slow;
    slow.during = [this] {
        writeOnce("02=K,printer,1");
    };
    TSettingsFile window(&slow);
    TSettings settings;
    TDeviceList cache;
    window.LoadSettings(settings, cache, *m_language);
    QCOMPARE(slow.calls, 1);
    apply("01=K,router,1", settings, cache, *m_language);
    window.SaveSettings(settings, cache, *m_language);
    QVERIFY(window.LastSaveJoined());
    QCOMPARE(describeFile(), QString("01=K,router,1 02=K,printer,1 freq=30"));
}

// A quit arrives while a save waits for the secret store: the quit handler's save does not
// start a second save (which would wait for the first one's lock for ever) but is done by the
// running one when it ends; the store is never asked while the lock is held.
void TestSettingsMerge::saveDuringSaveIsDeferred()
{
    writeOnce("01=-,,1");
    TSlowPasswords slow;
    slow.lockName = TSettingsLock::LockFileName(m_fileName);
    TSettingsFile window(&slow);
    TSettings settings;
    TDeviceList cache;
    window.LoadSettings(settings, cache, *m_language);
    bool nestedReturned = false;
    bool nestedSawRunning = false;
    slow.during = [&] {
        // The quit handler: its last change, then its save.
        apply("01=K,last,1 freq=12", settings, cache, *m_language);
        nestedSawRunning = window.SaveRunning();
        window.SaveSettings(settings, cache, *m_language);
        nestedReturned = true;
    };
    settings.MailPassword = QStringLiteral("changed"); // the store is asked during the save
    window.SaveSettings(settings, cache, *m_language);
    QVERIFY(nestedReturned);
    QVERIFY(nestedSawRunning);
    QVERIFY(!slow.lockHeldDuringCall);
    QVERIFY(!window.SaveRunning());
    QCOMPARE(describeFile(), QString("01=K,last,1 freq=12"));
}

// Waiting for another holder of the lock: bounded, and the thread's events are served meanwhile.
void TestSettingsMerge::lockWaitIsBounded_data()
{
    QTest::addColumn<int>("releaseAfterMs"); // -1: held throughout
    QTest::addColumn<bool>("saved");
    QTest::newRow("released during the wait") << 300 << true;
    QTest::newRow("held throughout") << -1 << false;
}

void TestSettingsMerge::lockWaitIsBounded()
{
    QFETCH(int, releaseAfterMs);
    QFETCH(bool, saved);
    writeOnce("01=-,,1");
    const QByteArray before = [this] {
        QFile file(m_fileName);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    TSettingsFile window(&m_passwords);
    window.SetLockWait(1500);
    TSettings settings;
    TDeviceList cache;
    window.LoadSettings(settings, cache, *m_language);
    apply("01=K,mine,1", settings, cache, *m_language);

    auto holder = std::make_unique<TSettingsLock>(m_fileName, 0);
    QVERIFY(holder->Locked());
    bool served = false;
    QTimer::singleShot(20, [&served] { served = true; });
    if (releaseAfterMs >= 0)
        QTimer::singleShot(releaseAfterMs, [&holder] { holder.reset(); });
    QString error;
    try {
        window.SaveSettings(settings, cache, *m_language);
    } catch (const KesError &e) {
        error = e.message();
    }
    QVERIFY(served);
    if (saved) {
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(describeFile(), QString("01=K,mine,1 freq=30"));
        return;
    }
    QVERIFY2(error.contains(TSettingsLock::LockFileName(m_fileName)), qPrintable(error));
    QFile file(m_fileName);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
    // The next save tries again.
    holder.reset();
    window.SaveSettings(settings, cache, *m_language);
    QCOMPARE(describeFile(), QString("01=K,mine,1 freq=30"));
}

// A lock file this user cannot write is taken read-only; one it cannot open at all, or a link,
// refuses the save with a message naming the file and its owner (nothing goes on unlocked).
// Root opens anything, so there the lock is tried in a child process as an unprivileged user.
void TestSettingsMerge::foreignLockFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("locked");
    QTest::addColumn<QString>("message"); // a part of the refusal
    QTest::newRow("readable only") << "readable" << true << QString();
    QTest::newRow("readable only, held by its owner") << "held" << false << "in use";
    QTest::newRow("no access") << "none" << false << "owner";
    QTest::newRow("dangling link") << "dangling" << false << "owner";
    QTest::newRow("link to a file") << "link" << false << "owner";
}

void TestSettingsMerge::foreignLockFile()
{
    QFETCH(QString, kind);
    QFETCH(bool, locked);
    QFETCH(QString, message);
    const bool root = ::geteuid() == 0;
    QTemporaryDir dir;
    QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::Permissions(0x7777)));
    const QString settings = dir.filePath("Kestrone.cfg");
    const QString lockName = TSettingsLock::LockFileName(settings);
    const QString target = dir.filePath("elsewhere");
    const auto makeLockFile = [&](QFileDevice::Permissions rights) {
        QFile file(lockName);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.setPermissions(rights));
    };
    // As root the files are root's and the child is another user; otherwise the rights alone
    // keep this user out.
    const QFileDevice::Permissions readable =
        root ? QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther : QFile::ReadOwner;
    int held = -1;
    const auto release = qScopeGuard([&held] {
        if (held >= 0)
            ::close(held);
    });
    if (kind == "readable" || kind == "held") {
        makeLockFile(readable);
        if (kind == "held") {
            held = ::open(QFile::encodeName(lockName).constData(), O_RDONLY | O_CLOEXEC);
            QVERIFY(held >= 0 && ::flock(held, LOCK_EX) == 0);
        }
    } else if (kind == "none") {
        makeLockFile(root ? QFile::ReadOwner | QFile::WriteOwner : QFileDevice::Permissions());
    } else if (kind == "dangling") {
        QVERIFY(QFile::link(target, lockName));
    } else {
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(QFile::link(target, lockName));
    }
    if (QTest::currentTestFailed())
        return;

    // 0: as expected; 1: locked against the expectation; 2: refused with another message.
    const auto check = [&]() -> int {
        const TSettingsLock lock(settings, 0);
        if (lock.Locked())
            return locked ? 0 : 1;
        if (locked)
            return 3;
        return lock.Error().contains(lockName) && lock.Error().contains(message) ? 0 : 2;
    };
    const int outcome = root ? RunAsNobody(check) : check();
    QCOMPARE(outcome, 0);
    if (kind == "dangling")
        QVERIFY(!QFileInfo::exists(target)); // the link's target is never made
}

// One file reached through a link and through its real path: both writers take one lock.
void TestSettingsMerge::linkedPathSharesTheLock_data()
{
    QTest::addColumn<QString>("linkKind");
    QTest::newRow("link to the file") << "file";
    QTest::newRow("link to its folder") << "folder";
    QTest::newRow("link to a file not yet written") << "dangling";
}

void TestSettingsMerge::linkedPathSharesTheLock()
{
    QFETCH(QString, linkKind);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir("real"));
    const QString real = dir.filePath("real/Kestrone.cfg");
    if (linkKind != "dangling") {
        QFile file(real);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<CONFIG/>");
    }
    const QString linked =
        linkKind == "folder" ? dir.filePath("linked/Kestrone.cfg") : dir.filePath("linked.cfg");
    QVERIFY(QFile::link(linkKind == "folder" ? dir.filePath("real") : real,
                        linkKind == "folder" ? dir.filePath("linked") : linked));

    const TSettingsLock byRealPath(real, 0);
    QVERIFY(byRealPath.Locked());
    const TSettingsLock byLink(linked, 0);
    QVERIFY(!byLink.Locked());
    QCOMPARE(TSettingsLock::ResolvedFileName(linked), TSettingsLock::ResolvedFileName(real));
}

// Root saving a user's file leaves it, and the lock file it makes, the user's.
void TestSettingsMerge::rootKeepsTheOwner()
{
    if (::geteuid() != 0)
        QSKIP("only root can give files away");
    writeOnce("01=-,,1");
    QFile::remove(TSettingsLock::LockFileName(m_fileName));
    const QByteArray name = QFile::encodeName(m_fileName);
    QCOMPARE(::chown(name.constData(), 65534, 65534), 0);
    TSettingsFile sudo(&m_passwords);
    TSettings settings;
    TDeviceList cache;
    sudo.LoadSettings(settings, cache, *m_language);
    apply("01=K,mine,1", settings, cache, *m_language);
    sudo.SaveSettings(settings, cache, *m_language);
    for (const QString &path : {m_fileName, TSettingsLock::LockFileName(m_fileName)}) {
        struct stat info = {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
        QCOMPARE(int(info.st_uid), 65534);
        QCOMPARE(int(info.st_gid), 65534);
    }
    QCOMPARE(describeFile(), QString("01=K,mine,1 freq=30"));
}

QTEST_GUILESS_MAIN(TestSettingsMerge)
#include "tst_settingsmerge.moc"
