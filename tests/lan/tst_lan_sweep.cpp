// A sweep of the test LAN's subnet with scan workers and the real probes, at most 32 at a
// time: every device found with exactly the flags, MAC, name and title it should have, every
// other address found by nothing.

#include "LanTestMain.h"
#include "net/IPv4.h"
#include "scan/IPv4Queue.h"
#include "scan/WorkerThread.h"

#include <QElapsedTimer>
#include <QtTest>

namespace {
// What the hand-back reported for one address; handBacks counts how often it arrived, so an
// address reported twice shows as 2 and fails the check below.
struct TFound
{
    int handBacks = 0;
    uint32_t flags = 0;
    THWAddr mac;
    uint32_t rtt = 0;
    QString name;
    QString title;
};
} // namespace

class TestLanSweep : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sweep();
};

void TestLanSweep::sweep()
{
    const TLanEnv &lan = TLanEnv::Get();
    // A stalled page costs a worker the idle limit: shortened here.
    const auto saved = TPlatformPing::HttpLimits();
    auto limits = saved;
    limits.IdleTimeoutMs = 2000;
    limits.TotalTimeoutMs = 10'000;
    TPlatformPing::SetHttpLimitsForTest(limits);

    const uint32_t subnet = lan.Address(QStringLiteral("KES_LAN_SUBNET"));
    TIPv4Queue queue;
    // The checks below expect 254 workers and 254 results from this range.
    queue.PushHosts(subnet, subnet + 255);

    QHash<uint32_t, TFound> found;
    QObject receiver;
    int running = 0;
    int maxRunning = 0;
    int ended = 0;
    int started = 0;
    // At most 32 workers run at once. Each hand-back lowers running and calls startNext again, so
    // every finished worker is replaced by the next queued address until the queue is empty. It is
    // a std::function so that the hand-back lambda can call it through the reference capture.
    std::function<void()> startNext = [&] {
        while (running < 32 && !queue.IsEmpty()) {
            auto *w = new TWorkerThread(queue.Pop(), true, PlatformProbes());
            w->SetIfName(lan.Value(QStringLiteral("KES_LAN_SCANNER_IF")));
            w->SetHandBack(&receiver, [&](TWorkerThread *done) {
                // found[] creates the entry on the first report for an address.
                TFound &f = found[done->Result.IPAddr];
                ++f.handBacks;
                f.flags = done->Result.ResultFlags;
                f.mac = done->Result.HWAddr;
                f.rtt = done->Result.RTT;
                f.name = done->Result.HostName;
                f.title = done->Result.PageTitle;
                --running;
                startNext();
            });
            // The sweep counts as done when 254 workers have been destroyed, not just handed back.
            connect(w, &QObject::destroyed, this, [&ended] { ++ended; });
            ++running;
            ++started;
            maxRunning = std::max(maxRunning, running);
            w->start();
        }
    };
    QElapsedTimer timer;
    timer.start();
    startNext();
    // QTRY keeps the event loop running for up to 120 s, and that is what lets the hand-backs and
    // destructions arrive.
    QTRY_COMPARE_WITH_TIMEOUT(ended, 254, 120'000);
    qInfo("sweep of 254 addresses: %lld ms", timer.elapsed());
    TPlatformPing::SetHttpLimitsForTest(saved);

    QCOMPARE(started, 254);
    // Exactly 32 shows that the cap was both reached and never passed.
    QCOMPARE(maxRunning, 32);
    QCOMPARE(found.size(), 254);

    QHash<uint32_t, QString> roles;
    // SCANNER is added so that this computer's own address is checked as well.
    for (const QString &role : lan.Devices() + QStringList{QStringLiteral("SCANNER")})
        roles.insert(lan.Ip(role), role);

    for (auto it = found.cbegin(); it != found.cend(); ++it) {
        const TFound &f = it.value();
        const QString where = FormatIPv4(it.key());
        QVERIFY2(f.handBacks == 1, qPrintable(where));
        const QString role = roles.value(it.key());
        // An address with no role must show no flags, name, title or MAC.
        if (role.isEmpty()) {
            QVERIFY2(f.flags == 0 && f.name.isEmpty() && f.title.isEmpty() && IsNullHWAddr(f.mac),
                     qPrintable(where));
            continue;
        }
        const bool scanner = role == QLatin1String("SCANNER");
        const bool quiet = role == QLatin1String("QUIET");
        const QString title = lan.Title(role);
        // A device with a title expects echo, MAC and page title; QUIET expects only the MAC, and
        // SCANNER expects no MAC.
        uint32_t flags = 0;
        if (!quiet)
            flags |= rfEchoReply;
        if (!scanner) // this computer has no row in its own neighbour table
            flags |= rfHWAddr;
        if (!quiet && !title.isEmpty())
            flags |= rfPageTitle;
        QCOMPARE(f.flags, flags);
        QCOMPARE(f.mac, scanner ? THWAddr() : lan.Mac(role));
        QCOMPARE(f.name, lan.Name(role));
        QCOMPARE(f.title, quiet ? QString() : title);
        if (role == QLatin1String("SLOW"))
            QVERIFY2(int(f.rtt) >= lan.Number(QStringLiteral("KES_LAN_SLOW_RTT_MS")) * 8 / 10,
                     qPrintable(QString::number(f.rtt)));
    }
}

KES_LAN_TEST_MAIN(TestLanSweep)
#include "tst_lan_sweep.moc"
