// The Linux probes against the devices of the test LAN, from the scanner's namespace: echo
// times, error reports, MACs, names and page titles as lan.env describes them.

#include "LanTestMain.h"
#include "net/IPv4.h"
#include "net/NetLinux.h"

#include <QElapsedTimer>
#include <QtTest>
#include <thread>
#include <vector>

namespace {

// Shorthand for the shared test-LAN settings; every helper below reads lan.env's values through
// it.
const TLanEnv &Lan()
{
    return TLanEnv::Get();
}

// Maps a role to the IPv4 address the probes take. EMPTY and UNREACHABLE name addresses rather
// than devices, so each comes from its own variable; every other role goes through Ip(role).
uint32_t AddressOf(const QString &role)
{
    if (role == QLatin1String("EMPTY"))
        return Lan().Address(QStringLiteral("KES_LAN_EMPTY_IP"));
    if (role == QLatin1String("UNREACHABLE"))
        return Lan().Address(QStringLiteral("KES_LAN_UNREACHABLE_IP"));
    return Lan().Ip(role);
}

// The slow device's echo time in milliseconds is the yardstick for all time checks: a slow answer
// must come close to it, and a fast one must stay below half of it.
int SlowRtt()
{
    return Lan().Number(QStringLiteral("KES_LAN_SLOW_RTT_MS"));
}

// Copies the HTTP limits when constructed and puts them back when destroyed. A test that changes
// them with SetHttpLimitsForTest therefore leaves them as it found them, even when a failed check
// returns early.
struct TLimitsGuard
{
    TPlatformPing::THttpLimits saved = TPlatformPing::HttpLimits();
    ~TLimitsGuard() { TPlatformPing::SetHttpLimitsForTest(saved); }
};

// Sentinel put into rtt before a probe; finding it unchanged afterwards shows that the probe did
// not write a time.
const uint32_t untouchedRtt = 0xDEADBEEF;

} // namespace

class TestNetLinuxLan : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void adapterAndGateway();
    void echo_data();
    void echo();
    void neighbourMacs();
    void concurrentProbers_data();
    void concurrentProbers();
    void hostNames_data();
    void hostNames();
    void pageTitles_data();
    void pageTitles();
    void stalledPage();
    void concurrentTitles();
};

// The scanner's namespace must hold exactly one interface, and its name, address, mask and MAC
// must match lan.env.
void TestNetLinuxLan::adapterAndGateway()
{
    TInetConfig config;
    TIfList list;
    QVERIFY(config.GetInterfaces(list));
    QCOMPARE(list.size(), 1);
    QCOMPARE(list[0].Name, Lan().Value(QStringLiteral("KES_LAN_SCANNER_IF")));
    QCOMPARE(FormatIPv4Net(list[0].Address), Lan().Value(QStringLiteral("KES_LAN_SCANNER_IP")));
    QCOMPARE(FormatIPv4Net(list[0].Mask), Lan().Value(QStringLiteral("KES_LAN_NETMASK")));
    QCOMPARE(list[0].HWAddr, Lan().Mac(QStringLiteral("SCANNER")));

    uint32_t gateway = 0;
    QVERIFY(config.GetDefaultGateway(gateway));
    QCOMPARE(FormatIPv4Net(gateway), Lan().Value(QStringLiteral("KES_LAN_GATEWAY_IP")));

    // Ping sockets are allowed in the scanner's namespace, so they are the first choice.
    QCOMPARE(TPing().SocketKind(), TPing::TSocketKind::PingSocket);
    QVERIFY(PlatformProbes().EchoUnavailableReason().isEmpty());
}

void TestNetLinuxLan::echo_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("role");
    QTest::addColumn<bool>("answered");

    // Each role is tried with both socket kinds, which gives fourteen rows. The kind travels as an
    // int, so the column needs no registered type.
    for (auto kind : {TPing::TSocketKind::PingSocket, TPing::TSocketKind::RawSocket}) {
        const char *k = kind == TPing::TSocketKind::PingSocket ? "ping socket" : "raw socket";
        auto row = [&](const char *role, bool answered) {
            QTest::addRow("%s: %s", k, role) << int(kind) << QString::fromLatin1(role) << answered;
        };
        row("PRINTER", true);
        row("GATEWAY", true);
        row("SLOW", true);
        row("SCANNER", true);
        // QUIET, EMPTY and UNREACHABLE all return false, but echo() tells them apart by time and
        // by whether rtt was written.
        row("QUIET", false);
        row("EMPTY", false);
        row("UNREACHABLE", false);
    }
}

void TestNetLinuxLan::echo()
{
    QFETCH(int, kind);
    QFETCH(QString, role);
    QFETCH(bool, answered);

    // Forcing the kind exercises each socket path. The comparison below makes sure the prober did
    // not switch to the other kind.
    TPing ping{TPing::TSocketKind(kind)};
    QCOMPARE(int(ping.SocketKind()), kind);
    uint32_t rtt = untouchedRtt;
    QElapsedTimer timer;
    timer.start();
    // One-second timeout; the timer around the call tells an early error report from a full wait.
    QCOMPARE(ping.SendEcho(AddressOf(role), 1000, rtt), answered);
    const qint64 elapsed = timer.elapsed();

    if (role == QLatin1String("SLOW")) {
        // The slow time is bounded on both sides: with a slow time of 400 ms, rtt must lie between
        // 320 and 550.
        QVERIFY2(int(rtt) >= SlowRtt() * 8 / 10 && int(rtt) <= SlowRtt() + 150,
                 qPrintable(QString::number(rtt)));
    } else if (answered) {
        // With 400 ms for the slow device, every other answer must come within 200 ms, so a reply
        // matched to the wrong request would stand out.
        QVERIFY2(int(rtt) < SlowRtt() / 2, qPrintable(QString::number(rtt)));
    } else if (role == QLatin1String("UNREACHABLE")) {
        // The gateway's error report: false at once, with its time stored.
        QVERIFY(rtt != untouchedRtt);
        // 900 ms is well below the 1000 ms timeout, so a prober that waited out the timeout fails
        // here.
        QVERIFY2(elapsed < 900, qPrintable(QString::number(elapsed)));
    } else if (role == QLatin1String("QUIET")) {
        // No answer: the whole timeout, the time left alone.
        QCOMPARE(rtt, untouchedRtt);
        // 995 rather than 1000 leaves room for timer rounding.
        QVERIFY2(elapsed >= 995, qPrintable(QString::number(elapsed)));
    } else {
        // Nobody there: the whole timeout, unless the kernel gives up resolving the address
        // meanwhile (a neighbour lookup left from an earlier request) and reports the host
        // unreachable, which stores its time.
        QVERIFY2((rtt == untouchedRtt && elapsed >= 995) || qint64(rtt) <= elapsed,
                 qPrintable(QStringLiteral("%1 after %2 ms").arg(rtt).arg(elapsed)));
    }
}

void TestNetLinuxLan::neighbourMacs()
{
    TPing ping;
    for (const QString &role : Lan().Devices()) {
        uint32_t rtt;
        // Neither the result nor rtt is looked at; only the neighbour entry this leaves behind
        // matters.
        ping.SendEcho(AddressOf(role), 1000, rtt); // makes the kernel resolve the neighbour
        THWAddr mac;
        QVERIFY2(ping.GetHWAddr(AddressOf(role), mac), qPrintable(role));
        // Compared as formatted text, so a failure prints readable MACs.
        QCOMPARE(FormatHWAddr(mac), FormatHWAddr(Lan().Mac(role)));
    }
    // The scanner's own address has no row; an empty address has no usable one.  The MAC the
    // caller passed stays.
    for (const char *role : {"SCANNER", "EMPTY"}) {
        THWAddr mac = ParseHWAddr(QStringLiteral("AABBCCDDEEFF"));
        QVERIFY(!ping.GetHWAddr(AddressOf(QLatin1String(role)), mac));
        QCOMPARE(FormatHWAddr(mac), QStringLiteral("AABBCCDDEEFF"));
    }
}

void TestNetLinuxLan::concurrentProbers_data()
{
    QTest::addColumn<int>("mix"); // 0 ping sockets, 1 raw sockets, 2 both
    QTest::newRow("32 ping sockets") << 0;
    QTest::newRow("32 raw sockets") << 1;
    QTest::newRow("ping and raw sockets") << 2;
}

void TestNetLinuxLan::concurrentProbers()
{
    QFETCH(int, mix);
    // Devices with different answers: a prober that took another's reply would see a fast
    // time for the slow host, or an answer from the silent and empty addresses.
    const QStringList targets = {QStringLiteral("PRINTER"), QStringLiteral("CAMERA"),  QStringLiteral("NAS"),
                                 QStringLiteral("PLAIN"),   QStringLiteral("GATEWAY"), QStringLiteral("SLOW"),
                                 QStringLiteral("QUIET"),   QStringLiteral("EMPTY")};
    struct TResult
    {
        QString role;
        bool answered = false;
        uint32_t rtt = untouchedRtt;
    };
    // 32 probers times 3 rounds make 96 probes over the 8 targets. Prober i in round r asks
    // targets[(i + r) % 8], so prober 5 asks SLOW, QUIET and EMPTY in turn.
    constexpr int probers = 32;
    constexpr int rounds = 3;
    // Each prober has its own result vector, written only by its own thread, so no lock is needed.
    // The vectors are read only after every join.
    std::vector<std::vector<TResult>> results(probers);
    std::vector<std::thread> threads;
    for (int i = 0; i < probers; ++i) {
        threads.emplace_back([&, i] {
            // In the mixed case, even-numbered probers use ping sockets and odd ones raw sockets,
            // so both kinds run side by side.
            const auto kind = (mix == 0 || (mix == 2 && i % 2 == 0)) ? TPing::TSocketKind::PingSocket
                                                                     : TPing::TSocketKind::RawSocket;
            // Each thread builds its own prober; the probers share only the network.
            TPing ping{kind};
            for (int r = 0; r < rounds; ++r) {
                TResult result;
                result.role = targets[(i + r) % targets.size()];
                result.answered = ping.SendEcho(AddressOf(result.role), 1000, result.rtt);
                results[i].push_back(result);
            }
        });
    }
    for (auto &t : threads)
        t.join();

    for (const auto &prober : results) {
        // Every prober must have recorded all of its rounds.
        QCOMPARE(int(prober.size()), rounds);
        for (const TResult &r : prober) {
            const QString what = r.role + QLatin1Char(' ') + QString::number(r.rtt);
            if (r.role == QLatin1String("QUIET")) {
                // A silent host must keep the sentinel even while other probers are receiving
                // replies.
                QVERIFY2(!r.answered && r.rtt == untouchedRtt, qPrintable(what));
            } else if (r.role == QLatin1String("EMPTY")) {
                // False; the kernel may report the host unreachable (with a time) meanwhile.
                QVERIFY2(!r.answered, qPrintable(what));
            } else if (r.role == QLatin1String("SLOW")) {
                // Only the lower bound is checked here, whereas echo() also checks an upper one.
                QVERIFY2(r.answered && int(r.rtt) >= SlowRtt() * 8 / 10, qPrintable(what));
            } else {
                QVERIFY2(r.answered && int(r.rtt) < SlowRtt() / 2, qPrintable(what));
            }
        }
    }
}

void TestNetLinuxLan::hostNames_data()
{
    QTest::addColumn<QString>("role");
    // Every device plus the scanner itself and the empty address, so lookups that find nothing are
    // covered too.
    for (const QString &role :
         Lan().Devices() + QStringList{QStringLiteral("SCANNER"), QStringLiteral("EMPTY")})
        QTest::newRow(qPrintable(role)) << role;
}

void TestNetLinuxLan::hostNames()
{
    QFETCH(QString, role);
    const QString expected = Lan().Name(role); // empty for EMPTY and for devices without a name
    // The stale start value shows that the name is always overwritten, and emptied when nothing is
    // found, since expected is then empty.
    QString name = QStringLiteral("stale");
    // Success must match whether lan.env lists a name for the role.
    QCOMPARE(THostInfo().LookupHostName(AddressOf(role), name), !expected.isEmpty());
    QCOMPARE(name, expected); // exactly as the resolver gives it, letter case included
}

void TestNetLinuxLan::pageTitles_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<bool>("found");
    QTest::newRow("lower-case tags") << "PRINTER" << true;
    QTest::newRow("attribute tag, then plain tag with entity") << "CAMERA" << true;
    QTest::newRow("404 page with title") << "NAS" << true;
    // FIREHOSE sends without end; the fetch must still finish, with the title taken from the part
    // it kept.
    QTest::newRow("endless body is cut") << "FIREHOSE" << true;
    // PLAIN refuses the connection and the gateway serves no web page; both fetches must fail.
    QTest::newRow("connection refused") << "PLAIN" << false;
    QTest::newRow("no web server on the gateway") << "GATEWAY" << false;
}

void TestNetLinuxLan::pageTitles()
{
    QFETCH(QString, role);
    QFETCH(bool, found);
    TPing ping;
    // Even for the failing rows, the title must end up equal to lan.env's entry, so the stale
    // value cannot survive.
    QString title = QStringLiteral("stale");
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(ping.FetchPageTitle(AddressOf(role), title), found);
    QCOMPARE(title, Lan().Title(role));
    // 30 seconds bounds every row, the endless body included.
    QVERIFY2(timer.elapsed() < 30'000, qPrintable(QString::number(timer.elapsed())));
}

void TestNetLinuxLan::stalledPage()
{
    // The guard is declared first, so the limits are restored after this test whatever its
    // outcome.
    TLimitsGuard guard;
    auto limits = guard.saved;
    // Only the idle limit is lowered, to 2000 ms; the STALL device is expected to stay silent past
    // it.
    limits.IdleTimeoutMs = 2000;
    TPlatformPing::SetHttpLimitsForTest(limits);

    TPing ping;
    QString title = QStringLiteral("stale");
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!ping.FetchPageTitle(AddressOf(QStringLiteral("STALL")), title));
    QVERIFY(title.isEmpty());
    // 1900 leaves 100 ms of slack below the idle limit; the 15-second ceiling shows that no longer
    // limit decided the outcome.
    QVERIFY2(timer.elapsed() >= 1900 && timer.elapsed() < 15'000,
             qPrintable(QString::number(timer.elapsed())));
}

void TestNetLinuxLan::concurrentTitles()
{
    const QStringList roles = {QStringLiteral("PRINTER"), QStringLiteral("CAMERA"), QStringLiteral("NAS"),
                               QStringLiteral("FIREHOSE")};
    // One slot per thread; thread i writes only titles[i], so the threads need no lock.
    std::vector<QString> titles(32);
    std::vector<std::thread> threads;
    for (int i = 0; i < 32; ++i) {
        threads.emplace_back([&, i] {
            TPing ping;
            // The return value is ignored; the titles compared after all joins carry the result,
            // including the one from FIREHOSE's cut body.
            ping.FetchPageTitle(AddressOf(roles[i % roles.size()]), titles[i]);
        });
    }
    for (auto &t : threads)
        t.join();
    for (int i = 0; i < 32; ++i)
        QCOMPARE(titles[i], Lan().Title(roles[i % roles.size()]));
}

KES_LAN_TEST_MAIN(TestNetLinuxLan)
#include "tst_netlinux_lan.moc"
