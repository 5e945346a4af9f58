// One sweep of the scanner's subnet through the scan cycle, run by hand as root inside the test
// LAN (bench/sweep-bench runs it once per mode and compares):
//
//     tests/lan/in-scanner build/bench/bench_sweep standard 16
//     tests/lan/in-scanner build/bench/bench_sweep fast [titles]
//     tests/lan/in-scanner build/bench/bench_sweep arp [titles] [RATE]
//
// "fast" is the fast sweep without CAP_NET_RAW (dropped for the run: echo requests only),
// "arp" the fast sweep with it (ARP for the subnet, RATE requests a second, default the
// setting's default).
//
// Prints one line: the mode, the wall time, the CPU time of the whole process (every thread),
// its peak resident memory, the rows found and whether the echo-silent devices are among them
// (shown with "---"), and their addresses.  Runs only inside the test LAN's scanner namespace.

#include "../tests/lan/LanEnv.h"
#include "../tests/lan/WithoutNetRaw.h"
#include "lang/LangClass.h"
#include "scan/ScanCycle.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <cstdio>
#include <optional>
#include <sys/resource.h>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const TLanEnv &lan = TLanEnv::Get();
    if (!lan.IsLoaded() || !lan.InScannerNamespace()) {
        std::fprintf(stderr, "run me inside the test LAN: tests/lan/in-scanner %s\n", argv[0]);
        return 1;
    }
    const QStringList args = app.arguments().mid(1);
    const bool arp = args.value(0) == QLatin1String("arp");
    const bool fast = arp || args.value(0) == QLatin1String("fast");
    AppLanguage().SelectLanguage(QStringLiteral("English"));
    std::optional<TWithoutNetRaw> withoutNetRaw;
    if (fast && !arp) {
        withoutNetRaw.emplace();
        if (!withoutNetRaw->IsDropped()) {
            std::fprintf(stderr, "CAP_NET_RAW could not be dropped\n");
            return 1;
        }
    }

    TSettings settings;
    settings.IfName = lan.Value(QStringLiteral("KES_LAN_SCANNER_IF"));
    settings.MaxThreads = fast ? 16 : std::max(1, args.value(1).toInt());
    settings.FastSweep = fast;
    if (arp && args.size() > 1 && args.last().toInt() > 0)
        settings.ArpRate = args.last().toInt();
    settings.GetPageTitle = args.contains(QStringLiteral("titles"));
    settings.RescanFreq = 0;
    TDeviceList cache;
    TDeviceModel model;
    TScanCycle cycle(settings, cache, model, PlatformProbes());
    QEventLoop loop;
    QObject::connect(&cycle, &TScanCycle::scanFinished, &loop, &QEventLoop::quit);
    QElapsedTimer timer;
    timer.start();
    if (!cycle.StartScan(false)) {
        std::fprintf(stderr, "the scan did not start\n");
        return 1;
    }
    loop.exec();
    const double wall = timer.nsecsElapsed() / 1e9;

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double cpu = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
                       usage.ru_stime.tv_usec / 1e6;
    QStringList silent;
    QStringList found;
    for (int i = 0; i < model.Count(); ++i) {
        const QStringList texts = model.RowTexts(i);
        found.append(texts[TDeviceModel::ColIPAddress]);
        if (texts[TDeviceModel::ColRTT] == QLatin1String("---"))
            silent.append(texts[TDeviceModel::ColIPAddress]);
    }
    found.sort();
    const QString mode = arp    ? QStringLiteral("arp/%1").arg(settings.ArpRate)
                         : fast ? QStringLiteral("fast")
                                : QStringLiteral("standard/%1").arg(settings.MaxThreads);
    std::printf("%-12s wall %7.2f s  cpu %6.2f s  peak %7ld KiB  rows %4d  echo-silent %s  found %s\n",
                qPrintable(mode), wall, cpu, usage.ru_maxrss, model.Count(), qPrintable(silent.join(u',')),
                qPrintable(found.join(u' ')));
    return 0;
}
