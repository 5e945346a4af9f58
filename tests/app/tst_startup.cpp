// Start-up: the command line and the names an installer looks for.
#include "app/CommandLine.h"
#include "app/InstallMutex.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// What an installer does: ask for an exclusive lock without waiting.
bool lockedByARunningCopy(const QString &path)
{
    // Opens without O_CREAT, so a name that was never created reads as free instead of being made
    // by the probe. O_CLOEXEC keeps the descriptor out of any child forked later.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false; // never created: nothing runs
    // The non-blocking exclusive flock fails while any other open file description holds a lock on
    // the file, even one opened by this same process. Any failure is taken as busy. Closing the
    // descriptor drops a lock taken here on success, so the probe leaves nothing held.
    const bool busy = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return busy;
}

// The check the README gives installers: opens the machine-wide file without creating it.
QString installerCheck(const QString &name)
{
    const QByteArray command = "f='/dev/shm/Global\\" + name.toUtf8() +
                               "'; [ -e \"$f\" ] && { flock --nonblock --exclusive 9 || echo \"Kestrone is "
                               "running\"; } 9<\"$f\"; true";
    // popen runs the text through /bin/sh and hands back only its standard output for reading.
    FILE *shell = ::popen(command.constData(), "r");
    if (!shell)
        return QStringLiteral("popen failed");
    // At most 255 bytes are read, which is plenty for the one message line.
    char buffer[256] = {};
    const size_t got = std::fread(buffer, 1, sizeof buffer - 1, shell);
    ::pclose(shell);
    // Only the bytes actually read are converted. trimmed drops the newline from echo, so a check
    // that printed nothing comes back as an empty string.
    return QString::fromLocal8Bit(buffer, qsizetype(got)).trimmed();
}

// A copy of the program run by another account: a child process that takes the names as user
// `uid` and reports over `report` whether it holds the machine-wide one, then waits to be
// killed.
pid_t runCopyAs(uid_t uid, const QString &name, int report)
{
    // The parent returns the child's pid at once. Only the child goes on to switch user and take
    // the names.
    const pid_t child = ::fork();
    if (child != 0)
        return child;
    qunsetenv("XDG_RUNTIME_DIR");
    // Supplementary groups are dropped and the group id is set while the process is still root;
    // once setresuid has given up root, neither call would be allowed any more. If any of the
    // three fails, the child exits with status 1 and writes no report.
    if (::setgroups(0, nullptr) != 0 || ::setresgid(uid, uid, uid) != 0 || ::setresuid(uid, uid, uid) != 0)
        ::_exit(1);
    // The mutex lives until the process ends. pause() keeps the child asleep, so the names stay
    // held until the parent's SIGKILL, and no destructor ever runs.
    TInstallMutex held(name);
    const char c = held.GlobalHandle >= 0 ? 'y' : 'n';
    (void)!::write(report, &c, 1);
    ::pause();
    ::_exit(0);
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
    void commandOptions_data();
    void commandOptions();
    void everyOptionListed();
    void namesHeldWhileRunning();
    void namesReleasedByACrash();
    void machineWideNameForTwoUsers();

private:
    // The test's pid goes into the name, for example KestroneTest-4242, so runs in parallel use
    // different local and machine-wide files.
    QString m_name = QStringLiteral("KestroneTest-%1").arg(::getpid());
};

void TestStartup::hideSwitch_data()
{
    QTest::addColumn<QString>("argument");
    QTest::addColumn<bool>("hides");
    // Only the exact lowercase forms /hide, -hide and --hide hide. Another case, a missing prefix,
    // a longer word or a trailing blank does not.
    QTest::newRow("/hide") << "/hide" << true;
    QTest::newRow("-hide") << "-hide" << true;
    QTest::newRow("/HIDE") << "/HIDE" << false;
    QTest::newRow("hide") << "hide" << false;
    QTest::newRow("/hidden") << "/hidden" << false;
    QTest::newRow("--hide") << "--hide" << true;
    QTest::newRow("/hide ") << "/hide " << false;
}

void TestStartup::hideSwitch()
{
    QFETCH(QString, argument);
    QFETCH(bool, hides);
    QCOMPARE(IsHideSwitch(argument), hides);
    // The parsed Hide flag has to agree with IsHideSwitch for the same argument.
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
    // A --config with no value after it is an error and leaves ConfigFile empty.
    QTest::newRow("config without value") << QStringList{"--config"} << false << ""
                                          << "" << true << false;
    // --interface without --scan is an error, yet the value is still recorded.
    QTest::newRow("interface without scan") << QStringList{"--interface", "eth0"} << false << ""
                                            << "eth0" << true << false;
    QTest::newRow("fast scan") << QStringList{"--scan", "--fast"} << true << ""
                               << "" << false << true;
    // --fast without --scan is also an error, while Fast is still set.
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
    // The help text is checked on every row, whatever the arguments were.
    QVERIFY(CommandLineHelp().contains(QStringLiteral("1 unknown devices were listed")));
}

// The settings commands and --json: what each takes, and what goes together.
void TestStartup::commandOptions_data()
{
    QTest::addColumn<QStringList>("arguments");
    // The column holds the enum as an int and is compared as an int.
    QTest::addColumn<int>("settings"); // TSettingsCommand
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<bool>("json");
    QTest::addColumn<bool>("error");
    const int none = int(TSettingsCommand::None);
    const int set = int(TSettingsCommand::Set);
    QTest::newRow("settings") << QStringList{"--settings"} << int(TSettingsCommand::List) << QStringList{}
                              << false << false;
    // --set reads key/value pairs, and a value may be empty. Here the next key slot holds
    // --config, which ends the list, so that option is parsed as usual.
    QTest::newRow("set pairs, then an option")
        << QStringList{"--set", "General/RescanFreq", "5", "Advanced/MailServer", "", "--config", "x.cfg"}
        << set << QStringList{"General/RescanFreq", "5", "Advanced/MailServer", ""} << false << false;
    // In a value slot, text that looks like an option is taken as the value.
    QTest::newRow("set takes a value as it is")
        << QStringList{"--set", "Advanced/Recipients", "--x"} << set
        << QStringList{"Advanced/Recipients", "--x"} << false << false;
    // An odd count is an error, and the lone key is still kept in SettingsArguments.
    QTest::newRow("set without a value") << QStringList{"--set", "General/RescanFreq"} << set
                                         << QStringList{"General/RescanFreq"} << false << true;
    QTest::newRow("set without anything") << QStringList{"--set"} << set << QStringList{} << false << true;
    QTest::newRow("set-password") << QStringList{"--set-password", "Advanced/MailPassword"}
                                  << int(TSettingsCommand::SetPassword)
                                  << QStringList{"Advanced/MailPassword"} << false << false;
    QTest::newRow("set-password without a key")
        << QStringList{"--set-password"} << int(TSettingsCommand::SetPassword) << QStringList{} << false
        << true;
    // A settings command together with --scan is an error, but Settings still reads List.
    QTest::newRow("settings with scan") << QStringList{"--scan", "--settings"} << int(TSettingsCommand::List)
                                        << QStringList{} << false << true;
    // A second settings command is an error. The first one stays, and the pair after --set is not
    // recorded.
    QTest::newRow("two settings commands") << QStringList{"--settings", "--set", "a", "b"}
                                           << int(TSettingsCommand::List) << QStringList{} << false << true;
    QTest::newRow("json scan") << QStringList{"--scan", "--json"} << none << QStringList{} << true << false;
    QTest::newRow("json listing") << QStringList{"--json", "--devices"} << none << QStringList{} << true
                                  << false;
    // --json alone is an error, and so is --json with a change such as --known. It is accepted
    // with --scan or --devices.
    QTest::newRow("json alone") << QStringList{"--json"} << none << QStringList{} << true << true;
    QTest::newRow("json with a change")
        << QStringList{"--known", "AABBCC000001", "--json"} << none << QStringList{} << true << true;
}

void TestStartup::commandOptions()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, settings);
    QFETCH(QStringList, values);
    QFETCH(bool, json);
    QFETCH(bool, error);
    const TCommandLine line = ParseCommandLine(arguments);
    QCOMPARE(!line.Error.isEmpty(), error);
    QCOMPARE(int(line.Settings), settings);
    QCOMPARE(line.SettingsArguments, values);
    QCOMPARE(line.Json, json);
}

// Every option is parsed, and listed by the help, the manual page and the bash completion.
void TestStartup::everyOptionListed()
{
    QFile manual(QStringLiteral(KESTRONE_MAN_PAGE));
    QVERIFY(manual.open(QIODevice::ReadOnly));
    const QString manText = QString::fromUtf8(manual.readAll());
    QProcess bash;
    // Under bash -c, "_" becomes $0 and the completion file becomes $1. The script sources the
    // file, sets up a command line whose word 1 is "--", calls _kestrone and prints each reply on
    // a line of its own.
    bash.start(QStringLiteral("bash"),
               {QStringLiteral("-c"),
                QStringLiteral("source \"$1\"; COMP_WORDS=(kestrone --); COMP_CWORD=1; _kestrone; "
                               "printf '%s\\n' \"${COMPREPLY[@]}\""),
                QStringLiteral("_"), QStringLiteral(KESTRONE_BASH_COMPLETION)});
    QVERIFY(bash.waitForFinished(10000));
    QStringList completed =
        QString::fromUtf8(bash.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QStringList options = CommandLineOptions();
    // Both lists are sorted, so only their contents count, not their order.
    completed.sort();
    options.sort();
    QCOMPARE(completed, options);
    for (const QString &option : CommandLineOptions()) {
        // An option given alone may still fail for another reason, such as a missing value, but it
        // must never be reported as unknown.
        const TCommandLine line = ParseCommandLine({option});
        QVERIFY2(!line.Error.startsWith(QStringLiteral("Unknown option")), qPrintable(option));
        QVERIFY2(CommandLineHelp().contains(option), qPrintable(option));
        QString manForm = option;
        // Man page source writes each hyphen as \-, so --scan is looked for as \-\-scan.
        manForm.replace(QLatin1Char('-'), QStringLiteral("\\-"));
        QVERIFY2(manText.contains(manForm), qPrintable(option));
    }
    QVERIFY(ParseCommandLine({QStringLiteral("--version")}).Version);
    QVERIFY(manText.contains(QStringLiteral(".SH EXIT STATUS")));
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
        // A second copy also gets its local handle, so the names do not stop a second start.
        TInstallMutex second(m_name); // a second copy starts normally
        QVERIFY(second.LocalHandle >= 0);
        // flock locks belong to the open file description, so the test's own fresh descriptor
        // conflicts with the ones the mutexes hold.
        QVERIFY(lockedByARunningCopy(local));
        QVERIFY(lockedByARunningCopy(global));
    }
    // Both mutexes are gone here, and their locks with them. Their files stay on disk, which is
    // why the machine-wide one is removed by hand.
    QVERIFY(!lockedByARunningCopy(local));
    QVERIFY(!lockedByARunningCopy(global));
    QFile::remove(global);
}

void TestStartup::namesReleasedByACrash()
{
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    int ready[2];
    // The pipe lets the parent wait until the child has taken the names before it probes.
    QVERIFY(::pipe(ready) == 0);
    const pid_t child = ::fork();
    if (child == 0) {
        // The child inherits XDG_RUNTIME_DIR from above, so it uses the same LocalPath as the
        // parent's checks.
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
    // SIGKILL runs no destructor. The kernel still drops the flock locks when the dead process's
    // descriptors close.
    QVERIFY(!lockedByARunningCopy(TInstallMutex::LocalPath(m_name)));
    QVERIFY(!lockedByARunningCopy(TInstallMutex::GlobalPath(m_name)));
    QFile::remove(TInstallMutex::GlobalPath(m_name));
    ::close(ready[0]);
    ::close(ready[1]);
}

void TestStartup::machineWideNameForTwoUsers()
{
    // fs.protected_regular refuses O_CREAT on another user's file in a shared sticky folder
    // such as /dev/shm, even when the file exists.  Two accounts (plain user ids, no login
    // needed) run copies; the second must still hold the machine-wide name, and the installer
    // check must tell the truth before and after.
    if (::geteuid() != 0)
        QSKIP("needs root to switch users and fs.protected_regular");
    QFile knob(QStringLiteral("/proc/sys/fs/protected_regular"));
    if (!knob.open(QIODevice::ReadWrite))
        QSKIP("fs.protected_regular cannot be changed here");
    // The current value is saved, and the scope guard writes it back even when a check below fails
    // and returns early.
    const QByteArray saved = knob.readAll().trimmed();
    auto restore = qScopeGuard([&] {
        knob.seek(0);
        knob.write(saved + "\n");
        knob.flush();
    });
    // readAll left the position at the end of the file, so the write has to go back to the start.
    knob.seek(0);
    QVERIFY(knob.write("1\n") == 2 && knob.flush());

    const QString global = TInstallMutex::GlobalPath(m_name);
    // Removing any leftover file means the first copy is the one that creates the machine-wide
    // file.
    QFile::remove(global);
    auto cleanUp = qScopeGuard([&] {
        QFile::remove(global);
        for (uid_t uid : {61001u, 61002u})
            QFile::remove(QStringLiteral("/dev/shm/%1-%2").arg(m_name).arg(uid));
    });
    // Before any copy runs, the file does not exist, so the check prints nothing.
    QCOMPARE(installerCheck(m_name), QString());

    int pipes[2];
    QVERIFY(::pipe(pipes) == 0);
    // Each read waits for that child's report before the next child is forked, so the two reports
    // on the shared pipe cannot swap places.
    const pid_t first = runCopyAs(61001, m_name, pipes[1]);
    char held = 0;
    QCOMPARE(::read(pipes[0], &held, 1), ssize_t(1));
    QCOMPARE(held, 'y');
    const pid_t second = runCopyAs(61002, m_name, pipes[1]);
    QCOMPARE(::read(pipes[0], &held, 1), ssize_t(1));
    QCOMPARE(held, 'y'); // opened the first user's file
    // With both copies holding the file, the installer check run from the test process sees the
    // lock.
    QCOMPARE(installerCheck(m_name), QStringLiteral("Kestrone is running"));

    for (pid_t child : {first, second}) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
    ::close(pipes[0]);
    ::close(pipes[1]);
    // After both children are reaped, the file is still there but nobody holds it, so the check
    // prints nothing again.
    QCOMPARE(installerCheck(m_name), QString()); // the file stays, nothing holds it
    QVERIFY(QFile::exists(global));
}

QTEST_APPLESS_MAIN(TestStartup)
#include "tst_startup.moc"
