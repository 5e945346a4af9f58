// The program saves its settings and quits cleanly on SIGTERM, SIGINT and SIGHUP, without a
// session manager.  It runs hidden on the offscreen platform with a settings file of its own
// and no adapter chosen, so it never scans.
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>

class TestQuitSignals : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void savesAndQuits_data();
    void savesAndQuits();
};

void TestQuitSignals::savesAndQuits_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

void TestQuitSignals::savesAndQuits()
{
    QFETCH(int, signal);
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("Kestrone.cfg"));
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("xdg")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QStringLiteral(KESTRONE_PROGRAM),
                  {QStringLiteral("/hide"), QStringLiteral("--config"), config});
    QVERIFY(program.waitForStarted(10000));
    QTest::qWait(1500); // running, nothing written yet
    QVERIFY(program.state() == QProcess::Running);
    QVERIFY(!QFile::exists(config));

    ::kill(pid_t(program.processId()), signal);
    QVERIFY(program.waitForFinished(20000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit); // not killed by the signal
    QCOMPARE(program.exitCode(), 0);
    QFile file(config);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().contains("RescanFreq"));
}

QTEST_GUILESS_MAIN(TestQuitSignals)
#include "tst_quitsignals.moc"
