// The scan worker with scripted probes: probe order and flags, the hand-back (main thread, one
// at a time, while the worker waits, also after a throw, skipped for a receiver that is gone)
// and the worker's end.

#include "net/IPv4.h"
#include "scan/WorkerThread.h"

#include <QMutex>
#include <QSemaphore>
#include <QtTest>
#include <atomic>
#include <stdexcept>

namespace {

// How one address answers.  `throwIn` names the probe that throws instead of answering.
struct THost
{
    // Whether the echo probe answers; when true, SendEcho also hands back `rtt`.
    bool echo = false;
    uint32_t rtt = 0;
    bool hw = false;
    THWAddr mac;
    bool named = false;
    QString name;
    bool web = false;
    QByteArray page;
    QString throwIn;
};

class TScriptedProbes : public TProbeFactory
{
public:
    // Scripted answers keyed by the full address; an address with no entry gets a default THost,
    // on which every probe fails and none throws.
    QHash<uint32_t, THost> hosts;
    int echoDelayMs = 0;
    // Lets a test hold a worker inside its echo until it calls release on the semaphore.
    QSemaphore *echoGate = nullptr; // when set, every echo waits for one release

    // Guards `log` and `ifNames`, which probes on several worker threads append to at once.
    mutable QMutex mutex;
    mutable QStringList log; // "<probe> <last octet>" and "~ping"/"~host" in call order
    mutable QStringList ifNames;
    // Echoes in progress right now; `maxBusy` keeps the highest count seen, so a test can tell
    // whether workers overlapped.
    mutable std::atomic<int> busy{0};
    mutable std::atomic<int> maxBusy{0};

    void note(const QString &entry) const
    {
        QMutexLocker lock(&mutex);
        log.append(entry);
    }
    // Returns the probe names logged for one address, in call order, with the octet suffix
    // removed; the "~ping"/"~host" entries carry no suffix and never match.
    QStringList calls(uint32_t address) const
    {
        QMutexLocker lock(&mutex);
        QStringList out;
        const QString suffix = QLatin1Char(' ') + QString::number(address & 0xFF);
        for (const QString &entry : log) {
            if (entry.endsWith(suffix))
                out.append(entry.left(entry.size() - suffix.size()));
        }
        return out;
    }

    // The worker under test needs no configuration probe, so none is scripted.
    std::unique_ptr<TPlatformInetConfig> CreateInetConfig() const override { return nullptr; }
    std::unique_ptr<TPlatformPing> CreatePing() const override;
    std::unique_ptr<TPlatformHostInfo> CreateHostInfo() const override;
};

class TScriptedPing : public TPlatformPing
{
public:
    explicit TScriptedPing(const TScriptedProbes &probes) : m_probes(probes) {}
    // Logs its own destruction so tests can check when, and in which order, the worker frees its
    // probes.
    ~TScriptedPing() override { m_probes.note(QStringLiteral("~ping")); }

    bool SendEcho(uint32_t address, uint32_t timeoutMs, uint32_t &rtt) override
    {
        // Logged and checked for a scripted throw before any counter is touched, so a throwing
        // echo leaves `busy` unchanged.
        const THost host = enter(QStringLiteral("echo"), address);
        {
            QMutexLocker lock(&m_probes.mutex);
            m_probes.ifNames.append(IfName);
        }
        // Lock-free running maximum: on failure compare_exchange_weak reloads `seen`, and the loop
        // stops once `maxBusy` is at least `now`.
        const int now = ++m_probes.busy;
        int seen = m_probes.maxBusy.load();
        while (now > seen && !m_probes.maxBusy.compare_exchange_weak(seen, now)) {
        }
        if (m_probes.echoGate)
            m_probes.echoGate->acquire();
        if (m_probes.echoDelayMs)
            QThread::msleep(m_probes.echoDelayMs);
        // Decremented before the timeout check, so even the throw below leaves the count balanced.
        --m_probes.busy;
        // Fails the run if the worker passes any echo timeout other than 1000 ms.
        if (timeoutMs != 1000)
            throw std::logic_error("the worker's echo timeout is 1000 ms");
        if (host.echo)
            rtt = host.rtt;
        return host.echo;
    }
    bool GetHWAddr(uint32_t address, THWAddr &mac) override
    {
        const THost host = enter(QStringLiteral("hw"), address);
        if (host.hw)
            mac = host.mac;
        return host.hw;
    }

protected:
    bool HttpGet(const QString &url, QByteArray &body) override
    {
        // Skips the URL's first seven characters so the scripted host can be looked up by the
        // address that follows.
        const uint32_t address = ParseIPv4(url.mid(7));
        const THost host = enter(QStringLiteral("title"), address);
        body = host.page;
        return host.web;
    }

private:
    // Shared entry step of the ping probes: it logs the call first, so a probe that throws still
    // shows up in `calls()`, then throws if this is the scripted probe.
    THost enter(const QString &probe, uint32_t address) const
    {
        m_probes.note(probe + QLatin1Char(' ') + QString::number(address & 0xFF));
        const THost host = m_probes.hosts.value(address);
        if (host.throwIn == probe)
            throw std::runtime_error("probe failure");
        return host;
    }

    // Borrowed: the TScriptedProbes object must outlive every probe it creates.
    const TScriptedProbes &m_probes;
};

class TScriptedHostInfo : public TPlatformHostInfo
{
public:
    explicit TScriptedHostInfo(const TScriptedProbes &probes) : m_probes(probes) {}
    ~TScriptedHostInfo() override { m_probes.note(QStringLiteral("~host")); }

    bool LookupHostName(uint32_t address, QString &name) override
    {
        m_probes.note(QStringLiteral("name ") + QString::number(address & 0xFF));
        const THost host = m_probes.hosts.value(address);
        if (host.throwIn == QLatin1String("name"))
            throw std::runtime_error("resolver failure");
        // Clears `name` when the address has no name, so the caller never keeps an earlier value.
        name = host.named ? host.name : QString();
        return host.named;
    }

private:
    const TScriptedProbes &m_probes;
};

std::unique_ptr<TPlatformPing> TScriptedProbes::CreatePing() const
{
    return std::make_unique<TScriptedPing>(*this);
}

std::unique_ptr<TPlatformHostInfo> TScriptedProbes::CreateHostInfo() const
{
    return std::make_unique<TScriptedHostInfo>(*this);
}

// What a hand-back saw.
struct TSeen
{
    int calls = 0;
    bool onMainThread = false;
    bool workerRunning = false;
    TAddressResult result;
};

// Runs inside the hand-back and records the thread it runs on, whether the worker thread is still
// alive, and a copy of the worker's result.
void Capture(TSeen &seen, TWorkerThread *w)
{
    ++seen.calls;
    seen.onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
    // True only while the worker's run has not returned, that is, while it waits for this
    // hand-back.
    seen.workerRunning = w->isRunning() && !w->isFinished();
    seen.result = w->Result;
}

const uint32_t addr = ParseIPv4(QStringLiteral("192.168.1.10"));
const THWAddr macOf10 = ParseHWAddr(QStringLiteral("001B784B4520"));

// A device that answers the echo (after `rtt` ms) and has a neighbour entry.
THost Answering(uint32_t rtt)
{
    THost host;
    host.echo = true;
    host.rtt = rtt;
    host.hw = true;
    host.mac = macOf10;
    return host;
}

} // namespace

class TestWorkerThread : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void newWorker();
    void probeOrder_data();
    void probeOrder();
    void handBackWhileWorkerWaits();
    void bodyThrows_data();
    void bodyThrows();
    void receiverGoneWhileProbing();
    void receiverGoneWithHandBackQueued();
    void handBacksOneAtATime();

private:
    // Runs one worker to its end: what its hand-back saw, and whether it deleted itself.
    void runOne(TScriptedProbes &probes, bool wantTitle, TSeen &seen, bool &deleted);
};

// `receiver` and the captured `seen`/`deleted` live on this stack frame; that holds because the
// function returns only after the worker has deleted itself.
void TestWorkerThread::runOne(TScriptedProbes &probes, bool wantTitle, TSeen &seen, bool &deleted)
{
    QObject receiver;
    deleted = false;
    auto *w = new TWorkerThread(addr, wantTitle, probes);
    connect(w, &QObject::destroyed, this, [&deleted] { deleted = true; });
    w->SetIfName(QStringLiteral("eth0"));
    w->SetHandBack(&receiver, [&seen](TWorkerThread *worker) { Capture(seen, worker); });
    w->start();
    // The QTRY loop spins the event loop, which both delivers the queued hand-back and processes
    // the worker's deletion.
    QTRY_VERIFY_WITH_TIMEOUT(deleted, 10'000);
}

void TestWorkerThread::newWorker()
{
    TScriptedProbes probes;
    auto *w = new TWorkerThread(addr, true, &probes);
    QCOMPARE(w->Result.IPAddr, addr);
    QVERIFY(w->WantPageTitle);
    QVERIFY(w->Result.HostName.isEmpty());
    QVERIFY(w->Result.PageTitle.isEmpty());
    QVERIFY(IsNullHWAddr(w->Result.HWAddr));
    QCOMPARE(w->Result.RTT, 0u);
    QCOMPARE(w->Result.ResultFlags, 0u);
    QVERIFY(w->Pinger && w->Resolver);
    // The worker asks for a 4 MiB thread stack.
    QCOMPARE(w->stackSize(), 4u * 1024 * 1024);
    w->SetIfName(QStringLiteral("wlan0"));
    QCOMPARE(w->Pinger->IfName, QStringLiteral("wlan0"));
    // Never started: its creator deletes it.  Resolver goes before Pinger.
    delete w;
    // Deleting a worker that was never started frees Resolver before Pinger, as the log order
    // shows.
    QCOMPARE(probes.log, (QStringList{QStringLiteral("~host"), QStringLiteral("~ping")}));
}

void TestWorkerThread::probeOrder_data()
{
    QTest::addColumn<bool>("echo");
    QTest::addColumn<bool>("hw");
    QTest::addColumn<bool>("named");
    QTest::addColumn<bool>("web");
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<bool>("wantTitle");
    QTest::addColumn<uint32_t>("flags");
    QTest::addColumn<QString>("calls");

    const QByteArray page = "<html><title>Printer</title></html>";
    // With neither echo nor neighbour entry the worker stops after both probes: flags stay 0 even
    // though a name and a page are scripted.
    QTest::newRow("neither answers: no lookup, no fetch")
        << false << false << true << true << page << true << 0u << "echo hw";
    QTest::newRow("echo-silent with neighbour entry: lookup, no fetch")
        << false << true << true << true << page << true << rfHWAddr << "echo hw name";
    // An echo reply alone is enough for the name lookup and the page fetch.
    QTest::newRow("echo without neighbour entry: lookup and fetch")
        << true << false << true << true << page << true << (rfEchoReply | rfPageTitle)
        << "echo hw name title";
    QTest::newRow("everything answers") << true << true << true << true << page << true
                                        << (rfEchoReply | rfHWAddr | rfPageTitle) << "echo hw name title";
    QTest::newRow("titles not wanted: no fetch")
        << true << true << true << true << page << false << (rfEchoReply | rfHWAddr) << "echo hw name";
    // The fetch runs but finds no title, so rfPageTitle stays clear.
    QTest::newRow("page without title") << true << true << true << true << QByteArray("<html>") << true
                                        << (rfEchoReply | rfHWAddr) << "echo hw name title";
    QTest::newRow("no web server") << true << true << true << false << QByteArray() << true
                                   << (rfEchoReply | rfHWAddr) << "echo hw name title";
    // A failed name lookup sets no flag of its own and leaves HostName empty.
    QTest::newRow("no name known") << true << true << false << false << QByteArray() << false
                                   << (rfEchoReply | rfHWAddr) << "echo hw name";
}

void TestWorkerThread::probeOrder()
{
    QFETCH(bool, echo);
    QFETCH(bool, hw);
    QFETCH(bool, named);
    QFETCH(bool, web);
    QFETCH(QByteArray, page);
    QFETCH(bool, wantTitle);
    QFETCH(uint32_t, flags);
    QFETCH(QString, calls);

    TScriptedProbes probes;
    THost host;
    host.echo = echo;
    host.rtt = 12;
    host.hw = hw;
    host.mac = macOf10;
    host.named = named;
    host.name = QStringLiteral("printer.example");
    host.web = web;
    host.page = page;
    probes.hosts.insert(addr, host);

    TSeen seen;
    bool deleted = false;
    runOne(probes, wantTitle, seen, deleted);
    QVERIFY(deleted);
    QCOMPARE(seen.calls, 1);
    QCOMPARE(seen.result.ResultFlags, flags);
    // Compares the exact probe sequence the worker made for the address, for example "echo hw name
    // title".
    QCOMPARE(probes.calls(addr).join(QLatin1Char(' ')), calls);
    QCOMPARE(seen.result.IPAddr, addr);
    QCOMPARE(seen.result.HWAddr, hw ? macOf10 : THWAddr());
    if (echo)
        QCOMPARE(seen.result.RTT, 12u);
    // A name is only looked up, and so only present, when the echo or the neighbour lookup
    // answered.
    QCOMPARE(seen.result.HostName, (named && (echo || hw)) ? host.name : QString());
    QCOMPARE(seen.result.PageTitle, (flags & rfPageTitle) ? QStringLiteral("Printer") : QString());
    // Exactly one echo ran, and it carried the interface name set through SetIfName.
    QCOMPARE(probes.ifNames, QStringList{QStringLiteral("eth0")});
    // Freed after the hand-back: Resolver first, then Pinger.
    QCOMPARE(probes.log.mid(probes.log.size() - 2),
             (QStringList{QStringLiteral("~host"), QStringLiteral("~ping")}));
}

void TestWorkerThread::handBackWhileWorkerWaits()
{
    TScriptedProbes probes;
    probes.hosts.insert(addr, Answering(1));
    TSeen seen;
    bool deleted = false;
    runOne(probes, false, seen, deleted);
    QVERIFY(deleted);
    QCOMPARE(seen.calls, 1);
    QVERIFY(seen.onMainThread);
    // The worker thread is still running while the main thread reads its result.
    QVERIFY(seen.workerRunning); // the thread has not ended while its result is read
}

void TestWorkerThread::bodyThrows_data()
{
    QTest::addColumn<QString>("throwIn");
    QTest::addColumn<uint32_t>("flags");
    // Each row's flags are those set by the probes that finished before the throwing one.
    QTest::newRow("echo throws") << "echo" << 0u;
    QTest::newRow("neighbour lookup throws") << "hw" << rfEchoReply;
    QTest::newRow("name lookup throws") << "name" << (rfEchoReply | rfHWAddr);
    // A throw from the page fetch counts as a failed fetch, so only the title flag is missing.
    QTest::newRow("title client throws: the fetch gives false") << "title" << (rfEchoReply | rfHWAddr);
}

void TestWorkerThread::bodyThrows()
{
    QFETCH(QString, throwIn);
    QFETCH(uint32_t, flags);
    TScriptedProbes probes;
    THost host = Answering(5);
    host.named = true;
    host.name = QStringLiteral("n");
    host.web = true;
    host.page = "<title>t</title>";
    host.throwIn = throwIn;
    probes.hosts.insert(addr, host);
    TSeen seen;
    bool deleted = false;
    runOne(probes, true, seen, deleted);
    QVERIFY(deleted);
    QCOMPARE(seen.calls, 1); // exactly once, with the fields as they stood
    QCOMPARE(seen.result.ResultFlags, flags);
}

void TestWorkerThread::receiverGoneWhileProbing()
{
    TScriptedProbes probes;
    QSemaphore gate;
    probes.echoGate = &gate;
    probes.hosts.insert(addr, Answering(1));

    int calls = 0;
    bool gone = false;
    auto *receiver = new QObject;
    auto *w = new TWorkerThread(addr, false, probes);
    connect(w, &QObject::destroyed, this, [&gone] { gone = true; });
    w->SetHandBack(receiver, [&calls](TWorkerThread *) { ++calls; });
    w->start();
    // The worker is blocked in its echo on `gate`; deleting the receiver first means the hand-back
    // finds it gone.
    delete receiver; // while the worker is still in its echo
    gate.release();
    // The worker must still end and free itself without running the hand-back.
    QTRY_VERIFY_WITH_TIMEOUT(gone, 10'000); // ended and freed itself: no hang, no crash
    QCOMPARE(calls, 0);
}

void TestWorkerThread::receiverGoneWithHandBackQueued()
{
    TScriptedProbes probes;
    probes.hosts.insert(addr, Answering(1));

    int calls = 0;
    bool gone = false;
    auto *receiver = new QObject;
    auto *w = new TWorkerThread(addr, false, probes);
    connect(w, &QObject::destroyed, this, [&gone] { gone = true; });
    w->SetHandBack(receiver, [&calls](TWorkerThread *) { ++calls; });
    w->start();
    // No events processed here: the body ends and the worker waits in its hand-back.
    QThread::msleep(300);
    QVERIFY(w->isRunning());
    delete receiver;
    QTRY_VERIFY_WITH_TIMEOUT(gone, 10'000);
    QCOMPARE(calls, 0);
}

void TestWorkerThread::handBacksOneAtATime()
{
    TScriptedProbes probes;
    // A 30 ms echo keeps several of the 32 workers probing at the same time.
    probes.echoDelayMs = 30;
    const uint32_t base = ParseIPv4(QStringLiteral("10.0.0.0"));
    for (uint32_t i = 1; i <= 32; ++i)
        probes.hosts.insert(base + i, Answering(i));

    QObject receiver;
    int inside = 0;
    int overlaps = 0;
    int wrongThread = 0;
    QList<uint32_t> handedBack;
    int ended = 0;
    for (uint32_t i = 1; i <= 32; ++i) {
        auto *w = new TWorkerThread(base + i, false, probes);
        connect(w, &QObject::destroyed, this, [&ended] { ++ended; });
        w->SetHandBack(&receiver, [&](TWorkerThread *done) {
            // `inside` goes above 1 only if two hand-backs run at once.
            if (++inside != 1)
                ++overlaps;
            // thread() is the test object's thread, the main thread.
            if (QThread::currentThread() != thread())
                ++wrongThread;
            // Widens the window in which an overlapping hand-back, or another worker changing the
            // result, would be caught.
            QThread::msleep(2);
            if (done->Result.RTT != (done->Result.IPAddr & 0xFF))
                ++overlaps; // another worker's result
            handedBack.append(done->Result.IPAddr);
            --inside;
        });
        w->start();
    }
    QTRY_COMPARE_WITH_TIMEOUT(ended, 32, 20'000);
    QCOMPARE(overlaps, 0);
    QCOMPARE(wrongThread, 0);
    // Workers finish in no fixed order; sorting checks that every address was handed back exactly
    // once.
    std::sort(handedBack.begin(), handedBack.end());
    QList<uint32_t> expected;
    for (uint32_t i = 1; i <= 32; ++i)
        expected.append(base + i);
    QCOMPARE(handedBack, expected);
    // Guards against a run that passes only because the workers never ran in parallel.
    QVERIFY2(probes.maxBusy > 1, "workers ran one after another instead of side by side");
}

// Runs the tests under a QCoreApplication, so the hand-backs have an event loop but no GUI.
QTEST_GUILESS_MAIN(TestWorkerThread)
#include "tst_workerthread.moc"
