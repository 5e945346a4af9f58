// The scan cycle's sweep time against the bound of its design, run by hand as root:
//
//     tests/lan/lan-up
//     tests/lan/in-scanner build/bench/bench_scancycle [runs]
//     tests/lan/lan-down
//
// Sweeps the test LAN's /24 with the real probes at MaxThreads 16 and 32 and prints, per run,
// the wall time next to the bound the design allows: ceil(addresses / MaxThreads) waves of the
// 1-second echo time-out, plus the 1-second ramp.  Also the resident memory before and after,
// which must stay flat from run to run.  Runs only inside the test LAN's scanner namespace.

#include "../tests/lan/LanEnv.h"
#include "lang/LangClass.h"
#include "scan/ScanCycle.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>

#include <cmath>
#include <cstdio>

namespace {

long residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const TLanEnv &lan = TLanEnv::Get();
    if (!lan.IsLoaded() || !lan.InScannerNamespace()) {
        std::fprintf(stderr, "run me inside the test LAN: tests/lan/in-scanner %s\n", argv[0]);
        return 1;
    }
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 2;
    AppLanguage().SelectLanguage(QStringLiteral("English"));

    std::printf("%-10s %4s %9s %9s %7s %9s %9s %6s\n", "MaxThreads", "run", "wall s", "bound s", "ratio",
                "RSS KiB", "RSS+ KiB", "rows");
    for (int threads : {16, 32}) {
        for (int run = 1; run <= runs; ++run) {
            TSettings settings;
            settings.IfName = lan.Value(QStringLiteral("KES_LAN_SCANNER_IF"));
            settings.MaxThreads = threads;
            TDeviceList cache;
            TDeviceModel model;
            TScanCycle cycle(settings, cache, model, PlatformProbes());
            QEventLoop loop;
            QObject::connect(&cycle, &TScanCycle::scanFinished, &loop, &QEventLoop::quit);
            const long before = residentKiB();
            QElapsedTimer timer;
            timer.start();
            if (!cycle.StartScan(false)) {
                std::fprintf(stderr, "the scan did not start\n");
                return 1;
            }
            const double addresses = double(cycle.QueuedCount());
            loop.exec();
            const double wall = timer.nsecsElapsed() / 1e9;
            const double bound = std::ceil(addresses / threads) * 1.0 + 1.0;
            std::printf("%-10d %4d %9.2f %9.2f %7.3f %9ld %9ld %6d\n", threads, run, wall, bound,
                        wall / bound, before, residentKiB() - before, model.Count());
        }
    }
    return 0;
}
