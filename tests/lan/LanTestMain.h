#pragma once

// main() for tests that probe the test LAN (kestrone_add_lan_test) or need root for namespaces
// of their own.

#include "LanEnv.h"

#include <QCoreApplication>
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
