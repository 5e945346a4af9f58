// Probe costs, run by hand as root:
//
//     tests/lan/lan-up
//     tests/lan/in-scanner build/bench/bench_probes [--titles] [--runs N]
//     tests/lan/lan-down
//
// 1. A sweep of the test LAN's /24 with 32 scan workers and the real probes: wall time, CPU
//    time in all (user + system, every thread) and per address.  --titles fetches page titles
//    too (the LAN's stalled web server then holds one worker for the 90-second idle limit).
// 2. One neighbour-table read (GetHWAddr) with 1,000 entries in the table: a thread of this
//    program moves into a new network namespace of its own, fills it with 1,000 static
//    entries and reads it many times.  The namespace ends with the thread.
//
// The sweep runs only inside the test LAN's scanner namespace (through tests/lan/in-scanner);
// elsewhere it is left out, so that nothing outside the LAN is ever probed.

#include "../tests/lan/LanEnv.h"
#include "net/IPv4.h"
#include "net/NetLinux.h"
#include "scan/IPv4Queue.h"
#include "scan/WorkerThread.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryFile>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sched.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
           usage.ru_stime.tv_usec / 1e6;
}

void Sweep(const TLanEnv &lan, bool titles)
{
    const uint32_t subnet = lan.Address(QStringLiteral("KES_LAN_SUBNET"));
    TIPv4Queue queue;
    queue.PushHosts(subnet, subnet + 255);
    const int addresses = int(queue.Count());

    QObject receiver;
    QEventLoop loop;
    int running = 0;
    int ended = 0;
    int devices = 0;
    std::function<void()> startNext = [&] {
        while (running < 32 && !queue.IsEmpty()) {
            auto *w = new TWorkerThread(queue.Pop(), titles, PlatformProbes());
            w->SetIfName(lan.Value(QStringLiteral("KES_LAN_SCANNER_IF")));
            w->SetHandBack(&receiver, [&](TWorkerThread *done) {
                if (done->Result.ResultFlags != 0)
                    ++devices;
                --running;
                startNext();
            });
            QObject::connect(w, &QObject::destroyed, &loop, [&] {
                if (++ended == addresses)
                    loop.quit();
            });
            ++running;
            w->start();
        }
    };

    const double cpu0 = CpuSeconds();
    QElapsedTimer wall;
    wall.start();
    startNext();
    loop.exec();
    const double cpu = CpuSeconds() - cpu0;
    std::printf("sweep %s/%s, 32 workers%s: %d addresses, %d answered, wall %.2f s, CPU %.3f s "
                "(%.2f ms per address)\n",
                qPrintable(lan.Value(QStringLiteral("KES_LAN_SUBNET"))),
                qPrintable(lan.Value(QStringLiteral("KES_LAN_PREFIX"))), titles ? ", page titles" : "",
                addresses, devices, wall.elapsed() / 1000.0, cpu, cpu * 1000.0 / addresses);
}

bool NeighbourTable(int entries, int reads)
{
    bool ok = false;
    std::thread thread([&] {
        if (unshare(CLONE_NEWNET) != 0) {
            std::printf("neighbour table: cannot make a network namespace (needs root)\n");
            return;
        }
        QTemporaryFile batch;
        if (!batch.open())
            return;
        batch.write("link add b0 type veth peer name b1\nlink set b0 up\nlink set b1 up\n"
                    "addr add 10.200.0.1/16 dev b0\n");
        for (int i = 0; i < entries; ++i) {
            batch.write(
                QStringLiteral("neigh add 10.200.%1.%2 lladdr 02:00:00:00:%3:%4 dev b0 nud permanent\n")
                    .arg(1 + i / 250)
                    .arg(1 + i % 250)
                    .arg(i / 256, 2, 16, QLatin1Char('0'))
                    .arg(i % 256, 2, 16, QLatin1Char('0'))
                    .toLatin1());
        }
        batch.flush();
        const QByteArray command = "ip -batch " + batch.fileName().toLocal8Bit();
        if (std::system(command.constData()) != 0) {
            std::printf("neighbour table: filling the table failed\n");
            return;
        }
        QList<TNeighRow> rows;
        TPing::ReadNeighbourTable(rows);

        // The last entry added: the whole table is read and walked for every lookup anyway.
        const uint32_t wanted = ParseIPv4(
            QStringLiteral("10.200.%1.%2").arg(1 + (entries - 1) / 250).arg(1 + (entries - 1) % 250));
        TPing ping;
        std::vector<double> micros;
        micros.reserve(reads);
        int found = 0;
        const double cpu0 = CpuSeconds();
        for (int i = 0; i < reads; ++i) {
            THWAddr mac;
            const auto t0 = std::chrono::steady_clock::now();
            found += ping.GetHWAddr(wanted, mac) ? 1 : 0;
            micros.push_back(
                std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
        }
        const double cpu = CpuSeconds() - cpu0;
        std::sort(micros.begin(), micros.end());
        std::printf("neighbour table read with %lld rows: median %.0f us, 90th percentile %.0f us, "
                    "CPU %.0f us per read (%d reads, %d found)\n",
                    static_cast<long long>(rows.size()), micros[micros.size() / 2],
                    micros[micros.size() * 9 / 10], cpu * 1e6 / reads, reads, found);
        ok = found == reads;
    });
    thread.join();
    return ok;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const bool titles = args.contains(QStringLiteral("--titles"));
    int runs = 1;
    const qsizetype at = args.indexOf(QStringLiteral("--runs"));
    if (at > 0 && at + 1 < args.size())
        runs = std::max(1, args[at + 1].toInt());

    if (geteuid() != 0) {
        std::fprintf(stderr, "bench_probes needs root (the test LAN and network namespaces)\n");
        return 1;
    }

    const TLanEnv &lan = TLanEnv::Get();
    if (lan.IsLoaded() && lan.InScannerNamespace()) {
        for (int i = 0; i < runs; ++i)
            Sweep(lan, titles);
    } else {
        std::printf("sweep left out: not inside the test LAN's scanner namespace "
                    "(run through tests/lan/in-scanner)\n");
    }
    return NeighbourTable(1000, 500) ? 0 : 1;
}
