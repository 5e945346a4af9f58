// The update check against a loopback HTTPS server, with the clock pinned.
#include "../mail/TestCertificates.h"
#include "HttpsTestServer.h"
#include "config/Settings.h"
#include "types/DateTime.h"
#include "update/Updater.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Builds a local time in one fixed month, so rows differ only in day and time of day.
QDateTime At(int day, int hour, int minute = 0, int second = 0)
{
    return QDateTime(QDate(2027, 3, day), QTime(hour, minute, second));
}

} // namespace

// Runs a TUpdater against a loopback HttpsTestServer with the Clock pinned. The check stamp is
// read back from m_settings, the object the updater is built on.
class TestUpdater : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void isDue_data();
    void isDue();
    void response_data();
    void response();
    void hugeBodyIsReadNoFurther();
    void dueAgainOnlyAfterEightWholeDays();
    void disabledMakesNoRequest();
    void unknownAuthorityIsAFailedCheck();
    void oneCheckAtATime();
    void quittingWhileTheServerWaits_data();
    void quittingWhileTheServerWaits();
    void versionText_data();
    void versionText();

private:
    // Starts `server` and points the web server at it.
    bool startServer(HttpsTestServer &server, const HttpsTestServer::Options &options);
    std::unique_ptr<TUpdater> makeUpdater();

    QTemporaryDir m_dir;
    QString m_caFile;
    // Shared with every updater made here; init replaces it with a fresh TSettings before each
    // test.
    TSettings m_settings;
};

void TestUpdater::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QString error;
    // Makes the authority and server certificates every server start needs; a failure stops the
    // whole run.
    QVERIFY2(TestCertificates::Make(m_dir.path(), &error), qPrintable(error));
    m_caFile = m_dir.filePath(QStringLiteral("ca.crt"));
}

void TestUpdater::init()
{
    m_settings = TSettings();
    // Every test starts at day 1, 10:00, which the stamp comparisons rely on.
    Clock::setNow(At(1, 10));
    // Nothing here may reach the default host.
    qputenv("KESTRONE_WEB_SERVER", "127.0.0.1:9");
}

void TestUpdater::cleanupTestCase()
{
    // Undoes the clock pinning done by init and the tests.
    Clock::reset();
}

bool TestUpdater::startServer(HttpsTestServer &server, const HttpsTestServer::Options &options)
{
    QString error;
    if (!server.start(m_dir.path(), options, &error)) {
        qWarning("%s", qPrintable(error));
        return false;
    }
    // Points the program's web host at the port the system chose for this server.
    qputenv("KESTRONE_WEB_SERVER", server.host().toUtf8());
    return true;
}

std::unique_ptr<TUpdater> TestUpdater::makeUpdater()
{
    auto updater = std::make_unique<TUpdater>(m_settings);
    // Makes the updater trust the test authority; without it the handshake fails, as
    // unknownAuthorityIsAFailedCheck shows.
    updater->CaFile = m_caFile;
    return updater;
}

void TestUpdater::isDue_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QDateTime>("lastCheck"); // invalid: never checked (0)
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<bool>("due");

    QTest::newRow("never checked") << true << QDateTime() << At(1, 10) << true;
    QTest::newRow("never checked, disabled") << false << QDateTime() << At(1, 10) << false;
    QTest::newRow("just checked") << true << At(1, 10) << At(1, 10) << false;
    QTest::newRow("7 days") << true << At(1, 10) << At(8, 10) << false;
    // Due needs eight whole days: day 1 10:00 to day 9 09:59:59 is one second short, while day 9
    // 10:00 is exactly eight days.
    QTest::newRow("a second before 8 whole days") << true << At(1, 10) << At(9, 9, 59, 59) << false;
    QTest::newRow("8 whole days") << true << At(1, 10) << At(9, 10) << true;
    QTest::newRow("8 whole days, disabled") << false << At(1, 10) << At(9, 10) << false;
    // Distance counts both ways: a clock eight days behind the stamp makes a check due, seven days
    // behind does not.
    QTest::newRow("clock set back 8 days") << true << At(9, 10) << At(1, 10) << true;
    QTest::newRow("clock set back 7 days") << true << At(8, 10) << At(1, 10) << false;
}

void TestUpdater::isDue()
{
    QFETCH(bool, enabled);
    QFETCH(QDateTime, lastCheck);
    QFETCH(QDateTime, now);
    QFETCH(bool, due);
    m_settings.AutoUpdateEnabled = enabled;
    // Maps an invalid QDateTime to stamp 0, the never-checked state.
    m_settings.AutoUpdateChecked = lastCheck.isValid() ? DateTimeFromQt(lastCheck) : 0;
    Clock::setNow(now);
    QCOMPARE(makeUpdater()->IsDue(), due);
}

void TestUpdater::response_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("body"); // Python escapes
    QTest::addColumn<bool>("stamped");
    QTest::addColumn<QStringList>("offered");

    // The rows treat 1.0.5 as the running version: it gives no offer, even padded, while any other
    // text, older, suffixed or empty, is offered.
    QTest::newRow("own version") << 200 << "1.0.5" << true << QStringList();
    // The doubled backslash hands the escape to the script, which turns it into a line break.
    QTest::newRow("own version, line break") << 200 << "1.0.5\\n" << true << QStringList();
    QTest::newRow("own version, blanks and controls around") << 200 << " \\t\\x001.0.5\\r\\n"
                                                             << true << QStringList();
    QTest::newRow("older version") << 200 << "1.0.4" << true << QStringList{"1.0.4"};
    QTest::newRow("a suffix makes another version") << 200 << "1.0.5-RC" << true << QStringList{"1.0.5-RC"};
    QTest::newRow("empty body") << 200 << "" << true << QStringList{""};
    // A non-200 answer gives no offer and leaves the stamp at 0.
    QTest::newRow("not found") << 404 << "1.0.4" << false << QStringList();
    QTest::newRow("server error") << 500 << "1.0.4" << false << QStringList();
}

void TestUpdater::response()
{
    QFETCH(int, status);
    QFETCH(QString, body);
    QFETCH(bool, stamped);
    QFETCH(QStringList, offered);

    HttpsTestServer server;
    HttpsTestServer::Options options;
    options.status = status;
    options.body = body;
    QVERIFY(startServer(server, options));
    auto updater = makeUpdater();
    QSignalSpy found(updater.get(), &TUpdater::updateFound);
    updater->CheckIfDue();
    // CheckIfDue only starts the check, so IsChecking is true straight after and the test then
    // waits for it to end.
    QVERIFY(updater->IsChecking());
    QTRY_VERIFY_WITH_TIMEOUT(!updater->IsChecking(), 20000);

    // Exactly one request reached the version path.
    QCOMPARE(server.count(QStringLiteral("request /products/kestrone/version.txt")), 1);
    QStringList versions;
    for (const QList<QVariant> &signal : found)
        versions.append(signal.at(0).toString());
    QCOMPARE(versions, offered);
    // A completed check stamps the pinned day 1, 10:00; a failed one leaves 0.
    QCOMPARE(m_settings.AutoUpdateChecked, stamped ? DateTimeFromQt(At(1, 10)) : TDateTime(0));
    // A failed check is due again at the next activation; a successful one is not.
    QCOMPARE(updater->IsDue(), !stamped);
}

void TestUpdater::hugeBodyIsReadNoFurther()
{
    // Far more than any socket buffer holds, so only a client that stops reading can end the
    // transfer early.
    const qint64 size = 256 * 1024 * 1024;
    HttpsTestServer server;
    HttpsTestServer::Options options;
    options.size = size;
    QVERIFY(startServer(server, options));
    auto updater = makeUpdater();
    QSignalSpy found(updater.get(), &TUpdater::updateFound);
    updater->CheckIfDue();
    QTRY_VERIFY_WITH_TIMEOUT(!updater->IsChecking(), 20000);
    QCOMPARE(found.count(), 1);
    // The body is nines, cut to MaxVersionChars - 1 of them plus an ellipsis, MaxVersionChars
    // characters in all.
    QCOMPARE(found.at(0).at(0).toString(), QString(TUpdater::MaxVersionChars - 1, '9') + QChar(0x2026));
    QCOMPARE(m_settings.AutoUpdateChecked, DateTimeFromQt(At(1, 10)));
    // The client stopped reading: what the server got rid of is what fits in the sockets'
    // buffers, not the body.
    QTRY_COMPARE_WITH_TIMEOUT(server.count(QStringLiteral("sent ")), 1, 10000);
    const QString sent = server.lines().filter(QStringLiteral("sent ")).first();
    qInfo("%s of %lld bytes", qPrintable(sent), size);
    // Less than an eighth, 32 MiB, counts as having stopped early.
    QVERIFY(sent.mid(5).toLongLong() < size / 8);
}

void TestUpdater::dueAgainOnlyAfterEightWholeDays()
{
    HttpsTestServer server;
    QVERIFY(startServer(server, {}));
    auto updater = makeUpdater();
    updater->CheckIfDue();
    QTRY_VERIFY_WITH_TIMEOUT(!updater->IsChecking(), 20000);
    QCOMPARE(DateTimeToQt(updater->LastCheck()), At(1, 10));

    Clock::setNow(At(9, 9, 59, 59));
    updater->CheckIfDue();
    // One second short of eight days: no check starts.
    QVERIFY(!updater->IsChecking());
    Clock::setNow(At(9, 10));
    updater->CheckIfDue();
    QVERIFY(updater->IsChecking());
    QTRY_VERIFY_WITH_TIMEOUT(!updater->IsChecking(), 20000);
    // One request from each started check, none from the skipped call.
    QCOMPARE(server.count(QStringLiteral("request ")), 2);
    QCOMPARE(DateTimeToQt(updater->LastCheck()), At(9, 10));
}

void TestUpdater::disabledMakesNoRequest()
{
    HttpsTestServer server;
    QVERIFY(startServer(server, {}));
    m_settings.AutoUpdateEnabled = false;
    auto updater = makeUpdater();
    for (int i = 0; i < 3; ++i)
        updater->CheckIfDue();
    QVERIFY(!updater->IsChecking());
    // Gives a stray connection time to be reported before counting.
    QTest::qWait(300);
    QCOMPARE(server.count(QStringLiteral("connection")), 0);
    QCOMPARE(m_settings.AutoUpdateChecked, TDateTime(0));
}

void TestUpdater::unknownAuthorityIsAFailedCheck()
{
    // The program's own trust: the system's store, which knows nothing of the test authority.
    HttpsTestServer server;
    HttpsTestServer::Options options;
    options.body = QStringLiteral("1.0.4");
    QVERIFY(startServer(server, options));
    auto updater = makeUpdater();
    updater->CaFile.clear();
    QSignalSpy found(updater.get(), &TUpdater::updateFound);
    updater->CheckIfDue();
    QTRY_VERIFY_WITH_TIMEOUT(!updater->IsChecking(), 20000);
    // The connection is made but the handshake fails, so no request line arrives, nothing is
    // offered and the stamp stays 0.
    QCOMPARE(server.count(QStringLiteral("connection")), 1);
    QCOMPARE(server.count(QStringLiteral("request ")), 0);
    QCOMPARE(found.count(), 0);
    QCOMPARE(m_settings.AutoUpdateChecked, TDateTime(0));
    QVERIFY(updater->IsDue());
}

void TestUpdater::oneCheckAtATime()
{
    HttpsTestServer server;
    HttpsTestServer::Options options;
    // A silent server keeps the first check open, so the later calls arrive while it still runs.
    options.silent = true;
    QVERIFY(startServer(server, options));
    auto updater = makeUpdater();
    for (int i = 0; i < 5; ++i) {
        updater->CheckIfDue();
        QTest::qWait(100);
    }
    QVERIFY(updater->IsChecking());
    QTRY_COMPARE(server.count(QStringLiteral("connection")), 1);
    // Waits again to catch a late second connection.
    QTest::qWait(300);
    QCOMPARE(server.count(QStringLiteral("connection")), 1);
}

void TestUpdater::quittingWhileTheServerWaits_data()
{
    QTest::addColumn<bool>("shutDownFirst");
    QTest::newRow("shut down, then freed (quit)") << true;
    QTest::newRow("freed") << false;
}

void TestUpdater::quittingWhileTheServerWaits()
{
    QFETCH(bool, shutDownFirst);
    HttpsTestServer server;
    HttpsTestServer::Options options;
    options.silent = true;
    QVERIFY(startServer(server, options));
    auto updater = makeUpdater();
    int offers = 0;
    // Counts offers; destroying the updater ends this connection before the test returns.
    connect(updater.get(), &TUpdater::updateFound, this, [&offers] { ++offers; });
    updater->CheckIfDue();
    QTRY_COMPARE(server.count(QStringLiteral("connection")), 1);

    QElapsedTimer timer;
    timer.start();
    if (shutDownFirst) {
        updater->Shutdown();
        updater->CheckIfDue(); // no new check after shutdown began
    }
    updater.reset();
    QVERIFY(timer.elapsed() < 1000); // nobody waited for the server
    // The check gives the server up long before the client's own time limits.
    QTRY_COMPARE_WITH_TIMEOUT(server.count(QStringLiteral("closed")), 1, 5000);
    QTest::qWait(200); // the thread's hand-back (skipped) and its self-deletion
    QCOMPARE(server.count(QStringLiteral("connection")), 1);
    // The server never answered, so nothing is offered and the stamp stays 0.
    QCOMPARE(offers, 0);
    QCOMPARE(m_settings.AutoUpdateChecked, TDateTime(0));
}

void TestUpdater::versionText_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("version");

    QTest::newRow("line break") << QByteArray("1.0.6\r\n") << "1.0.6";
    QTest::newRow("markup stays text") << QByteArray("<b>2.0</b>") << "<b>2.0</b>";
    // The line break and the escape each become one blank, hence two blanks after 2.0.
    QTest::newRow("controls inside blanked") << QByteArray("2.0\n\x1b[31mfree") << "2.0  [31mfree";
    QTest::newRow("UTF-8") << QByteArray("2.0 \xc3\xa9t\xc3\xa9")
                           << QString::fromUtf8("2.0 \xc3\xa9t\xc3\xa9");
    // 5000 nines are cut to 63 plus an ellipsis, 64 characters.
    QTest::newRow("cut to 64 characters") << QByteArray(5000, '9') << QString(63, '9') + QChar(0x2026);
    // After 62 nines the next character takes two UTF-16 units and would overrun 63, so it is
    // dropped whole and the ellipsis follows the 62 nines.
    QTest::newRow("no half character at the cut")
        << QByteArray(62, '9') + QByteArray("\xf0\x9f\x98\x80 more") << QString(62, '9') + QChar(0x2026);
}

void TestUpdater::versionText()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, version);
    QCOMPARE(TUpdater::VersionFromBody(body), version);
}

// Creates a QCoreApplication, whose event loop the network check and the QTRY waits need.
QTEST_GUILESS_MAIN(TestUpdater)
#include "tst_updater.moc"
