// The Linux probes against kernel state built for each case: every case runs on a thread of
// its own that moves into a new, empty network namespace (gone when the thread ends), sets it
// up with `ip` and asks the probes there.  Needs root; nothing leaves those namespaces.

#include "../lan/LanTestMain.h"
#include "net/IPv4.h"
#include "net/NetLinux.h"

#include <QtTest>
#include <cstdlib>
#include <functional>
#include <linux/capability.h>
#include <net/if.h>
#include <sched.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace {

// Runs `body` on a new thread inside a new network namespace, after the shell commands `setup`
// (run from that thread, so they act on the new namespace).  Returns an error text, or empty.
QString InFreshNamespace(const QString &setup, const std::function<void()> &body)
{
    // Set by the worker thread and read only after the join.
    QString error;
    std::thread thread([&] {
        // unshare moves only the calling thread into the new namespace. That is why the work runs
        // on a fresh thread: the test's own thread stays where it was.
        if (unshare(CLONE_NEWNET) != 0) {
            error = QStringLiteral("unshare(CLONE_NEWNET) failed");
            return;
        }
        // set -e stops the script at its first failing command, so std::system returns nonzero and
        // the body never runs on a half-built setup. Loopback is brought up first because a new
        // namespace starts with it down.
        const QByteArray script = "set -e\nip link set lo up\n" + setup.toLocal8Bit();
        // The shell started here inherits this thread's namespace, so `ip` and `sysctl` act inside
        // it.
        if (std::system(script.constData()) != 0) {
            error = QStringLiteral("setup failed: ") + setup;
            return;
        }
        // The body runs only after a successful setup. It must store its results in captured
        // variables, because the checks run on the test's thread after the join.
        body();
    });
    // Joined before returning, so error and everything the body captured by reference are complete
    // when the caller reads them.
    thread.join();
    return error;
}

// Takes CAP_NET_RAW out of the calling thread's effective capabilities (this thread only).
bool DropNetRawOnThisThread()
{
    // A version 3 header with pid 0 addresses the calling thread. Version 3 carries 64 capability
    // bits in two 32-bit blocks, hence the array of two.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (syscall(SYS_capget, &header, data) != 0)
        return false;
    // CAP_NET_RAW is 13, so this clears bit 13 of block 0. Only the effective set is changed; the
    // permitted set keeps the capability.
    data[CAP_NET_RAW / 32].effective &= ~(1u << (CAP_NET_RAW % 32));
    // capset with the same header writes the reduced set back for this thread alone.
    return syscall(SYS_capset, &header, data) == 0;
}

// Formats a network-order address, for shorter comparisons below.
QString Net(uint32_t networkOrder)
{
    return FormatIPv4Net(networkOrder);
}

} // namespace

class TestNetLinuxNs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void interfaces();
    void noInterfaces();
    void gateway_data();
    void gateway();
    void friendlyNames();
    void neighbourTable();
    void echoSocketChoice_data();
    void echoSocketChoice();
};

void TestNetLinuxNs::interfaces()
{
    TIfList list;
    // The prefilled entry shows that GetInterfaces appends rather than replaces.
    list.append(TIfItem{QStringLiteral("kept"), 1, 2, {}});
    bool ok = false;
    QStringList byIndex;
    // a0 gets two addresses on one subnet, a1 gets none, and the tap t0 gets a /30. None of them
    // is brought up, yet all three must be listed.
    const QString setup = QStringLiteral(R"(
        ip link add a0 type veth peer name a1
        ip link set a0 address 00:1b:78:00:00:a0
        ip addr add 10.0.0.5/24 dev a0
        ip addr add 10.0.0.6/24 dev a0
        ip link set a1 address 00:40:8c:00:00:a1
        ip tuntap add dev t0 mode tap
        ip link set t0 address 02:4b:45:00:00:70
        ip addr add 192.168.7.1/30 dev t0
    )");
    // Interface indices exist only inside the namespace, so the expected order is worked out there
    // by sorting on if_nametoindex.
    const QString error = InFreshNamespace(setup, [&] {
        ok = TInetConfig().GetInterfaces(list);
        QList<QPair<unsigned, QString>> indices;
        for (const char *n : {"a0", "a1", "t0"})
            indices.append({if_nametoindex(n), QString::fromLatin1(n)});
        std::sort(indices.begin(), indices.end());
        for (const auto &i : indices)
            byIndex.append(i.second);
    });
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(ok);

    // Appended after what the list held; loopback left out; the kernel's index order.
    QCOMPARE(list.size(), 4);
    QCOMPARE(list[0].Name, QStringLiteral("kept"));
    QStringList names;
    for (int i = 1; i < list.size(); ++i)
        names.append(list[i].Name);
    QCOMPARE(names, byIndex);

    for (int i = 1; i < list.size(); ++i) {
        const TIfItem &item = list[i];
        if (item.Name == QLatin1String("a0")) {
            QCOMPARE(Net(item.Address), QStringLiteral("10.0.0.6")); // the last of two addresses
            QCOMPARE(Net(item.Mask), QStringLiteral("255.255.255.0"));
            QCOMPARE(FormatHWAddr(item.HWAddr), QStringLiteral("001B780000A0"));
        } else if (item.Name == QLatin1String("a1")) {
            QCOMPARE(item.Address, 0u); // no address at all
            QCOMPARE(item.Mask, 0u);
            QCOMPARE(FormatHWAddr(item.HWAddr), QStringLiteral("00408C0000A1"));
        } else {
            QCOMPARE(Net(item.Address), QStringLiteral("192.168.7.1"));
            // A /30 prefix leaves two host bits, which gives the mask 255.255.255.252.
            QCOMPARE(Net(item.Mask), QStringLiteral("255.255.255.252"));
            QCOMPARE(FormatHWAddr(item.HWAddr), QStringLiteral("024B45000070"));
        }
    }
}

void TestNetLinuxNs::noInterfaces()
{
    TIfList list;
    // With only loopback present, GetInterfaces must fail and keep the list as it was.
    list.append(TIfItem{QStringLiteral("kept"), 1, 2, {}});
    bool ok = true;
    uint32_t gateway = 0xDEADBEEF;
    bool hasGateway = true;
    // The setup is empty, so the namespace holds only the loopback that InFreshNamespace brought
    // up.
    const QString error = InFreshNamespace(QString(), [&] {
        TInetConfig config;
        ok = config.GetInterfaces(list);
        hasGateway = config.GetDefaultGateway(gateway);
    });
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(!ok);
    QCOMPARE(list.size(), 1);
    QVERIFY(!hasGateway);
    // A failed gateway lookup must leave the out-parameter untouched.
    QCOMPARE(gateway, 0xDEADBEEFu);
}

void TestNetLinuxNs::gateway_data()
{
    QTest::addColumn<QString>("routes");
    QTest::addColumn<QString>("expected"); // empty: none

    QTest::newRow("no default route") << ""
                                      << "";
    QTest::newRow("one default route") << "ip route add default via 10.1.0.1"
                                       << "10.1.0.1";
    // The higher-metric route is added first, so the choice cannot come from the order of adding.
    QTest::newRow("lowest metric first, whatever the order of adding")
        << "ip route add default via 10.1.0.1 dev g0 metric 200\n"
           "ip route add default via 10.2.0.1 dev g1 metric 100"
        << "10.2.0.1";
    // The route without `via` has no gateway address, so the next route in metric order is taken
    // instead.
    QTest::newRow("default route without gateway skipped")
        << "ip route add default dev g0 metric 10\nip route add default via 10.2.0.1 dev g1 metric 20"
        << "10.2.0.1";
    // l0 is up, but its peer l1 is never brought up, so l0 has no carrier. Its metric 5 route must
    // be passed over for g0's metric 50.
    QTest::newRow("route over a link without carrier skipped")
        << "ip route add default via 10.3.0.1 dev l0 metric 5\nip route add default via 10.1.0.1 dev g0 "
           "metric 50"
        << "10.1.0.1";
    // Only the main table counts, even though table 7's route is added first.
    QTest::newRow("other routing tables ignored")
        << "ip route add default via 10.2.0.9 table 7\nip route add default via 10.1.0.1 table main"
        << "10.1.0.1";
    QTest::newRow("only another table: none") << "ip route add default via 10.2.0.9 table 7"
                                              << "";
    // An unreachable route has no next hop, so there is no gateway to report.
    QTest::newRow("unreachable default is no gateway") << "ip route add unreachable default"
                                                       << "";
    // Neither next hop has a weight or metric of its own; the first one listed wins.
    QTest::newRow("multipath: first next hop")
        << "ip route add default nexthop via 10.2.0.1 dev g1 nexthop via 10.1.0.1 dev g0"
        << "10.2.0.1";
}

void TestNetLinuxNs::gateway()
{
    QFETCH(QString, routes);
    QFETCH(QString, expected);
    const QString links = QStringLiteral(R"(
        ip link add g0 type veth peer name g1
        ip link set g0 up
        ip link set g1 up
        ip addr add 10.1.0.2/24 dev g0
        ip addr add 10.2.0.2/24 dev g1
        ip link add l0 type veth peer name l1
        ip link set l0 up
        ip addr add 10.3.0.2/24 dev l0
    )");
    uint32_t gateway = 0xDEADBEEF;
    bool found = false;
    const QString error =
        InFreshNamespace(links + routes, [&] { found = TInetConfig().GetDefaultGateway(gateway); });
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(found, !expected.isEmpty());
    // On failure the sentinel must survive.
    if (found)
        QCOMPARE(Net(gateway), expected);
    else
        QCOMPARE(gateway, 0xDEADBEEFu);
}

void TestNetLinuxNs::friendlyNames()
{
    QString aliased, plain;
    const QString setup = QStringLiteral(R"(
        ip link add n0 type veth peer name n1
        ip link set n0 alias "Office LAN"
    )");
    const QString error = InFreshNamespace(setup, [&] {
        TIfNameMap map;
        // The name is asked in upper case while the link is called n0, so the lookup must ignore
        // case.
        aliased = map.FriendlyName(QStringLiteral("N0"));
        plain = map.FriendlyName(QStringLiteral("n1"));
    });
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(aliased, QStringLiteral("Office LAN"));
    // Without an alias the friendly name is empty, not the interface name.
    QCOMPARE(plain, QString());
}

void TestNetLinuxNs::neighbourTable()
{
    struct TAnswer
    {
        bool found = false;
        // Prefilled with a marker MAC, so failed lookups can be seen to leave it alone.
        THWAddr mac = ParseHWAddr(QStringLiteral("AABBCCDDEEFF"));
    };
    QMap<QString, TAnswer> answers;
    QList<TNeighRow> rows;
    const QString setup = QStringLiteral(R"(
        ip link add x0 type veth peer name x1
        ip link set x0 up
        ip link set x1 up
        ip addr add 10.5.0.1/24 dev x0
        ip addr add 10.6.0.1/24 dev x1
        ip neigh add 10.5.0.7 lladdr 00:11:32:00:00:07 dev x0 nud permanent
        ip neigh add 10.5.0.7 lladdr 00:11:32:00:00:77 dev x1 nud permanent
        ip neigh add 10.5.0.8 lladdr 00:11:32:00:00:08 dev x0 nud stale
        ip neigh add 10.5.0.9 dev x0 nud failed
        ip neigh add 10.5.0.10 dev x0 nud incomplete
        ip neigh add 10.5.0.12 lladdr 00:11:32:00:00:12 dev x0 nud reachable
    )");
    const QString error = InFreshNamespace(setup, [&] {
        TPing ping;
        for (const char *ip : {"10.5.0.7", "10.5.0.8", "10.5.0.9", "10.5.0.10", "10.5.0.11", "10.5.0.12"}) {
            TAnswer a;
            a.found = ping.GetHWAddr(ParseIPv4(QLatin1String(ip)), a.mac);
            answers.insert(QLatin1String(ip), a);
        }
        // The raw rows reveal which of the two .7 rows the kernel lists last, so the test does not
        // have to assume an order.
        TPing::ReadNeighbourTable(rows);
    });
    QVERIFY2(error.isEmpty(), qPrintable(error));

    // The same address on two interfaces: the later row of the kernel's table wins.
    QString lastOf7;
    int rowsOf7 = 0;
    for (const TNeighRow &row : rows) {
        if (row.Address == ParseIPv4(QStringLiteral("10.5.0.7"))) {
            // Upper-case hex without separators, the same form FormatHWAddr produces, so the two
            // strings compare directly.
            lastOf7 = QString::fromLatin1(row.HWAddr.toHex().toUpper());
            ++rowsOf7;
        }
    }
    // Both rows must be present, or the check on which one wins would prove nothing.
    QCOMPARE(rowsOf7, 2);
    QVERIFY(answers["10.5.0.7"].found);
    QCOMPARE(FormatHWAddr(answers["10.5.0.7"].mac), lastOf7);

    QVERIFY(answers["10.5.0.8"].found); // stale: dynamic
    QCOMPARE(FormatHWAddr(answers["10.5.0.8"].mac), QStringLiteral("001132000008"));
    QVERIFY(answers["10.5.0.12"].found);
    QCOMPARE(FormatHWAddr(answers["10.5.0.12"].mac), QStringLiteral("001132000012"));
    for (const char *invalid : {"10.5.0.9", "10.5.0.10", "10.5.0.11"}) {
        QVERIFY2(!answers[invalid].found, invalid);
        QCOMPARE(FormatHWAddr(answers[invalid].mac), QStringLiteral("AABBCCDDEEFF")); // untouched
    }
}

void TestNetLinuxNs::echoSocketChoice_data()
{
    // groupRange is written to net.ipv4.ping_group_range. "0 2147483647" lets every group open
    // ping sockets; "1 0" is an empty range that lets no group open them.
    QTest::addColumn<QString>("groupRange");
    QTest::addColumn<bool>("withNetRaw");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("echoes");

    using K = TPing::TSocketKind;
    QTest::newRow("ping sockets allowed") << "0 2147483647" << true << int(K::PingSocket) << true;
    QTest::newRow("ping sockets allowed, no CAP_NET_RAW")
        << "0 2147483647" << false << int(K::PingSocket) << true;
    QTest::newRow("ping sockets not allowed: raw socket") << "1 0" << true << int(K::RawSocket) << true;
    // With neither ping sockets nor CAP_NET_RAW, the prober reports Auto and cannot echo.
    QTest::newRow("neither") << "1 0" << false << int(K::Auto) << false;
}

void TestNetLinuxNs::echoSocketChoice()
{
    QFETCH(QString, groupRange);
    QFETCH(bool, withNetRaw);
    QFETCH(int, kind);
    QFETCH(bool, echoes);

    int gotKind = -1;
    bool echoed = false;
    // Starts true, so rows that keep CAP_NET_RAW pass the check on it.
    bool dropped = true;
    uint32_t rtt = 0xDEADBEEF;
    QString reason;
    const QString error =
        InFreshNamespace(QStringLiteral("sysctl -qw net.ipv4.ping_group_range='%1'\n").arg(groupRange), [&] {
            // The capability is dropped before the reason is read and the prober is built, so both
            // see the reduced rights.
            if (!withNetRaw)
                dropped = DropNetRawOnThisThread();
            reason = PlatformProbes().EchoUnavailableReason();
            TPing ping;
            gotKind = int(ping.SocketKind());
            // This namespace's own loopback: nothing leaves it.
            echoed = ping.SendEcho(ParseIPv4(QStringLiteral("127.0.0.1")), 1000, rtt);
        });
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // If the drop failed, the rows without CAP_NET_RAW would test nothing.
    QVERIFY(dropped);
    QCOMPARE(gotKind, kind);
    QCOMPARE(echoed, echoes);
    if (echoes) {
        QVERIFY(reason.isEmpty());
        // A loopback answer must come well within the one-second timeout.
        QVERIFY(rtt < 1000);
    } else {
        QCOMPARE(rtt, 0xDEADBEEFu);
        // The reason must name both ways out: granting cap_net_raw with setcap, and widening the
        // ping group range.
        QVERIFY2(reason.contains(QLatin1String("setcap cap_net_raw+ep ")), qPrintable(reason));
        QVERIFY(reason.contains(QLatin1String("net.ipv4.ping_group_range")));
    }
}

KES_ROOT_TEST_MAIN(TestNetLinuxNs)
#include "tst_netlinux_ns.moc"
