// The page-title rule, the title fetch with its bounds (against servers on loopback), and the
// short adapter name.

#include "net/HttpClient.h"
#include "net/IPv4.h"
#include "net/NetPlatform.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <arpa/inet.h>
#include <atomic>
#include <functional>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

// How a loopback server answers, given the connection's socket.
using TAnswer = std::function<void(int)>;
// Registers the function type with Qt's meta-type system so it can serve as a QTest data column.
Q_DECLARE_METATYPE(TAnswer)

namespace {

// A prober whose HTTP fetch is scripted; the echo and neighbour probes are not used here.
class TScriptedPing : public TPlatformPing
{
public:
    // Script standing in for the HTTP client; it must be set before FetchPageTitle is called.
    std::function<bool(const QString &, QByteArray &)> get;
    // Every URL that FetchPageTitle asked for, in order.
    QStringList urls;

    bool SendEcho(uint32_t, uint32_t, uint32_t &) override { return false; }
    bool GetHWAddr(uint32_t, THWAddr &) override { return false; }

protected:
    // Records the URL first, then lets the script fill the body and decide success. An exception
    // thrown by the script passes through to the caller.
    bool HttpGet(const QString &url, QByteArray &body) override
    {
        urls.append(url);
        return get(url, body);
    }
};

// The real fetch, callable with any URL (the title probe itself always asks port 80).
class TOpenPing : public TPlatformPing
{
public:
    bool SendEcho(uint32_t, uint32_t, uint32_t &) override { return false; }
    bool GetHWAddr(uint32_t, THWAddr &) override { return false; }
    // Public entry to the protected HttpGet, so tests can point it at a loopback port.
    bool Get(const QString &url, QByteArray &body) { return HttpGet(url, body); }
};

// A one-connection-at-a-time HTTP server on 127.0.0.1 with a scripted answer.  The answer gets
// the socket after the request head has been read.
class TLoopbackServer
{
public:
    explicit TLoopbackServer(std::function<void(int)> answer) : m_answer(std::move(answer))
    {
        // Port 0 in the zeroed address lets the kernel pick a free port, which getsockname reads
        // back below.
        m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_listen, reinterpret_cast<sockaddr *>(&a), sizeof a);
        socklen_t len = sizeof a;
        getsockname(m_listen, reinterpret_cast<sockaddr *>(&a), &len);
        m_port = ntohs(a.sin_port);
        // Connections are served one at a time; up to 8 more wait in the kernel's queue.
        listen(m_listen, 8);
        // Started last, so serve() finds a listening socket and a known port.
        m_thread = std::thread([this] { serve(); });
    }
    ~TLoopbackServer()
    {
        // shutdown wakes the accept() in the serving thread with an error, which ends serve().
        // Joining before close means the thread never touches a closed descriptor.
        m_stop = true;
        shutdown(m_listen, SHUT_RDWR);
        m_thread.join();
        close(m_listen);
    }
    // Base URL with the chosen port and no path.
    QString Url() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
    // Head of the last request, as read before the answer ran.
    QByteArray Request() const { return m_request; }
    int Connections() const { return m_connections; }

    // MSG_NOSIGNAL keeps a client that has already hung up from raising SIGPIPE. Errors are
    // ignored, because answers only script what the server sends.
    static void Send(int fd, const QByteArray &data)
    {
        (void)send(fd, data.constData(), data.size(), MSG_NOSIGNAL);
    }

private:
    void serve()
    {
        while (!m_stop) {
            // accept fails once the destructor has shut the socket down, and that ends the loop.
            const int fd = accept(m_listen, nullptr, nullptr);
            if (fd < 0)
                return;
            ++m_connections;
            QByteArray head;
            char buffer[4096];
            // Reads until the blank line that ends the head, or until the client closes or errors;
            // a head split over several segments is joined up.
            while (!head.contains("\r\n\r\n")) {
                const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
                if (got <= 0)
                    break;
                head.append(buffer, got);
            }
            m_request = head;
            // The answer runs on the server thread and owns the socket until it returns. The close
            // that follows shows the client the end of the body, unless SO_LINGER turned it into a
            // reset.
            m_answer(fd);
            close(fd);
        }
    }

    std::function<void(int)> m_answer;
    int m_listen = -1;
    quint16 m_port = 0;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    // Incremented by the server thread and read by tests on their own threads.
    std::atomic<int> m_connections{0};
    QByteArray m_request;
};

// Waits until the client hangs up (or a long time passed).
void WaitForHangUp(int fd, int maxSeconds)
{
    // SO_RCVTIMEO makes recv return -1 after maxSeconds of silence, so the loop ends on hang-up
    // (0), timeout or error.
    timeval tv{maxSeconds, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    char buffer[256];
    while (recv(fd, buffer, sizeof buffer, 0) > 0) {
    }
}

struct TLimitsGuard
{
    // Copies the HTTP limits on construction and restores them on destruction, so a test's
    // SetHttpLimitsForTest lasts only for that test.
    TPlatformPing::THttpLimits saved = TPlatformPing::HttpLimits();
    ~TLimitsGuard() { TPlatformPing::SetHttpLimitsForTest(saved); }
};

} // namespace

class TestNetPlatform : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void extractTitle_data();
    void extractTitle();
    void fetchAsksRootPageOfDottedAddress();
    void fetchFailures_data();
    void fetchFailures();

    void httpRequestIsPlainGet();
    void httpAnyStatusAndNoRedirect();
    void httpBodyIsCut();
    void httpIdleLimit();
    void httpOverallLimit();
    void httpRefused();
    void httpConcurrentFetches();
    void httpHostileReplies_data();
    void httpHostileReplies();
    void clientStatusAndScheme();
    void clientVerifiesTls();

    void defaultLimits();
    void displayName_data();
    void displayName();
};

void TestNetPlatform::extractTitle_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("title");

    QTest::newRow("lower-case tags, own case kept")
        << QByteArray("<html><title>Printer Setup</title></html>") << true << "Printer Setup";
    QTest::newRow("upper-case tags") << QByteArray("<TITLE>My ROUTER</TITLE>") << true << "My ROUTER";
    QTest::newRow("mixed-case tags") << QByteArray("<TiTlE>x</tItLe>") << true << "x";
    // Leading and trailing white space is trimmed; inner runs stay as they are.
    QTest::newRow("blanks and breaks around removed, inner kept")
        << QByteArray("<title>\r\n \t Living  Room TV \n</title>") << true << "Living  Room TV";
    QTest::newRow("control characters around removed")
        << QByteArray("<title>\x01\x1fName\x02</title>") << true << "Name";
    // Line ends inside the title become CR LF. A lone LF and a lone CR each give one CR LF, and an
    // existing CR LF is not doubled.
    QTest::newRow("title over lines keeps CR LF")
        << QByteArray("<title>Line one\nLine two</title>") << true << "Line one\r\nLine two";
    QTest::newRow("lone CR is a line end") << QByteArray("<title>a\rb</title>") << true << "a\r\nb";
    QTest::newRow("CR LF stays one line end") << QByteArray("<title>a\r\nb</title>") << true << "a\r\nb";
    QTest::newRow("entity kept as is")
        << QByteArray("<title>Tom &amp; Jerry &#228;</title>") << true << "Tom &amp; Jerry &#228;";
    // The opening tag must be exactly <title> in any letter case. One with attributes does not
    // count, and with no other opening tag the search fails.
    QTest::newRow("opening tag with attribute does not match")
        << QByteArray("<title lang=\"en\">Router</title>") << false << "";
    QTest::newRow("attribute tag, later plain tag matches")
        << QByteArray("<title id=\"x\">\n<TITLE>Camera</TITLE>") << true << "Camera";
    // The first closing tag comes before the first opening one; the expected result is an empty
    // title that counts as found, not "Late".
    QTest::newRow("closing tag first: empty title")
        << QByteArray("</TITLE> <TITLE>Late</TITLE>") << true << "";
    QTest::newRow("empty title") << QByteArray("<title></title>") << true << "";
    QTest::newRow("only blanks") << QByteArray("<title>   \n </title>") << true << "";
    QTest::newRow("first pair decides")
        << QByteArray("<title>One</title><title>Two</title>") << true << "One";
    QTest::newRow("no tags") << QByteArray("<html><body>hello</body></html>") << false << "";
    QTest::newRow("opening tag only") << QByteArray("<title>abc") << false << "";
    QTest::newRow("closing tag only") << QByteArray("abc</title>") << false << "";
    // A line end inside the tag name breaks the tag.
    QTest::newRow("tag broken by a line end") << QByteArray("<ti\ntle>x</title>") << false << "";
    QTest::newRow("empty body") << QByteArray() << false << "";
    QTest::newRow("non-ASCII before the tag") << QByteArray("Stra\xc3\x9f"
                                                            "e <title>Haus</title>")
                                              << true << "Haus";
    QTest::newRow("UTF-8 title") << QByteArray("<title>K\xc3\xbc"
                                               "che</title>")
                                 << true
                                 << QString::fromUtf8("K\xc3\xbc"
                                                      "che");
    // A lone high byte that is not valid UTF-8 must come out as the same text as the two-byte
    // UTF-8 row above, so no byte is lost.
    QTest::newRow("Latin-1 title keeps every byte") << QByteArray("<title>K\xfc"
                                                                  "che</title>")
                                                    << true
                                                    << QString::fromUtf8("K\xc3\xbc"
                                                                         "che");
    QTest::newRow("title without line end at body end")
        << QByteArray("<title>Last") + "</title>" << true << "Last";
    // A page chooses its own title: what is kept is bounded, whatever lies between the tags.
    const int bound = int(TPlatformPing::MaxTitleLength);
    QTest::newRow("long title cut") << "<title>" + QByteArray(bound + 100, 'a') + "</title>" << true
                                    << QString(bound, QLatin1Char('a'));
    // Each LF becomes CR LF, and the bound applies to the converted text: "x" plus bound/2 CR LF
    // pairs cut to bound-1 characters gives exactly bound characters. The "y" after 2 MiB is never
    // reached.
    QTest::newRow("2 MiB of line breaks: bounded, not doubled")
        << "<title>x" + QByteArray(2 * 1024 * 1024, '\n') + "y</title>" << true
        << "x" + QString(QStringLiteral("\r\n")).repeated(bound / 2).left(bound - 1);
    // 4*bound-1 ASCII bytes, then a two-byte UTF-8 sequence: the result must be exactly bound 'a'
    // characters, with no partial character after them.
    QTest::newRow("UTF-8 not cut inside a character")
        << "<title>" + QByteArray(4 * bound - 1, 'a') + "\xc3\xbc</title>" << true
        << QString(bound, QLatin1Char('a'));
}

void TestNetPlatform::extractTitle()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, found);
    QFETCH(QString, title);
    // The start value shows that the out-parameter is always written, and emptied when nothing is
    // found.
    QString got = QStringLiteral("left over");
    QCOMPARE(TPlatformPing::ExtractPageTitle(body, got), found);
    QCOMPARE(got, title);
}

void TestNetPlatform::fetchAsksRootPageOfDottedAddress()
{
    TScriptedPing ping;
    ping.get = [](const QString &, QByteArray &body) {
        // The blanks around the title are trimmed, and the text before the tag is ignored.
        body = "HTTP body <title> Router </title>";
        return true;
    };
    QString title;
    QVERIFY(ping.FetchPageTitle(ParseIPv4(QStringLiteral("192.168.1.10")), title));
    QCOMPARE(title, QStringLiteral("Router"));
    // Exactly one request, to the bare dotted address with no port and no path.
    QCOMPARE(ping.urls, QStringList{QStringLiteral("http://192.168.1.10")});
}

void TestNetPlatform::fetchFailures_data()
{
    QTest::addColumn<int>("how");
    QTest::newRow("no response") << 0;
    QTest::newRow("page without title") << 1;
    QTest::newRow("client throws") << 2;
}

void TestNetPlatform::fetchFailures()
{
    QFETCH(int, how);
    TScriptedPing ping;
    // Row 0: the client reports failure. Row 1: it succeeds, but the body has no title. Row 2: it
    // throws. All three must end false with the title emptied, so FetchPageTitle has to catch the
    // exception.
    ping.get = [how](const QString &, QByteArray &body) -> bool {
        if (how == 2)
            throw std::runtime_error("client failure");
        body = "<html>no title here</html>";
        return how == 1;
    };
    QString title = QStringLiteral("stale");
    QVERIFY(!ping.FetchPageTitle(ParseIPv4(QStringLiteral("10.0.0.1")), title));
    QVERIFY(title.isEmpty());
}

void TestNetPlatform::httpRequestIsPlainGet()
{
    // A proxy in the environment is not used: the device itself is asked.
    qputenv("http_proxy", "http://127.0.0.1:9");
    qputenv("HTTP_PROXY", "http://127.0.0.1:9");
    TLoopbackServer server(
        [](int fd) { TLoopbackServer::Send(fd, "HTTP/1.0 200 OK\r\n\r\n<title>Loop</title>"); });
    TOpenPing ping;
    QByteArray body;
    QVERIFY(ping.Get(server.Url(), body));
    qunsetenv("http_proxy");
    qunsetenv("HTTP_PROXY");
    QCOMPARE(body, QByteArray("<title>Loop</title>"));
    const QByteArray request = server.Request();
    // A plain HTTP/1.0 GET of the root page, with a Host header naming the address.
    QVERIFY2(request.startsWith("GET / HTTP/1.0\r\n"), request.constData());
    QVERIFY(request.contains("\r\nHost: 127.0.0.1"));
}

void TestNetPlatform::httpAnyStatusAndNoRedirect()
{
    TLoopbackServer elsewhere(
        [](int fd) { TLoopbackServer::Send(fd, "HTTP/1.0 200 OK\r\n\r\n<title>Elsewhere</title>"); });
    // The 302 carries a body of its own. That body must be the result, and the other server must
    // never be contacted.
    const QByteArray redirect =
        "HTTP/1.0 302 Found\r\nLocation: " + elsewhere.Url().toLatin1() + "/\r\n\r\n<title>Moved</title>";
    TLoopbackServer server([redirect](int fd) { TLoopbackServer::Send(fd, redirect); });
    TOpenPing ping;
    QByteArray body;
    QVERIFY(ping.Get(server.Url(), body));
    QCOMPARE(body, QByteArray("<title>Moved</title>"));
    QCOMPARE(elsewhere.Connections(), 0);

    // Content-Length 23 matches "<title>No Page</title>\n" exactly (7 + 7 + 8 + 1 bytes). A 404
    // still yields its body, so an error page's title counts.
    TLoopbackServer missing([](int fd) {
        TLoopbackServer::Send(fd,
                              "HTTP/1.0 404 Not Found\r\nContent-Length: 23\r\n\r\n<title>No Page</title>\n");
    });
    QVERIFY(ping.Get(missing.Url(), body));
    QString title;
    QVERIFY(TPlatformPing::ExtractPageTitle(body, title));
    QCOMPARE(title, QStringLiteral("No Page"));
}

void TestNetPlatform::httpBodyIsCut()
{
    TLimitsGuard guard;
    auto limits = guard.saved;
    // The limit is lowered to 64 KiB so the cut is reached quickly.
    limits.MaxBodyBytes = 64 * 1024;
    TPlatformPing::SetHttpLimitsForTest(limits);

    // A body that never ends: the fetch keeps the first MaxBodyBytes and is done.
    TLoopbackServer server([](int fd) {
        TLoopbackServer::Send(fd, "HTTP/1.0 200 OK\r\n\r\n<title>Stream</title>");
        const QByteArray filler(16 * 1024, 'x');
        // Up to 10000 chunks of 16 KiB. Once the client has taken its 64 KiB and hung up, send
        // fails and the answer ends, which lets the server thread finish.
        for (int i = 0; i < 10000; ++i) {
            if (send(fd, filler.constData(), filler.size(), MSG_NOSIGNAL) < 0)
                break;
        }
    });
    TOpenPing ping;
    QByteArray body;
    QVERIFY(ping.Get(server.Url(), body));
    // Exactly the limit, and the cut still counts as success.
    QCOMPARE(body.size(), 64 * 1024);
    QVERIFY(body.startsWith("<title>Stream</title>xxx"));
}

void TestNetPlatform::httpIdleLimit()
{
    TLimitsGuard guard;
    auto limits = guard.saved;
    limits.IdleTimeoutMs = 1000;
    TPlatformPing::SetHttpLimitsForTest(limits);

    // Accepts and never answers.
    TLoopbackServer server([](int fd) { WaitForHangUp(fd, 30); });
    TOpenPing ping;
    QByteArray body;
    QElapsedTimer timer;
    timer.start();
    // Running into the idle limit is a failure and leaves the body empty.
    QVERIFY(!ping.Get(server.Url(), body));
    QVERIFY(body.isEmpty());
    // 900 leaves 100 ms of slack below the 1000 ms idle limit; the upper bound rules out the
    // 90-second default.
    QVERIFY2(timer.elapsed() >= 900 && timer.elapsed() < 10'000,
             qPrintable(QString::number(timer.elapsed())));
}

void TestNetPlatform::httpOverallLimit()
{
    TLimitsGuard guard;
    auto limits = guard.saved;
    limits.TotalTimeoutMs = 1500;
    TPlatformPing::SetHttpLimitsForTest(limits);

    // Trickles: never idle long enough for the idle limit, never done.
    TLoopbackServer server([](int fd) {
        // 8 bytes every 100 ms for up to 30 seconds, so only the 1500 ms total limit can end the
        // fetch.
        TLoopbackServer::Send(fd, "HTTP/1.0 200 OK\r\n\r\n<title>Slow</title>");
        for (int i = 0; i < 300; ++i) {
            if (send(fd, "xxxxxxxx", 8, MSG_NOSIGNAL) < 0)
                break;
            QThread::msleep(100);
        }
    });
    TOpenPing ping;
    QByteArray body;
    QElapsedTimer timer;
    timer.start();
    // Unlike the body cut, reaching the overall limit is a failure, even though bytes arrived.
    QVERIFY(!ping.Get(server.Url(), body));
    QVERIFY2(timer.elapsed() >= 1400 && timer.elapsed() < 10'000,
             qPrintable(QString::number(timer.elapsed())));
}

void TestNetPlatform::httpRefused()
{
    quint16 port;
    {
        // The server takes a free port and gives it back when destroyed at the end of this block;
        // the connection below is expected to be refused on that port.
        TLoopbackServer closed([](int) {});
        port = quint16(closed.Url().section(QLatin1Char(':'), -1).toUInt());
    }
    TOpenPing ping;
    // Prefilled, to show that a failed fetch empties the body.
    QByteArray body = "stale";
    QVERIFY(!ping.Get(QStringLiteral("http://127.0.0.1:%1").arg(port), body));
    QVERIFY(body.isEmpty());
}

void TestNetPlatform::httpConcurrentFetches()
{
    // Many fetches at once, each on its own thread with its own prober.
    TLoopbackServer server(
        [](int fd) { TLoopbackServer::Send(fd, "HTTP/1.0 200 OK\r\n\r\n<title>Same</title>"); });
    // Atomic, because all 16 threads count into it.
    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 16; ++i) {
        threads.emplace_back([&] {
            TOpenPing ping;
            QByteArray body;
            QString title;
            if (ping.Get(server.Url(), body) && TPlatformPing::ExtractPageTitle(body, title) &&
                title == "Same")
                ++good;
        });
    }
    for (auto &t : threads)
        t.join();
    QCOMPARE(good.load(), 16);
}

void TestNetPlatform::httpHostileReplies_data()
{
    // What cheap embedded servers send: the part that arrived is searched.
    QTest::addColumn<TAnswer>("answer");
    QTest::addColumn<QString>("title");
    // With no status line, the whole reply is treated as body.
    QTest::newRow("no status line (HTTP/0.9)")
        << TAnswer([](int fd) { TLoopbackServer::Send(fd, "<html><title>Old Box</title></html>\r\n"); })
        << "Old Box";
    // The server closes after 20 body bytes of an announced 5000, and the partial body still
    // counts.
    QTest::newRow("fewer bytes than announced") << TAnswer([](int fd) {
        TLoopbackServer::Send(fd, "HTTP/1.0 200 OK\r\nContent-Length: 5000\r\n\r\n<title>Short</title>");
    }) << "Short";
    // The 50 ms pause lets the title reach the client before the reset.
    QTest::newRow("reset after the title") << TAnswer([](int fd) {
        TLoopbackServer::Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n<title>Reset</title>");
        QThread::msleep(50);
        linger hard{1, 0}; // close with a reset instead of an orderly end
        setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    }) << "Reset";
    // 32 chunks of 64 KiB of line breaks make 2 MiB after "<title>Big". Whether the closing tag
    // falls inside the kept body depends on the limit, so this row only checks the bound on the
    // title.
    QTest::newRow("2 MiB of line breaks in the title") << TAnswer([](int fd) {
        TLoopbackServer::Send(fd, "HTTP/1.0 200 OK\r\n\r\n<title>Big");
        const QByteArray breaks(64 * 1024, '\n');
        for (int i = 0; i < 32; ++i)
            TLoopbackServer::Send(fd, breaks);
        TLoopbackServer::Send(fd, "</title>");
    }) << "";
}

void TestNetPlatform::httpHostileReplies()
{
    QFETCH(TAnswer, answer);
    QFETCH(QString, title);
    TLoopbackServer server(answer);
    TOpenPing ping;
    QByteArray body;
    // Every reply in the table must still count as a successful fetch.
    QVERIFY(ping.Get(server.Url(), body));
    // No reply may grow the body past the limit.
    QVERIFY(body.size() <= TPlatformPing::HttpLimits().MaxBodyBytes);
    QString found;
    const bool hasTitle = TPlatformPing::ExtractPageTitle(body, found);
    if (title.isEmpty()) {
        // Cut at the body limit before the closing tag, or a bounded title.
        QVERIFY(found.size() <= TPlatformPing::MaxTitleLength);
    } else {
        QVERIFY(hasTitle);
        QCOMPARE(found, title);
    }
}

void TestNetPlatform::clientStatusAndScheme()
{
    TLoopbackServer missing(
        [](int fd) { TLoopbackServer::Send(fd, "HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\ngone"); });
    THttpRequest request;
    request.Url = missing.Url();
    // Only http URLs are allowed for this request.
    request.Schemes = "http";
    THttpResponse response;
    QVERIFY(!THttpClient::Get(request, response)); // only 200 counts unless any status is asked for
    QVERIFY(response.Body.isEmpty());
    request.AnyStatus = true;
    // With AnyStatus set, the 404 is a success and carries both its status and its body.
    QVERIFY(THttpClient::Get(request, response));
    QCOMPARE(response.Status, 404L);
    QCOMPARE(response.Body, QByteArray("gone"));
    // Complete: all 4 bytes announced by Content-Length arrived.
    QVERIFY(response.Complete);

    // A plain URL where only https is allowed is refused without a connection.
    request.Schemes = "https";
    // The connection count is taken first, so the refusal can be seen to open none.
    const int before = missing.Connections();
    QVERIFY(!THttpClient::Get(request, response));
    QCOMPARE(missing.Connections(), before);
}

void TestNetPlatform::clientVerifiesTls()
{
    // A server on loopback with a certificate of its own: refused against the system's trust
    // store, accepted against the certificate given as CA file.
    QTemporaryDir dir;
    const QString cert = dir.filePath(QStringLiteral("cert.pem"));
    const QString key = dir.filePath(QStringLiteral("key.pem"));
    QProcess make;
    make.start(QStringLiteral("openssl"),
               {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1",
                "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", key, "-out", cert});
    // Without a working openssl, the test is skipped rather than failed.
    if (!make.waitForFinished(30'000) || make.exitCode() != 0)
        QSKIP("openssl cannot make a certificate here");
    quint16 port;
    {
        // A short-lived server finds a free port number for openssl to bind afterwards.
        TLoopbackServer probe([](int) {});
        port = quint16(probe.Url().section(QLatin1Char(':'), -1).toUInt());
    }
    QFile page(dir.filePath(QStringLiteral("version.txt")));
    QVERIFY(page.open(QIODevice::WriteOnly));
    page.write("1.2.3\n");
    page.close();
    QProcess server;
    // -WWW serves files relative to the working directory, so /version.txt maps to the file
    // written above.
    server.setWorkingDirectory(dir.path());
    server.start(QStringLiteral("openssl"),
                 {"s_server", "-quiet", "-accept", QStringLiteral("127.0.0.1:%1").arg(port), "-cert", cert,
                  "-key", key, "-WWW"});
    QVERIFY(server.waitForStarted());
    // Kills the server on every way out of the test, failed checks included.
    auto stop = qScopeGuard([&] {
        server.kill();
        server.waitForFinished();
    });

    THttpRequest request;
    request.Url = QStringLiteral("https://127.0.0.1:%1/version.txt").arg(port);
    // Raised limits leave room for a slow TLS handshake.
    request.Limits.TotalTimeoutMs = 10'000;
    request.Limits.ConnectTimeoutMs = 10'000;
    // With the server's own certificate as the only CA, verification succeeds.
    request.CaFile = cert;
    THttpResponse response;
    // Retried for up to 10 seconds, since the server may not be listening yet right after it
    // starts.
    QTRY_VERIFY_WITH_TIMEOUT(THttpClient::Get(request, response), 10'000);
    QCOMPARE(response.Status, 200L);
    QCOMPARE(response.Body, QByteArray("1.2.3\n"));

    // Without CaFile, the system's trust store is used, which does not hold this certificate, so
    // the fetch fails and the body stays empty.
    request.CaFile.clear();
    QVERIFY(!THttpClient::Get(request, response));
    QVERIFY(response.Body.isEmpty());
}

void TestNetPlatform::defaultLimits()
{
    // Default-constructed limits, not the current ones, so tests that change the limits cannot
    // affect this check.
    const TPlatformPing::THttpLimits limits;
    QCOMPARE(limits.IdleTimeoutMs, 90'000);
    QVERIFY(limits.TotalTimeoutMs > limits.IdleTimeoutMs);
    QVERIFY(limits.MaxBodyBytes >= 1024 * 1024);
}

void TestNetPlatform::displayName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("friendly");
    QTest::addColumn<QString>("shown");

    // The base of the 40-character friendly name below, which appends "X".
    const QString forty = QStringLiteral("Intel(R) Ethernet Connection I219-V #42"); // 39
    QTest::newRow("short name unchanged") << "Realtek PCIe GbE 1"
                                          << ""
                                          << "Realtek PCIe GbE 1";
    // The first 32 characters are three words, a blank and the start of the fourth word. Cutting
    // before the last blank leaves the three words.
    QTest::newRow("40 bytes with blanks: 32, cut before last blank")
        << "Intel(R) Ethernet Connection I219-LM #2"
        << ""
        << "Intel(R) Ethernet Connection";
    // With no blank, the first 32 characters are kept as they are.
    QTest::newRow("40 bytes without blanks: first 32") << "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd"
                                                       << ""
                                                       << "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345";
    // 16 letters, a blank and 15 characters make 32. The cut already applies at 32 and falls back
    // to the blank, leaving the 16 letters.
    QTest::newRow("exactly 32 with a blank is cut too") << "ABCDEFGHIJKLMNOP QRSTUVWXYZ01234"
                                                        << ""
                                                        << "ABCDEFGHIJKLMNOP";
    // One character shorter (31) stays whole, so the cut starts at exactly 32.
    QTest::newRow("31 with a blank unchanged") << "ABCDEFGHIJKLMNOP QRSTUVWXYZ0123"
                                               << ""
                                               << "ABCDEFGHIJKLMNOP QRSTUVWXYZ0123";
    QTest::newRow("friendly name used") << "kestest-eth7"
                                        << "Office LAN"
                                        << "Office LAN";
    // The friendly name is 40 characters and is cut by the same rule as a plain name.
    QTest::newRow("friendly name cut like a name") << "kestest-eth8" << forty + "X"
                                                   << "Intel(R) Ethernet Connection";
    // 15 two-byte characters (30 bytes), then X (31), then another two-byte character at bytes 32
    // and 33. Cutting at 32 bytes would end inside that character, and there is no blank, so the
    // cut drops back to 31 bytes.
    QTest::newRow("no character split at the cut")
        << QString::fromUtf8(
               "\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4"
               "\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4X\xc3\xa4z")
        << ""
        << QString::fromUtf8(
               "\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4"
               "\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4X");
}

void TestNetPlatform::displayName()
{
    QFETCH(QString, name);
    QFETCH(QString, friendly);
    QFETCH(QString, shown);
    // Only rows with a friendly name register one, under the upper-cased name.
    if (!friendly.isEmpty())
        IfNameMap().SetFriendlyName(name.toUpper(), friendly); // looked up without regard to case
    QCOMPARE(AdapterDisplayName(name), shown);
    // Resets the entry to an empty name, so the following rows start without it.
    IfNameMap().SetFriendlyName(name.toUpper(), QString());
}

QTEST_GUILESS_MAIN(TestNetPlatform)
#include "tst_netplatform.moc"
