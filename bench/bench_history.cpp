// A year of simulated 15-minute scans of a small office network recorded in the history: the
// database's size, the time each scan's write takes, and the time to list the last 1,000 events.
// Usage: bench_history [SCANS]   (35,000 unless given)
#include "history/HistoryStore.h"
#include "net/IPv4.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

namespace {

// One simulated device's state, carried from scan to scan so that each scan's churn depends on the
// scan before.
struct TSimDevice
{
    THWAddr mac;
    // Host address as a 32-bit number, built by adding an offset to the subnet base.
    uint32_t address = 0;
    QString name;
    enum
    {
        Fixed,
        Mobile,
        Guest
    } kind = Fixed;
    // Whether the device answers this scan; the churn rules read the old value to choose the odds
    // for the new one.
    bool present = true;
    int leavesAt = 0; // guests: the scan they leave at
};

// Builds a distinct MAC from a counter: the last four bytes are n from high to low, so n = 1 ends
// in 00:00:00:01. Counter 0 is left for the router, since nextMac starts at 1.
THWAddr macOf(uint32_t n)
{
    THWAddr mac;
    mac.bytes = {0x52, 0x54, uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)};
    return mac;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // 35,000 scans of 15 minutes are 364.6 days (35,000 / 96).
    const int scans = argc > 1 ? std::atoi(argv[1]) : 35000;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("history.db"));
    THistoryStore store(file);

    // A fixed seed repeats the same year of churn on every run.
    std::mt19937 random(20261214);
    // Returns true with probability p: a uniform draw in [0, 1) that falls below p.
    auto chance = [&](double p) {
        return std::uniform_real_distribution<double>(0, 1)(random) < p;
    };
    const uint32_t base = ParseIPv4(QStringLiteral("192.168.1.0"));
    std::vector<TSimDevice> devices;
    uint32_t nextMac = 1;
    // Index i gets the address base + 2 + i, so index 0 is .2 and index 46 is .48; .1 stays for
    // the router.
    auto add = [&](int kind, int index) {
        TSimDevice d;
        d.mac = macOf(nextMac++);
        d.address = base + 2 + uint32_t(index);
        d.name = QStringLiteral("host-%1").arg(index);
        // decltype names the unnamed enum, so the int kind is turned back into it.
        d.kind = decltype(d.kind)(kind);
        devices.push_back(d);
    };
    // 30 fixed devices (printers, NAS, cameras, desktops), 17 phones and laptops, 3 guests at a time.
    for (int i = 0; i < 30; ++i)
        add(TSimDevice::Fixed, i);
    // Indices 30 to 46: 17 mobile devices, after the 30 fixed ones.
    for (int i = 30; i < 47; ++i)
        add(TSimDevice::Mobile, i);
    // The MACs of the first five fixed devices are watched; the list is passed to every Record
    // call.
    QList<THWAddr> watched;
    for (int i = 0; i < 5; ++i)
        watched.append(devices[size_t(i)].mac);

    // Scan s happens 900·s seconds after midnight UTC.
    const QDateTime start(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
    std::vector<double> writeMs;
    writeMs.reserve(size_t(scans));
    int events = 0;
    QElapsedTimer total;
    total.start();
    for (int s = 0; s < scans; ++s) {
        const QDateTime time = start.addSecs(900LL * s);
        const int hour = time.time().hour();
        // Day is 07:00 up to 22:59, which is 64 scans of the 96 in a day.
        const bool day = hour >= 7 && hour < 23;
        // Churn: fixed devices drop a scan now and then and are switched off for days rarely;
        // phones and laptops come and go with the day; guests arrive, stay some hours, leave.
        for (TSimDevice &d : devices) {
            switch (d.kind) {
            case TSimDevice::Fixed:
                // A present fixed device drops out with odds of 0.05% per scan, and an absent one
                // comes back with 1% per scan: about 100 scans (25 hours) away on average.
                d.present = d.present ? !chance(0.0005) : chance(0.01);
                break;
            case TSimDevice::Mobile:
                // Mobile devices leave and come back more in the day than at night: an absent one
                // returns with 10% per scan by day and 0.5% at night.
                d.present = day ? (d.present ? !chance(0.02) : chance(0.1))
                                : (d.present ? !chance(0.05) : chance(0.005));
                if (chance(0.0002))
                    d.address = base + 100 + uint32_t(random() % 100); // a new DHCP lease
                break;
            case TSimDevice::Guest:
                // Guests are present until their leave scan, then removed below.
                d.present = s < d.leavesAt;
                break;
            }
        }
        // 1% odds on each of the 64 day scans come to about 0.64 new guests a day.
        if (day && chance(0.01)) { // about one guest device a day
            TSimDevice g;
            g.mac = macOf(nextMac++);
            // Guest addresses fall between .200 and .249.
            g.address = base + 200 + uint32_t(random() % 50);
            g.name = QString();
            g.kind = TSimDevice::Guest;
            // A guest stays 4 to 27 scans, from one hour to 6.75 hours; it is added after the
            // churn loop with present true, so it is listed in this scan.
            g.leavesAt = s + 4 + int(random() % 24);
            devices.push_back(g);
        }
        // Only guests that have left are erased; fixed and mobile devices stay in the list while
        // they are absent.
        devices.erase(
            std::remove_if(devices.begin(), devices.end(),
                           [&](const TSimDevice &d) { return d.kind == TSimDevice::Guest && !d.present; }),
            devices.end());

        THistoryScan scan;
        scan.Time = time;
        scan.Gateway = base + 1;
        scan.Covers = [base](uint32_t a) {
            return (a & 0xFFFFFF00) == base;
        };
        // The router row comes first in every scan, with MAC counter 0 and address .1.
        scan.Rows.append({macOf(0), base + 1, QStringLiteral("router")});
        for (const TSimDevice &d : devices) {
            if (d.present)
                scan.Rows.append({d.mac, d.address, d.name});
        }
        // Only Record is timed; building the scan's rows stays outside the figure.
        QElapsedTimer timer;
        timer.start();
        // Each scan's returned events are counted into the total.
        events += int(store.Record(scan, watched).size());
        writeMs.push_back(double(timer.nsecsElapsed()) / 1e6);
        // The run stops at the first problem the store reports and exits with 1.
        if (!store.Problem().isEmpty()) {
            std::fprintf(stderr, "history: %s\n", qPrintable(store.Problem()));
            return 1;
        }
    }
    const double seconds = double(total.elapsed()) / 1000;

    QElapsedTimer listing;
    listing.start();
    // The last 1,000 events are listed once, after the whole year is recorded.
    const QList<THistoryEvent> last = store.Events({}, 1000);
    const double listMs = double(listing.nsecsElapsed()) / 1e6;

    std::sort(writeMs.begin(), writeMs.end());
    // Indexes the sorted times at p·(n−1), rounded down: with 35,000 scans the 99th percentile is
    // index 34,649 and the median is index 17,499.
    auto percentile = [&](double p) {
        return writeMs[size_t(p * double(writeMs.size() - 1))];
    };
    double sum = 0;
    for (double ms : writeMs)
        sum += ms;
    const qint64 size = QFileInfo(file).size();
    // The write-ahead log sits beside the database under the same name plus "-wal"; QFileInfo
    // reports size 0 when that file is missing.
    const qint64 wal = QFileInfo(file + QStringLiteral("-wal")).size();

    std::printf("scans recorded:            %d (%.1f days of 15-minute scans, %zu devices at the end, "
                "%u MACs seen)\n",
                scans, scans / 96.0, devices.size(), nextMac);
    std::printf("events recorded:           %d\n", events);
    std::printf("database file:             %.2f MB (+ %.2f MB write-ahead log)\n", size / 1048576.0,
                wal / 1048576.0);
    std::printf(
        "write per scan:            mean %.3f ms, median %.3f ms, 99th percentile %.3f ms, max %.3f ms\n",
        sum / double(writeMs.size()), percentile(0.5), percentile(0.99), writeMs.back());
    std::printf("whole run:                 %.1f s\n", seconds);
    std::printf("last 1,000 events listed:  %.2f ms (%lld listed)\n", listMs, qlonglong(last.size()));
    return 0;
}
