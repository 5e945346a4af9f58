#pragma once

// main() for tests that probe the test LAN (kestrone_add_lan_test) or need root for namespaces
// of their own.

#include "LanEnv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QtTest>
#include <cstdio>
#include <unistd.h>

// main() of a test that probes the LAN: skipped (77) without root; as root it fails at once
// unless it runs inside the scanner's namespace with lan.env readable, so that nothing is ever
// probed outside the LAN.  KES_LAN_TEST_MAIN_WITH names the application class (QApplication
// for a window test, its header included before).
#define KES_LAN_TEST_MAIN(TestObject) KES_LAN_TEST_MAIN_WITH(TestObject, QCoreApplication)
#define KES_LAN_TEST_MAIN_WITH(TestObject, Application)                                                      \
    int main(int argc, char *argv[])                                                                         \
    {                                                                                                        \
        if (geteuid() != 0) {                                                                                \
            std::fprintf(stderr, "needs root and the test LAN; skipped\n");                                  \
            return 77;                                                                                       \
        }                                                                                                    \
        if (!TLanEnv::Get().IsLoaded() || !TLanEnv::Get().InScannerNamespace()) {                            \
            std::fprintf(stderr, "not inside the test LAN's scanner namespace (run it through "              \
                                 "tests/lan/in-scanner); nothing probed\n");                                 \
            return 1;                                                                                        \
        }                                                                                                    \
        Application app(argc, argv);                                                                         \
        TestObject tc;                                                                                       \
        QTEST_SET_MAIN_SOURCE_PATH                                                                           \
        return QTest::qExec(&tc, argc, argv);                                                                \
    }

// main() of a test that needs root but no LAN (it makes namespaces of its own): skipped (77)
// without root.
#define KES_ROOT_TEST_MAIN(TestObject)                                                                       \
    int main(int argc, char *argv[])                                                                         \
    {                                                                                                        \
        if (geteuid() != 0) {                                                                                \
            std::fprintf(stderr, "needs root (network namespaces); skipped\n");                              \
            return 77;                                                                                       \
        }                                                                                                    \
        QCoreApplication app(argc, argv);                                                                    \
        TestObject tc;                                                                                       \
        QTEST_SET_MAIN_SOURCE_PATH                                                                           \
        return QTest::qExec(&tc, argc, argv);                                                                \
    }

// Plugs a variant of the LAN in for one test and out again, whatever the test does: runs the
// script of tests/lan (lan-edge, lan-hostile) with "up", and with "down" when it goes.
class TLanVariant
{
public:
    explicit TLanVariant(const QString &script) : m_script(script) { ok = run(QStringLiteral("up")); }
    ~TLanVariant() { run(QStringLiteral("down")); }
    TLanVariant(const TLanVariant &) = delete;
    TLanVariant &operator=(const TLanVariant &) = delete;
    bool ok = false;

private:
    bool run(const QString &what) const
    {
        QString env = QString::fromLocal8Bit(qgetenv("KES_LAN_ENV"));
        if (env.isEmpty())
            env = QStringLiteral(KESTRONE_LAN_ENV);
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(QFileInfo(env).absoluteDir().filePath(m_script), {what});
        return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit &&
               process.exitCode() == 0;
    }

    QString m_script;
};
