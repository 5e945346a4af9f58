// The update check from the main window: activation, the dialog and its download link, quitting
// while the server waits.  Against a loopback HTTPS server with a certificate authority made for
// the run.
#include "../mail/TestCertificates.h"
#include "../update/HttpsTestServer.h"
#include "WindowTestBed.h"
#include "config/XMLConfig.h"
#include "gui/GUIMain.h"
#include "gui/UiText.h"
#include "gui/UpdateDialog.h"
#include "types/DateTime.h"
#include "update/Updater.h"

#include <QDesktopServices>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

// Takes the links the program opens instead of a browser.
class LinkCatcher : public QObject
{
    Q_OBJECT

public:
    // Urls in the order the program opened them; init empties the list before each test.
    QList<QUrl> opened;

public Q_SLOTS:
    // Must stay a slot with this name: setUrlHandler is given the string "open" and invokes it by
    // name.
    void open(const QUrl &url) { opened.append(url); }
};

// Each test gets a fresh bed and server from init. Tests that talk to the server call startServer
// before makeWindow, so KESTRONE_WEB_SERVER already names the server's host when the window is
// built.
class TestUpdateDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void firstActivationOffersTheNewVersion();
    void versionTexts_data();
    void versionTexts();
    void quittingWhileTheServerWaits();

private:
    bool startServer(const HttpsTestServer::Options &options);
    TfmKesMain *makeWindow();

    // Holds the certificate files for the whole run; they are made once in initTestCase and
    // removed with the directory.
    QTemporaryDir m_certDir;
    LinkCatcher m_links;
    // Owned by the test and deleted in cleanup; window stays null in tests that never make one or
    // have already deleted it.
    WindowTestBed *bed = nullptr;
    HttpsTestServer *server = nullptr;
    TfmKesMain *window = nullptr;
};

void TestUpdateDialog::initTestCase()
{
    QVERIFY(m_certDir.isValid());
    QString error;
    QVERIFY2(TestCertificates::Make(m_certDir.path(), &error), qPrintable(error));
    // Both schemes go to m_links, so the dialog's download link opens no browser; cleanupTestCase
    // removes the handlers.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &m_links, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &m_links, "open");
    // A fixed clock lets the tests compare the updater's stamp with Clock::now() exactly.
    Clock::setNow(QDateTime(QDate(2027, 3, 1), QTime(10, 0)));
}

void TestUpdateDialog::cleanupTestCase()
{
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    Clock::reset();
}

void TestUpdateDialog::init()
{
    bed = new WindowTestBed; // a fresh settings file: no "AutoUpdate/Checked" yet
    server = new HttpsTestServer;
    m_links.opened.clear();
}

void TestUpdateDialog::cleanup()
{
    // The window goes first because it was built from bed->net and bed->passwords.
    delete window;
    window = nullptr;
    delete server;
    delete bed;
    // Leaves the variable at a fixed loopback address instead of the deleted server's host.
    qputenv("KESTRONE_WEB_SERVER", "127.0.0.1:9");
}

bool TestUpdateDialog::startServer(const HttpsTestServer::Options &options)
{
    QString error;
    // On failure only a warning is printed and the variable is left as it was; callers wrap this
    // in QVERIFY.
    if (!server->start(m_certDir.path(), options, &error)) {
        qWarning("%s", qPrintable(error));
        return false;
    }
    qputenv("KESTRONE_WEB_SERVER", server->host().toUtf8());
    return true;
}

TfmKesMain *TestUpdateDialog::makeWindow()
{
    auto *w = new TfmKesMain(bed->net, &bed->passwords);
    // Points the updater at the certificate authority made in initTestCase, in the same directory
    // the server's start was given.
    w->Updater->CaFile = m_certDir.filePath(QStringLiteral("ca.crt"));
    return w;
}

void TestUpdateDialog::firstActivationOffersTheNewVersion()
{
    HttpsTestServer::Options options;
    options.body = QStringLiteral("<i>1.0.4</i>\\n");
    QVERIFY(startServer(options));
    window = makeWindow();
    // A fresh settings file gives a zero last check, so the activation below starts a check.
    QCOMPARE(window->Updater->LastCheck(), TDateTime(0));

    QStringList texts;
    bool stayedOpen = false;
    bool answered = false;
    // Runs when the next dialog appears. It records the texts and clicks Download Now, then notes
    // whether the dialog is still open before rejecting it. A failing QVERIFY or QCOMPARE here
    // returns only from the lambda, and answered then stays false.
    answerNextDialog([&](QDialog *dialog) {
        auto *update = qobject_cast<TfmUpdate *>(dialog);
        QVERIFY(update);
        texts = QStringList{update->windowTitle(), update->lbInfo->text(), update->lbCurVer->text(),
                            update->lbNewVer->text(), update->btDownloadNow->text()};
        QCOMPARE(update->lbNewVer->textFormat(), Qt::PlainText);
        update->btDownloadNow->click();
        stayedOpen = update->isVisible();
        answered = true;
        update->reject();
    });
    window->FormActivate();
    QTRY_VERIFY_WITH_TIMEOUT(answered, 20000);
    QTRY_VERIFY(!window->Updater->IsChecking());

    // The new version's markup is shown literally because the label was checked to be plain text.
    QCOMPARE(texts, (QStringList{"Kestrone", "New version of Kestrone is found!", "Your version: 1.0.5",
                                 "New version: <i>1.0.4</i>", "Download Now"}));
    QVERIFY(stayedOpen);
    QCOMPARE(
        m_links.opened,
        QList<QUrl>{QUrl(QStringLiteral("https://%1/products/kestrone/?from=auto").arg(server->host()))});
    // Exactly one request for the version file, with the run's fixed time as the stamp.
    QCOMPARE(server->count(QStringLiteral("request /products/kestrone/version.txt")), 1);
    QCOMPARE(DateTimeToQt(window->Updater->LastCheck()), Clock::now());

    // Stamped before the dialog: activating the window again asks nothing.
    window->FormActivate();
    QVERIFY(!window->Updater->IsChecking());
    QTest::qWait(200);
    // Still one connection after the second activation and a short wait.
    QCOMPARE(server->count(QStringLiteral("connection")), 1);
}

void TestUpdateDialog::versionTexts_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("shown");
    QTest::newRow("version") << "English"
                             << "1.0.4"
                             << "New version: 1.0.4";
    // An empty version file is offered as an empty version, not as the text's placeholder.
    QTest::newRow("empty") << "English"
                           << ""
                           << "New version: ";
    // The translated label with an empty version keeps its German prefix, again with nothing after
    // it.
    QTest::newRow("empty, translated") << "German"
                                       << ""
                                       << "Neue Version: ";
    // "%s" as a version must reach the label unchanged rather than being treated as a format.
    QTest::newRow("percent sign kept") << "English"
                                       << "%s"
                                       << "New version: %s";
}

void TestUpdateDialog::versionTexts()
{
    QFETCH(QString, language);
    QFETCH(QString, version);
    QFETCH(QString, shown);
    UiText::ChangeLanguage(language);
    TfmUpdate dialog(version);
    QCOMPARE(dialog.lbNewVer->text(), shown);
    // Only the ending is checked, since the text before ": 1.0.5" depends on the language.
    QCOMPARE(dialog.lbCurVer->text().endsWith(QStringLiteral(": 1.0.5")), true);
    // Translated again, as on a change of language while it is open.
    UiText::RetranslateTree(&dialog);
    QCOMPARE(dialog.lbNewVer->text(), shown);
    UiText::ChangeLanguage(QStringLiteral("English"));
}

void TestUpdateDialog::quittingWhileTheServerWaits()
{
    HttpsTestServer::Options options;
    // With a silent server the connection is made, but the check is still running when the quit
    // comes.
    options.silent = true;
    QVERIFY(startServer(options));
    window = makeWindow();
    window->FormActivate();
    QTRY_COMPARE(server->count(QStringLiteral("connection")), 1);
    QVERIFY(window->Updater->IsChecking());

    QElapsedTimer timer;
    timer.start();
    window->acQuitAppExecute();
    delete window;
    window = nullptr;
    // Quitting and deleting the window must take under two seconds while the request is still
    // open.
    QVERIFY(timer.elapsed() < 2000);
    // The server must see its one connection closed within five seconds.
    QTRY_COMPARE_WITH_TIMEOUT(server->count(QStringLiteral("closed")), 1, 5000);
    QTest::qWait(200);

    // Saved at the quit, and nothing stamped after it.
    TXMLConfig saved;
    saved.Open(bed->dir.filePath(QStringLiteral("Kestrone.cfg")));
    // The default of -1 would show a missing key; reading 0 means the quit saved the key and the
    // unfinished check stamped nothing.
    QCOMPARE(saved.GetDateTime(QStringLiteral("AutoUpdate/Checked"), -1), TDateTime(0));
}

QTEST_MAIN(TestUpdateDialog)
#include "tst_updatedialog.moc"
