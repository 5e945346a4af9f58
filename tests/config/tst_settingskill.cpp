#include "config/SettingsFile.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

// A save killed at any moment leaves the file whole: either the content before or the content
// the save was writing, never a mix or nothing.
namespace {

class TNoPasswordStore : public TPasswordStore
{
public:
    Status Read(const QString &, QString *) override { return Status::Unavailable; }
    Status Write(const QString &, const QString &) override { return Status::Unavailable; }
    Status Remove(const QString &) override { return Status::Unavailable; }
    QString LastError() const override { return QStringLiteral("none"); }
};

QByteArray readAll(const QString &name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString &name, const QByteArray &content)
{
    QSaveFile file(name);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    QVERIFY(file.commit());
}

} // namespace

class TestSettingsKill : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void killedSaveLosesNothing();
};

void TestSettingsKill::killedSaveLosesNothing()
{
    QTemporaryDir dir;
    const QString fileName = dir.filePath("Kestrone.cfg");
    SetSettingsFilePath(fileName);
    TNoPasswordStore passwords;
    TLanguage language(QByteArray("[English]\r\n"));
    language.SelectLanguage("English");

    const int devices = 10000;
    QRandomGenerator random(7);
    TSettings settings;
    TDeviceList cache;
    {
        TSettingsFile first(&passwords);
        first.LoadSettings(settings, cache, language);
        for (int i = 0; i < devices; ++i) {
            THWAddr mac;
            for (auto &byte : mac.bytes)
                byte = uint8_t(random.bounded(256));
            TDeviceItem item = TDeviceItem::Create(mac);
            item.Comment = QStringLiteral("device %1").arg(i);
            item.LastSeen = 46000 + i / 86400.0;
            cache.Add(item);
        }
        first.SaveSettings(settings, cache, language);
    }
    const QByteArray before = readAll(fileName);

    // The save every child makes: every device seen a day later, every other one marked.
    TSettingsFile file(&passwords);
    file.LoadSettings(settings, cache, language);
    TDeviceList changed = cache;
    for (qsizetype i = 0; i < changed.Count(); ++i) {
        changed[i].LastSeen += 1;
        changed[i].Known = i % 2 == 0;
    }
    const auto saveInChild = [&]() -> pid_t {
        const pid_t child = fork();
        if (child == 0) {
            TSettings s = settings;
            TDeviceList c = changed;
            try {
                file.SaveSettings(s, c, language);
            } catch (...) {
                _exit(1);
            }
            _exit(0);
        }
        return child;
    };
    // Every run starts from the old file rewritten, which the saving side then reads and joins
    // before writing; the first run measures how long that takes.
    writeAll(fileName, before);
    QElapsedTimer timer;
    timer.start();
    pid_t child = saveInChild();
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const qint64 saveMicros = timer.nsecsElapsed() / 1000;
    const QByteArray after = readAll(fileName);
    QVERIFY(after != before);

    // The sanitizer run asks for fewer kills (every save there is many times slower); the
    // plain suite always makes the full 200.
    const int runs = qEnvironmentVariableIntValue("KESTRONE_KILL_RUNS") > 0
                         ? qEnvironmentVariableIntValue("KESTRONE_KILL_RUNS")
                         : 200;
    int lost = 0, old = 0, complete = 0;
    for (int run = 0; run < runs; ++run) {
        writeAll(fileName, before);
        child = saveInChild();
        QVERIFY(child > 0);
        ::usleep(useconds_t(random.bounded(saveMicros * 13 / 10 + 1)));
        ::kill(child, SIGKILL);
        QCOMPARE(waitpid(child, &status, 0), child);
        const QByteArray now = readAll(fileName);
        if (now == before)
            ++old;
        else if (now == after)
            ++complete;
        else
            ++lost;
    }
    std::printf(
        "killed saves: %d runs, %d lost data, %d left the old file, %d the new one (save takes %lld us)\n",
        runs, lost, old, complete, qlonglong(saveMicros));
    QCOMPARE(lost, 0);
}

QTEST_GUILESS_MAIN(TestSettingsKill)
#include "tst_settingskill.moc"
