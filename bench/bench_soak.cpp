// Soak: many consecutive scans of the scan cycle with fake probes and a pinned clock.  Prints
// resident memory, open file descriptors and threads at the start and at the end (they should
// stay flat) and every scan that did not end.
//
//     bench_soak [SCANS]   (default 1000)
#include "../tests/scan/FakeProbes.h"
#include "lang/LangClass.h"
#include "scan/ScanCycle.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

namespace {

long statusValue(const char *key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

long openDescriptors()
{
    return long(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size());
}

void printFigures(const char *when, int scans)
{
    std::printf("%-6s %6d scans  RSS %7ld KiB  fds %4ld  threads %3ld\n", when, scans, statusValue("VmRSS:"),
                openDescriptors(), statusValue("Threads:"));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int scans = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
    AppLanguage().SelectLanguage(QStringLiteral("English"));
    Clock::setNow(QDateTime(QDate(2026, 3, 10), QTime(14, 7, 42)));

    FakeNetwork net;
    net.echoDelayMs = 0;
    net.adapters.append(fakeAdapter(QStringLiteral("eth0"), QStringLiteral("10.0.0.5"),
                                    QStringLiteral("255.255.255.224"), fakeMac(2, 0, 0, 0, 0, 5)));
    for (int host = 1; host <= 12; ++host)
        net.addHost(QStringLiteral("10.0.0.%1").arg(host * 2),
                    {fakeMac(0, 0x1A, 0x2B, 0, 0, host), true, 1, {}, {}});
    TSettings settings;
    settings.IfName = QStringLiteral("eth0");
    settings.MaxThreads = 32;
    TDeviceList cache;
    TDeviceModel model;
    TScanCycle cycle(settings, cache, model, net);

    // Warm-up scan first, so that one-time allocations do not count as growth.
    int unfinished = 0;
    auto runOne = [&](int number) {
        QEventLoop loop;
        QObject::connect(&cycle, &TScanCycle::scanFinished, &loop, &QEventLoop::quit);
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        if (!cycle.StartScan(false) || (loop.exec(), cycle.IsScanning())) {
            ++unfinished;
            std::printf("scan %d did not end\n", number);
            while (cycle.IsScanning())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
        }
        // Let the finished workers delete themselves.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    runOne(0);
    printFigures("start", 0);
    for (int number = 1; number <= scans; ++number)
        runOne(number);
    printFigures("end", scans);
    std::printf("rows %d, devices %lld, scans that did not end: %d\n", model.Count(),
                qlonglong(cache.Count()), unfinished);
    return unfinished ? 1 : 0;
}
