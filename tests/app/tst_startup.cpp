// Start-up: the command line and the names an installer looks for.
#include "app/CommandLine.h"
#include "app/InstallMutex.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// What an installer does: ask for an exclusive lock without waiting.
bool lockedByARunningCopy(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false; // never created: nothing runs
    const bool busy = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return busy;
}

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void hideSwitch_data();
    void hideSwitch();
    void options_data();
    void options();
    void namesHeldWhileRunning();
    void namesReleasedByACrash();

private:
    QString m_name = QStringLiteral("KestroneTest-%1").arg(::getpid());
};

void TestStartup::hideSwitch_data()
{
    QTest::addColumn<QString>("argument");
    QTest::addColumn<bool>("hides");
    QTest::newRow("/hide") << "/hide" << true;
    QTest::newRow("-hide") << "-hide" << true;
    QTest::newRow("/HIDE") << "/HIDE" << false;
    QTest::newRow("hide") << "hide" << false;
    QTest::newRow("/hidden") << "/hidden" << false;
    QTest::newRow("--hide") << "--hide" << false;
    QTest::newRow("/hide ") << "/hide " << false;
}

void TestStartup::hideSwitch()
{
    QFETCH(QString, argument);
    QFETCH(bool, hides);
    QCOMPARE(IsHideSwitch(argument), hides);
    if (!argument.startsWith(QLatin1String("--")))
        QCOMPARE(ParseCommandLine({QStringLiteral("x"), argument}).Hide, hides);
}

void TestStartup::options_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("scan");
    QTest::addColumn<QString>("config");
    QTest::addColumn<QString>("interfaceName");
    QTest::addColumn<bool>("error");
    QTest::addColumn<bool>("fast");
    QTest::newRow("nothing") << QStringList{} << false << ""
                             << "" << false << false;
    QTest::newRow("scan with config and interface")
        << QStringList{"--scan", "--config", "/tmp/a b.cfg", "--interface", "eth1"} << true << "/tmp/a b.cfg"
        << "eth1" << false << false;
    QTest::newRow("equals forms") << QStringList{"--scan", "--config=x.cfg", "--interface=wlan0"} << true
                                  << "x.cfg"
                                  << "wlan0" << false << false;
    QTest::newRow("config without value") << QStringList{"--config"} << false << ""
                                          << "" << true << false;
    QTest::newRow("interface without scan") << QStringList{"--interface", "eth0"} << false << ""
                                            << "eth0" << true << false;
    QTest::newRow("fast scan") << QStringList{"--scan", "--fast"} << true << ""
                               << "" << false << true;
    QTest::newRow("fast without scan") << QStringList{"--fast"} << false << ""
                                       << "" << true << true;
    QTest::newRow("unknown option") << QStringList{"--frobnicate"} << false << ""
                                    << "" << true << false;
}

void TestStartup::options()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, scan);
    QFETCH(QString, config);
    QFETCH(QString, interfaceName);
    QFETCH(bool, error);
    QFETCH(bool, fast);
    const TCommandLine line = ParseCommandLine(arguments);
    QCOMPARE(line.Fast, fast);
    QCOMPARE(line.Scan, scan);
    QCOMPARE(line.ConfigFile, config);
    QCOMPARE(line.InterfaceName, interfaceName);
    QCOMPARE(!line.Error.isEmpty(), error);
    QVERIFY(CommandLineHelp().contains(QStringLiteral("1 unknown devices were listed")));
}

void TestStartup::namesHeldWhileRunning()
{
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    const QString local = TInstallMutex::LocalPath(m_name);
    const QString global = TInstallMutex::GlobalPath(m_name);
    QCOMPARE(local, runtime.path() + QLatin1Char('/') + m_name);
    QVERIFY(global.endsWith(QStringLiteral("/Global\\") + m_name));
    {
        TInstallMutex first(m_name);
        QVERIFY(first.LocalHandle >= 0);
        QVERIFY(first.GlobalHandle >= 0);
        TInstallMutex second(m_name); // a second copy starts normally
        QVERIFY(second.LocalHandle >= 0);
        QVERIFY(lockedByARunningCopy(local));
        QVERIFY(lockedByARunningCopy(global));
    }
    QVERIFY(!lockedByARunningCopy(local));
    QVERIFY(!lockedByARunningCopy(global));
    QFile::remove(global);
}

void TestStartup::namesReleasedByACrash()
{
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    int ready[2];
    QVERIFY(::pipe(ready) == 0);
    const pid_t child = ::fork();
    if (child == 0) {
        TInstallMutex held(m_name);
        char c = 1;
        (void)!::write(ready[1], &c, 1);
        ::pause(); // until killed
        ::_exit(0);
    }
    char c;
    QCOMPARE(::read(ready[0], &c, 1), ssize_t(1));
    QVERIFY(lockedByARunningCopy(TInstallMutex::LocalPath(m_name)));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    QVERIFY(!lockedByARunningCopy(TInstallMutex::LocalPath(m_name)));
    QVERIFY(!lockedByARunningCopy(TInstallMutex::GlobalPath(m_name)));
    QFile::remove(TInstallMutex::GlobalPath(m_name));
    ::close(ready[0]);
    ::close(ready[1]);
}

QTEST_APPLESS_MAIN(TestStartup)
#include "tst_startup.moc"
