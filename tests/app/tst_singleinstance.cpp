// One window per user and settings file: the built program started again on the same file hands
// the request to the running copy and leaves; on another file it runs alongside.  The copies run
// on the offscreen platform with settings files of their own and no adapter chosen, so they
// never scan.
#include "ProgramRun.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <functional>
#include <memory>
#include <sys/stat.h>

namespace {

QProcessEnvironment programEnvironment(const QTemporaryDir &dir)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("xdg")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.filePath(QStringLiteral("run")));
    return env;
}

// The sockets the copies listen on.
qsizetype socketCount(const QTemporaryDir &dir)
{
    return QDir(dir.filePath(QStringLiteral("run")))
        .entryList({QStringLiteral("kestrone-*")}, QDir::System | QDir::Files)
        .size();
}

// When the socket file at `path` was made (nanoseconds), 0 when there is none.
qint64 madeAt(const QString &path)
{
    struct stat info = {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return qint64(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
}

QString onlySocket(const QTemporaryDir &dir)
{
    const QStringList names = QDir(dir.filePath(QStringLiteral("run")))
                                  .entryList({QStringLiteral("kestrone-*")}, QDir::System | QDir::Files);
    return names.size() == 1 ? dir.filePath(QStringLiteral("run/") + names.first()) : QString();
}

// A copy with a window on `config`, listening once this returns (when `listening` holds).
std::unique_ptr<QProcess> startWindow(const QTemporaryDir &dir, const QString &config,
                                      const std::function<bool()> &listening)
{
    auto program = std::make_unique<QProcess>();
    program->setProcessEnvironment(programEnvironment(dir));
    program->setProcessChannelMode(QProcess::ForwardedChannels);
    program->start(QStringLiteral(KESTRONE_PROGRAM), {QStringLiteral("--config"), config});
    if (!program->waitForStarted(10000))
        return nullptr;
    QDeadlineTimer deadline(20000);
    while (!listening() && program->state() == QProcess::Running && !deadline.hasExpired())
        QTest::qWait(50);
    return program;
}

void endWindow(QProcess &program)
{
    if (program.state() != QProcess::Running)
        return;
    ::kill(pid_t(program.processId()), SIGTERM);
    if (!program.waitForFinished(20000))
        program.kill();
}

} // namespace

class TestSingleInstance : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void secondStart_data();
    void secondStart();
    void staleSocketAfterACrash();
};

void TestSingleInstance::secondStart_data()
{
    QTest::addColumn<QString>("secondConfig"); // relative to the folder
    QTest::addColumn<QStringList>("secondOptions");
    QTest::addColumn<bool>("handedOver");
    QTest::addColumn<QByteArray>("said");
    QTest::newRow("same file") << "Kestrone.cfg" << QStringList() << true
                               << QByteArray("its window was brought to the front");
    QTest::newRow("same file through a link")
        << "link/Kestrone.cfg" << QStringList() << true << QByteArray("its window was brought to the front");
    QTest::newRow("same file, started hidden")
        << "Kestrone.cfg" << QStringList{QStringLiteral("/hide")} << true << QByteArray("left as it is");
    QTest::newRow("another file") << "Other.cfg" << QStringList() << false << QByteArray();
}

void TestSingleInstance::secondStart()
{
    QFETCH(QString, secondConfig);
    QFETCH(QStringList, secondOptions);
    QFETCH(bool, handedOver);
    QFETCH(QByteArray, said);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("run")));
    QVERIFY(QFile::setPermissions(dir.filePath(QStringLiteral("run")),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QVERIFY(QFile::link(dir.path(), dir.filePath(QStringLiteral("link"))));
    const QString config = dir.filePath(QStringLiteral("Kestrone.cfg"));
    const std::unique_ptr<QProcess> first =
        startWindow(dir, config, [&dir] { return socketCount(dir) == 1; });
    QVERIFY(first);
    const auto cleanup = qScopeGuard([&first] { endWindow(*first); });
    QCOMPARE(socketCount(dir), 1);

    const QStringList arguments =
        secondOptions + QStringList{QStringLiteral("--config"), dir.filePath(secondConfig)};
    if (handedOver) {
        const TRun second = RunProgram(QStringLiteral(KESTRONE_PROGRAM), arguments, programEnvironment(dir));
        QCOMPARE(second.exitCode, 0);
        QVERIFY2(second.err.contains(said), second.err.constData());
        QVERIFY(second.err.contains(dir.filePath(secondConfig).toLocal8Bit()));
    } else {
        const std::unique_ptr<QProcess> second =
            startWindow(dir, dir.filePath(secondConfig), [&dir] { return socketCount(dir) == 2; });
        QVERIFY(second);
        QCOMPARE(socketCount(dir), 2); // a window of its own, listening for its file
        QCOMPARE(second->state(), QProcess::Running);
        endWindow(*second);
        QCOMPARE(second->exitCode(), 0);
    }
    QCOMPARE(first->state(), QProcess::Running); // took the request and goes on
    endWindow(*first);
    QCOMPARE(first->exitStatus(), QProcess::NormalExit);
    QCOMPARE(first->exitCode(), 0);
}

void TestSingleInstance::staleSocketAfterACrash()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("run")));
    QVERIFY(QFile::setPermissions(dir.filePath(QStringLiteral("run")),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QString config = dir.filePath(QStringLiteral("Kestrone.cfg"));
    const std::unique_ptr<QProcess> crashed =
        startWindow(dir, config, [&dir] { return socketCount(dir) == 1; });
    QVERIFY(crashed);
    const QString socket = onlySocket(dir);
    QVERIFY(!socket.isEmpty());
    crashed->kill(); // SIGKILL: the socket file stays behind
    QVERIFY(crashed->waitForFinished(10000));
    const qint64 stale = madeAt(socket);
    QVERIFY(stale != 0);

    // The next start finds nobody behind the file, runs and listens on a new one...
    const std::unique_ptr<QProcess> next = startWindow(dir, config, [&socket, stale] {
        const qint64 made = madeAt(socket);
        return made != 0 && made != stale;
    });
    QVERIFY(next);
    const auto cleanup = qScopeGuard([&next] { endWindow(*next); });
    QCOMPARE(next->state(), QProcess::Running);
    QVERIFY(madeAt(socket) != stale);
    // ...so that a start after it is handed to it.
    const TRun third = RunProgram(QStringLiteral(KESTRONE_PROGRAM), {QStringLiteral("--config"), config},
                                  programEnvironment(dir));
    QCOMPARE(third.exitCode, 0);
    QVERIFY2(third.err.contains("its window was brought to the front"), third.err.constData());
    QCOMPARE(next->state(), QProcess::Running);
}

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
