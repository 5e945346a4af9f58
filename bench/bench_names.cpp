// The cost of the name sources (multicast DNS, NetBIOS, UPnP) at a scan's end: scans of the
// adapter's subnet through the scan cycle with the real probes, with every source off, with all
// on in a fresh cycle (every device asked), and with all on again (silent devices remembered).
// Run inside the test LAN with its name responders (bench/names-bench does that); it probes the
// network of the namespace it runs in, so never run it anywhere else.
//
//     bench_names ADAPTER [RUNS]

#include "scan/ScanCycle.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <algorithm>
#include <cstdio>

namespace {

struct TRun
{
    qint64 ms = 0;
    int rows = 0;
    int named = 0; // rows with a name from a source other than the resolver
};

TRun scan(TScanCycle &cycle, TDeviceModel &model)
{
    QEventLoop loop;
    QObject::connect(&cycle, &TScanCycle::scanFinished, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    clock.start();
    TRun run;
    if (!cycle.StartScan(false))
        return run;
    loop.exec();
    run.ms = clock.elapsed();
    run.rows = model.Count();
    for (int i = 0; i < model.Count(); ++i) {
        const TDeviceNames &names = model.RowAt(i).Names;
        run.named += !(names.Mdns.isEmpty() && names.NetBios.isEmpty() && names.Upnp.isEmpty());
    }
    return run;
}

qint64 median(QList<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_names ADAPTER [RUNS]\n");
        return 2;
    }
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
    QList<qint64> off, fresh, remembered;
    TRun last;
    for (int i = 0; i < runs; ++i) {
        TSettings settings;
        settings.IfName = QString::fromLocal8Bit(argv[1]);
        settings.MaxThreads = 32;
        settings.RescanFreq = 0;
        settings.FastSweep = true;
        TDeviceList cache;
        TDeviceModel model;
        TScanCycle cycle(settings, cache, model, PlatformProbes());
        settings.MdnsNames = settings.NetBiosNames = settings.UpnpNames = false;
        off.append(scan(cycle, model).ms);
        settings.MdnsNames = settings.NetBiosNames = settings.UpnpNames = true;
        fresh.append(scan(cycle, model).ms);
        last = scan(cycle, model);
        remembered.append(last.ms);
    }
    std::printf("/24 scan, fast sweep, %d runs, median wall time:\n", runs);
    std::printf("  name sources off:                     %6lld ms\n", qlonglong(median(off)));
    std::printf("  name sources on, first scan:          %6lld ms (+%lld ms)\n", qlonglong(median(fresh)),
                qlonglong(median(fresh) - median(off)));
    std::printf("  name sources on, silent ones remembered: %3lld ms (+%lld ms)\n",
                qlonglong(median(remembered)), qlonglong(median(remembered) - median(off)));
    std::printf("  devices listed: %d, with a name from mDNS, NetBIOS or UPnP: %d\n", last.rows, last.named);
    return 0;
}
