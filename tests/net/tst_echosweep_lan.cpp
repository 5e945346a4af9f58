// The echo sweep against the test LAN, from the scanner's namespace: with either socket kind
// every address comes back exactly once with the reply, MAC and round trip lan.env describes;
// pacing splits a range into batches no larger than the table allows; a stop sends nothing more.

#include "LanTestMain.h"
#include "net/EchoSweep.h"
#include "net/IPv4.h"

#include <QtTest>

namespace {

struct TSwept
{
    QHash<uint32_t, TEchoResult> results;
    int duplicates = 0;
    QList<int> batchSizes;
    int handedOut = 0;
};

TSwept sweep(TEchoSweep &prober, QList<uint32_t> addresses, const std::atomic<bool> &stop,
             const std::function<void()> &afterBatch = {})
{
    TSwept swept;
    prober.Sweep(
        [&](uint32_t &address) {
            if (addresses.isEmpty())
                return false;
            address = addresses.takeFirst();
            ++swept.handedOut;
            return true;
        },
        1000, stop,
        [&](const QList<TEchoResult> &batch) {
            swept.batchSizes.append(int(batch.size()));
            for (const TEchoResult &result : batch) {
                if (swept.results.contains(result.Address))
                    ++swept.duplicates;
                swept.results.insert(result.Address, result);
            }
            if (afterBatch)
                afterBatch();
        });
    return swept;
}

QList<uint32_t> subnetHosts()
{
    const uint32_t subnet = TLanEnv::Get().Address(QStringLiteral("KES_LAN_SUBNET"));
    QList<uint32_t> hosts;
    for (uint32_t a = subnet + 1; a < subnet + 255; ++a)
        hosts.append(a);
    return hosts;
}

} // namespace

class TestEchoSweepLan : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyAddressOnce_data();
    void everyAddressOnce();
    void pacedBatches();
    void stopSendsNoMore();
};

void TestEchoSweepLan::everyAddressOnce_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("ping socket") << int(TEchoSweep::TSocketKind::PingSocket);
    QTest::newRow("raw socket") << int(TEchoSweep::TSocketKind::RawSocket);
}

void TestEchoSweepLan::everyAddressOnce()
{
    QFETCH(int, kind);
    const TLanEnv &lan = TLanEnv::Get();
    TEchoSweep prober{TEchoSweep::TSocketKind(kind)};
    QCOMPARE(int(prober.SocketKind()), kind);
    QList<uint32_t> addresses = subnetHosts();
    const uint32_t unreachable = lan.Address(QStringLiteral("KES_LAN_UNREACHABLE_IP"));
    addresses.append(unreachable);
    const std::atomic<bool> stop{false};
    const TSwept swept = sweep(prober, addresses, stop);

    QCOMPARE(swept.duplicates, 0);
    QCOMPARE(swept.results.size(), addresses.size());
    QHash<uint32_t, QString> roles;
    for (const QString &role : lan.Devices() + QStringList{QStringLiteral("SCANNER")})
        roles.insert(lan.Ip(role), role);
    for (auto it = swept.results.cbegin(); it != swept.results.cend(); ++it) {
        const TEchoResult &r = it.value();
        const QString role = roles.value(it.key());
        const QString where = FormatIPv4(it.key()) + QLatin1Char(' ') + role;
        if (role.isEmpty()) { // no device, or the gateway's error report
            QVERIFY2(!r.EchoReply && !r.HasHWAddr, qPrintable(where));
            continue;
        }
        QCOMPARE(r.EchoReply, role != QLatin1String("QUIET"));
        // This computer has no row in its own neighbour table.
        QCOMPARE(r.HasHWAddr, role != QLatin1String("SCANNER"));
        if (r.HasHWAddr)
            QCOMPARE(r.HWAddr, lan.Mac(role));
        if (role == QLatin1String("SLOW"))
            QVERIFY2(int(r.RTT) >= lan.Number(QStringLiteral("KES_LAN_SLOW_RTT_MS")) * 8 / 10,
                     qPrintable(QString::number(r.RTT)));
    }
}

void TestEchoSweepLan::pacedBatches()
{
    // A table of 100 entries less a reserve of 40: at most 60 new neighbours at a time.
    TEchoSweep prober;
    TEchoSweep::TPacing pacing;
    pacing.TableLimit = 100;
    pacing.Reserve = 40;
    pacing.ResolveWindowMs = 500;
    prober.SetPacing(pacing);
    const std::atomic<bool> stop{false};
    const TSwept swept = sweep(prober, subnetHosts(), stop);
    QCOMPARE(swept.results.size(), 254);
    QVERIFY(swept.batchSizes.size() >= 254 / 60);
    for (int size : swept.batchSizes)
        QVERIFY2(size <= 60, qPrintable(QString::number(size)));
    QVERIFY(swept.results.value(TLanEnv::Get().Ip(QStringLiteral("QUIET"))).HasHWAddr);
}

void TestEchoSweepLan::stopSendsNoMore()
{
    TEchoSweep prober;
    TEchoSweep::TPacing pacing;
    pacing.TableLimit = 50;
    pacing.Reserve = 0;
    prober.SetPacing(pacing);
    std::atomic<bool> stop{false};
    const TSwept swept = sweep(prober, subnetHosts(), stop, [&] { stop = true; });
    // The first round went out and came back; nothing after the stop.
    QCOMPARE(swept.handedOut, 50);
    QCOMPARE(swept.results.size(), 50);
    QCOMPARE(swept.batchSizes, QList<int>{50});
}

KES_LAN_TEST_MAIN(TestEchoSweepLan)
#include "tst_echosweep_lan.moc"
