// The unknown-device alert at the end of a scan: sound, notice and e-mail.
#include "../alert/PushTestServer.h"
#include "../scan/FakeProbes.h"
#include "GuiTestSupport.h"
#include "gui/AlertNotice.h"
#include "gui/GUIMain.h"
#include "gui/UiText.h"
#include "gui/UnknownDeviceAlert.h"
#include "mail/MailSender.h"
#include "net/IPv4.h"

#include <QAudioDevice>
#include <QDataStream>
#include <QLabel>
#include <QMediaDevices>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

THWAddr deviceMac(int n)
{
    return fakeMac(0x00, 0x00, 0x48, 0x00, 0x00, n);
}

struct SentMail
{
    QStringList lines;
    QString subject;
};

} // namespace

class TestAlert : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void onlyKnownDevicesGiveNothing();
    void noticeLines_data();
    void noticeLines();
    void noticeShowsEveryLine_data();
    void noticeShowsEveryLine();
    void position_data();
    void position();
    void hiddenWindowCentresOnScreen();
    void mailOnWithoutRecipientsSendsNothing();
    void markedKnownBetweenScans();
    void translatedTitleKeepsProductName();
    void languageChangeKeepsOpenNoticeOnScreen();
    void clickingTheNoticeBringsTheWindowUp();
    void soundOnlyForExistingFiles();
    void silentMailServerLeavesTheWindowLive();
    void noAudioOutputIsToldOnceAndNeverPlayed();
    void realSoundWithoutAudioOutputIsNoCrash();
    void failedMailsToldOncePerStretch();
    void pushFailuresToldOncePerStretch();

private:
    void addRows(int unknown, int known = 0);

    QTemporaryDir *dir = nullptr;
    FakeNetwork *net = nullptr;
    NoPasswordStore passwords;
    MessageRecorder *messages = nullptr;
    TfmKesMain *window = nullptr;
    QStringList sounds;
    QList<SentMail> mails;
    int testNumber = 0;
};

// Each test builds a fresh window on a fresh settings file in its own temporary folder; the
// settings path is set before the window is constructed so the window never touches a real
// configuration.
void TestAlert::init()
{
    dir = new QTemporaryDir;
    SetSettingsFilePath(dir->filePath(QStringLiteral("Kestrone.cfg")));
    net = new FakeNetwork;
    messages = new MessageRecorder;
    window = new TfmKesMain(*net, &passwords);
    sounds.clear();
    mails.clear();
    // Stubbing the player and the audio-output check keeps the tests off the machine's sound
    // hardware; played files are only recorded in sounds.
    window->Alert->SoundPlayer = [this](const QString &file) {
        sounds.append(file);
    };
    window->Alert->HasAudioOutput = [] {
        return true;
    };
    // The sender runs on the mail thread: the mail is recorded on the test's thread.
    // (only while the test that sent it runs).
    const int test = ++testNumber;
    // The stub reports success at once, but the mail is recorded later through a queued call, so
    // tests must wait for mails with QTRY_COMPARE rather than read it straight after
    // ReportUnknownDevices.
    window->Alert->MailSender = [this, test](const QStringList &lines, const QString &subject,
                                             const QString &, const QString &, const QString &,
                                             const QString &, int) {
        QMetaObject::invokeMethod(this, [this, test, lines, subject] {
            if (test == testNumber)
                mails.append({lines, subject});
        });
        return true;
    };
    // A four-byte file that exists but is not a playable wave: enough for the existence check to
    // pass and for the stubbed player to be called.
    window->Settings.SoundAlert = dir->filePath(QStringLiteral("alert.wav"));
    QFile sound(window->Settings.SoundAlert);
    QVERIFY(sound.open(QIODevice::WriteOnly));
    sound.write("RIFF");
    // Mail is on with a server and one recipient, so by default every alert with unknown devices
    // also sends one mail.
    window->Settings.EnableMail = true;
    window->Settings.MailServer = QStringLiteral("127.0.0.1:2525");
    window->Settings.Recipients = QStringLiteral("ops@example.test");
}

// The window is deleted before net because it was built on a reference to *net; the settings path,
// mail timeouts and language are reset so no test inherits another's state.
void TestAlert::cleanup()
{
    delete window;
    delete messages;
    delete net;
    delete dir;
    SetSettingsFilePath(QString());
    MailSenderTesting::reset();
    AppLanguage().SelectLanguage(QStringLiteral("English"));
}

void TestAlert::addRows(int unknown, int known)
{
    for (int i = 1; i <= unknown + known; ++i) {
        TDeviceModel::Row row;
        row.Entry.HWAddr = deviceMac(i);
        row.IPAddr = ParseIPv4(QStringLiteral("10.0.0.%1").arg(i));
        // Only device 1 gets a name, which noticeLines checks as the fourth field of the mail
        // line.
        if (i == 1)
            row.Name = QStringLiteral("first.lan");
        window->Session->AppendRow(row); // as a scan's merge adds it
        window->DeviceCache.SetKnown(deviceMac(i), i > unknown);
    }
}

// With nothing unknown the report does nothing at all: no sound, no mail and no notice.
void TestAlert::onlyKnownDevicesGiveNothing()
{
    addRows(0, 3);
    window->ReportUnknownDevices();
    QVERIFY(sounds.isEmpty());
    QVERIFY(mails.isEmpty());
    QVERIFY(window->pnAlert->isHidden());

    // A notice left open by an earlier alert stays as it is.
    window->pnAlert->SetTitle(QStringLiteral("earlier"));
    // The second half checks that a report with nothing unknown neither hides nor retitles a
    // notice that is already open.
    window->pnAlert->ShowAt(QPoint(5, 5));
    window->ReportUnknownDevices();
    QVERIFY(window->pnAlert->isVisible());
    QCOMPARE(window->pnAlert->Title(), QStringLiteral("earlier"));
}

// The notice lists at most four devices; a fifth or more shows four lines plus a fifth line
// holding only "...", so 5 unknown devices give 5 lines with the ellipsis.
void TestAlert::noticeLines_data()
{
    QTest::addColumn<int>("unknown");
    QTest::addColumn<int>("noticeLines");
    QTest::addColumn<bool>("ellipsis");
    QTest::newRow("one") << 1 << 1 << false;
    QTest::newRow("four: no ellipsis") << 4 << 4 << false;
    QTest::newRow("five: four lines and ...") << 5 << 5 << true;
}

void TestAlert::noticeLines()
{
    QFETCH(int, unknown);
    QFETCH(int, noticeLines);
    QFETCH(bool, ellipsis);
    // The clock is fixed at midnight so the mail's time field must read 00:00:00, which checks
    // that a zero time is not left out.
    Clock::setNow(QDateTime(QDate(2026, 3, 10), QTime(0, 0)));
    addRows(unknown, 2);
    // Choosing the colon delimiter fixes the MAC format the expected strings use.
    named(window, "acMACDelimColon")->trigger();
    window->ReportUnknownDevices();
    Clock::reset();

    QCOMPARE(sounds, QStringList{window->Settings.SoundAlert});
    QVERIFY(window->pnAlert->isVisible());
    QVERIFY(window->pnAlert->width() >= 325 && window->pnAlert->height() >= 110);
    const QString title = QStringLiteral("Kestrone has found %1 unrecognised devices!").arg(unknown);
    QCOMPARE(window->pnAlert->Title(), title);
    const QStringList lines = window->pnAlert->Text().split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), noticeLines);
    // Notice lines carry only the IP address and the MAC, separated by a tab; the mail lines below
    // add the time and the name.
    QCOMPARE(lines.first(), QStringLiteral("10.0.0.1\t00:00:48:00:00:01"));
    QCOMPARE(lines.last() == QLatin1String("..."), ellipsis);

    // The e-mail lists every unknown device, with its time (midnight included) and name.
    QTRY_COMPARE(mails.size(), 1);
    QCOMPARE(mails.first().subject, title);
    QCOMPARE(mails.first().lines.size(), unknown);
    const QStringList fields = mails.first().lines.first().split(QLatin1Char('\t'));
    QCOMPARE(fields.size(), 4);
    QCOMPARE(fields[0], QStringLiteral("10.0.0.1"));
    QCOMPARE(fields[1], QStringLiteral("00:00:48:00:00:01"));
    QVERIFY2(fields[2].contains(QStringLiteral("00:00:00")), qPrintable(fields[2]));
    QCOMPARE(fields[3], QStringLiteral("first.lan"));
}

// Two languages times two font sizes give four rows.
void TestAlert::noticeShowsEveryLine_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<int>("pointSize");
    for (const char *language : {"English", "Japanese"}) {
        for (int pointSize : {9, 12}) {
            QTest::addRow("%s %d pt", language, pointSize) << QString::fromLatin1(language) << pointSize;
        }
    }
}

void TestAlert::noticeShowsEveryLine()
{
    // Twelve devices: the title, four lines and "..." must all show, unwrapped,
    // whatever the language and font size.
    QFETCH(QString, language);
    QFETCH(int, pointSize);
    const QFont appFont = QApplication::font();
    // The scope guard puts the application font back even when a failing check returns early from
    // the test.
    const auto restore = qScopeGuard([appFont] { QApplication::setFont(appFont); });
    QFont font = appFont;
    font.setPointSize(pointSize);
    QApplication::setFont(font);
    AppLanguage().SelectLanguage(language);
    // Twelve unknown devices are well past four, so the notice must show the title, four lines and
    // the ellipsis.
    addRows(12);
    window->ReportUnknownDevices();

    TAlertNotice *notice = window->pnAlert;
    QVERIFY(notice->isVisible());
    QCOMPARE(notice->Text().split(QLatin1Char('\n')).size(), 5);
    QCOMPARE(notice->Text().split(QLatin1Char('\n')).last(), QStringLiteral("..."));
    QVERIFY(notice->width() >= 325 && notice->height() >= 110);
    // Each label must be at least as large as its size hint and lie inside the notice, so no text
    // is clipped or wrapped.
    for (QLabel *label : {notice->lbTitle, notice->lbText}) {
        QVERIFY(!label->wordWrap());
        const QSize needed = label->sizeHint();
        QVERIFY2(label->width() >= needed.width() && label->height() >= needed.height(),
                 qPrintable(QStringLiteral("%1: %2x%3 shown, %4x%5 needed")
                                .arg(label->objectName())
                                .arg(label->width())
                                .arg(label->height())
                                .arg(needed.width())
                                .arg(needed.height())));
        QVERIFY(notice->rect().contains(label->geometry()));
    }
    // Placed by its real size: centred on the window.
    const QRect frame(window->pos(), window->size());
    // The expected position is recomputed from the notice's real size, which may exceed the
    // default after the font change.
    QCOMPARE(notice->pos(), TAlertNotice::Position(window->isVisible(), frame,
                                                   QGuiApplication::primaryScreen()->size(), notice->size()));
}

// The expected points take half of a 325x110 notice as 162 and 55. Centred on the window: centre
// (422, 290) gives (260, 235); on a 1920x1080 screen: (960-162, 540-55) = (798, 485).
void TestAlert::position_data()
{
    QTest::addColumn<bool>("onWindow");
    QTest::addColumn<QRect>("window");
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<QPoint>("expected");
    const QSize screen(1920, 1080);
    QTest::newRow("centred on the window") << true << QRect(100, 100, 644, 380) << screen << QPoint(260, 235);
    QTest::newRow("hidden or minimised: centred on the screen")
        << false << QRect(100, 100, 644, 380) << screen << QPoint(798, 485);
    // The window centre x is 1900 and 1900-162+325 would pass 1920, so the expected x is
    // 1900-162-325 = 1413, while y is 250-55 = 195.
    QTest::newRow("window centre near the right edge opens to the left")
        << true << QRect(1700, 100, 400, 300) << screen << QPoint(1900 - 162 - 325, 195);
    // The centre y is 1090 and 1090-55+110 passes 1080, so the expected y is 1090-55-110 = 925.
    QTest::newRow("near the bottom edge opens upwards")
        << true << QRect(100, 900, 644, 380) << screen << QPoint(260, 1090 - 55 - 110);
    QTest::newRow("tiny screen keeps 0") << false << QRect() << QSize(200, 80) << QPoint(0, 0);
    // A 7x7 window at -11 has its centre at -11+7/2 = -8 with integer division, so the expected
    // point is (-8-162, -8-55) = (-170, -63).
    QTest::newRow("odd sizes round toward zero")
        << true << QRect(-11, -11, 7, 7) << screen << QPoint(-170, -63);
}

void TestAlert::position()
{
    QFETCH(bool, onWindow);
    QFETCH(QRect, window);
    QFETCH(QSize, screen);
    QFETCH(QPoint, expected);
    QCOMPARE(TAlertNotice::Position(onWindow, window, screen), expected);
}

// The window is never shown in this test, so the notice is placed as if centred on the screen.
void TestAlert::hiddenWindowCentresOnScreen()
{
    addRows(2);
    QVERIFY(window->isHidden());
    window->ReportUnknownDevices();
    const QSize screen = QGuiApplication::primaryScreen()->size();
    QCOMPARE(window->pnAlert->pos(), TAlertNotice::Position(false, QRect(), screen, window->pnAlert->size()));
}

// With no recipients, only the mail is skipped; the sound and the notice still happen.
void TestAlert::mailOnWithoutRecipientsSendsNothing()
{
    window->Settings.Recipients.clear();
    addRows(2);
    window->ReportUnknownDevices();
    QVERIFY(window->pnAlert->isVisible());
    QCOMPARE(sounds.size(), 1);
    QVERIFY(mails.isEmpty());

    // A sender that fails or throws is swallowed.
    window->Settings.Recipients = QStringLiteral("ops@example.test");
    // A sender that throws must produce no message for the user.
    window->Alert->MailSender = [](const QStringList &, const QString &, const QString &, const QString &,
                                   const QString &, const QString &, int) -> bool {
        throw std::runtime_error("connection reset");
    };
    window->ReportUnknownDevices();
    QVERIFY(messages->texts().isEmpty());
}

void TestAlert::markedKnownBetweenScans()
{
    const THWAddr own = fakeMac(0x02, 0, 0, 0, 0, 1);
    net->adapters.append(fakeAdapter(QStringLiteral("eth0"), QStringLiteral("10.0.0.1"),
                                     QStringLiteral("255.255.255.248"), own));
    net->addHost(QStringLiteral("10.0.0.2"), {deviceMac(2), true, 1, {}, {}});
    net->addHost(QStringLiteral("10.0.0.3"), {deviceMac(3), true, 1, {}, {}});
    window->Settings.IfName = QStringLiteral("eth0");
    window->Settings.MaxThreads = 32;
    QSignalSpy finished(window->Session, &TWatchSession::scanFinished);
    named(window, "acScanNow")->trigger();
    QVERIFY(finished.wait(10000));
    QTRY_COMPARE(mails.size(), 1);
    QCOMPARE(mails.last().lines.size(), 2);

    // Marking a device known between scans drops it from the next mail, leaving only 10.0.0.3.
    window->DeviceCache.SetKnown(deviceMac(2), true); // as the properties dialog would
    named(window, "acScanNow")->trigger();
    QVERIFY(finished.wait(10000));
    QTRY_COMPARE(mails.size(), 2);
    QCOMPARE(mails.last().lines.size(), 1);
    QVERIFY(mails.last().lines.first().startsWith(QStringLiteral("10.0.0.3\t")));

    window->DeviceCache.SetKnown(deviceMac(3), true);
    named(window, "acScanNow")->trigger();
    QVERIFY(finished.wait(10000));
    // With every host known the third scan ends with no mail, so the count stays at two.
    QCOMPARE(mails.size(), 2); // nothing unknown: no third alert
}

// The German title puts the count in parentheses but keeps the product name as it is, and the mail
// subject repeats the title exactly.
void TestAlert::translatedTitleKeepsProductName()
{
    AppLanguage().SelectLanguage(QStringLiteral("German"));
    addRows(3);
    window->ReportUnknownDevices();
    QCOMPARE(window->pnAlert->Title(),
             QString::fromUtf8("Kestrone hat unbekannte Ger\u00e4te gefunden (3)!"));
    QTRY_COMPARE(mails.size(), 1);
    QCOMPARE(mails.first().subject, window->pnAlert->Title());
}

void TestAlert::languageChangeKeepsOpenNoticeOnScreen()
{
    // A notice open in the screen's corner gets a longer title from a language change: it grows,
    // keeps its centre where it can and stays whole on the screen.
    addRows(3);
    window->ReportUnknownDevices();
    const QSize screen = QGuiApplication::primaryScreen()->size();
    TAlertNotice *notice = window->pnAlert;
    // The notice is pushed into the bottom-right corner so that growing in place would leave the
    // screen.
    notice->move(screen.width() - notice->width(), screen.height() - notice->height());
    const QSize before = notice->size();
    UiText::ChangeLanguage(QStringLiteral("Spanish"));
    QVERIFY(notice->isVisible());
    QVERIFY2(notice->width() > before.width(), "the Spanish title is longer");
    QVERIFY(QRect(QPoint(0, 0), screen).contains(notice->geometry()));
    // The bottom edge stays on the last row of the screen, so the notice grew upward and to the
    // left rather than being moved elsewhere.
    QCOMPARE(notice->geometry().bottom(), screen.height() - 1);
    UiText::ChangeLanguage(QStringLiteral("English"));
}

void TestAlert::clickingTheNoticeBringsTheWindowUp()
{
    addRows(1);
    window->ReportUnknownDevices();
    QVERIFY(window->pnAlert->isVisible());
    QVERIFY(window->isHidden());
    // A click on the text label hides the notice and shows the hidden window.
    QTest::mouseClick(window->pnAlert->lbText, Qt::LeftButton); // the text passes the click on
    QVERIFY(window->pnAlert->isHidden());
    QVERIFY(window->isVisible());

    window->showMinimized();
    window->ReportUnknownDevices();
    // From a minimised window, the close button also hides the notice and leaves the window no
    // longer minimised.
    QTest::mouseClick(window->pnAlert->btClose, Qt::LeftButton);
    QVERIFY(window->pnAlert->isHidden());
    QVERIFY(!window->isMinimized());
}

void TestAlert::soundOnlyForExistingFiles()
{
    addRows(1);
    // A folder, a missing file and an empty path each skip the sound, while the notice and the
    // mail of each of the three reports still go out.
    window->Settings.SoundAlert = dir->path(); // a folder
    window->ReportUnknownDevices();
    window->Settings.SoundAlert = dir->filePath(QStringLiteral("missing.wav"));
    window->ReportUnknownDevices();
    window->Settings.SoundAlert.clear();
    window->ReportUnknownDevices();
    QVERIFY(sounds.isEmpty());
    QTRY_COMPARE(mails.size(), 3); // the rest of the alert still happens

    // The real player with a file it cannot play: silent, no message.
    window->Alert->SoundPlayer = nullptr;
    window->Settings.SoundAlert = dir->filePath(QStringLiteral("alert.wav"));
    window->Alert->PlaySound();
    QTest::qWait(100);
    QVERIFY(messages->texts().isEmpty());
}

namespace {

// A valid PCM wave file: a fifth of a second of silence, 8 kHz, mono, 16 bit.
QByteArray silentWave()
{
    // 1600 samples at 8000 Hz are 0.2 seconds; at 2 bytes per sample the data chunk is 3200 bytes,
    // and the RIFF size is 36 + 3200 = 3236.
    const quint32 samples = 1600;
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    out << quint32(36 + samples * 2);
    out.writeRawData("WAVEfmt ", 8);
    // The fmt chunk: size 16, format 1 (PCM), 1 channel, 8000 Hz, byte rate 8000 * 2 = 16000,
    // block align 2 and 16 bits per sample.
    out << quint32(16) << quint16(1) << quint16(1) << quint32(8000) << quint32(16000) << quint16(2)
        << quint16(16);
    out.writeRawData("data", 4);
    out << quint32(samples * 2);
    data.append(QByteArray(samples * 2, '\0'));
    return data;
}

// The exact text the user is shown when no audio output exists, compared whole by the two audio
// tests.
const QString noAudioText =
    QStringLiteral("The alert sound cannot be played: this computer has no audio output device");

} // namespace

void TestAlert::noAudioOutputIsToldOnceAndNeverPlayed()
{
    bool output = false;
    // output is captured by reference so the test can plug and unplug the device between reports.
    window->Alert->HasAudioOutput = [&output] {
        return output;
    };
    addRows(1);
    // Three reports without output give one message, not three, and never call the player.
    for (int i = 0; i < 3; ++i)
        window->ReportUnknownDevices();
    QVERIFY(sounds.isEmpty());
    QVERIFY(window->pnAlert->isVisible()); // the rest of the alert goes on
    QTRY_COMPARE(messages->texts(), QStringList{noAudioText});
    // A device plugged in ends the stretch; unplugged again, it is told again, once.
    output = true;
    window->ReportUnknownDevices();
    QCOMPARE(sounds.size(), 1);
    output = false;
    window->ReportUnknownDevices();
    window->ReportUnknownDevices();
    QTRY_COMPARE(messages->texts(), (QStringList{noAudioText, noAudioText}));
    // The short wait gives a late third message time to arrive before the count is checked.
    QTest::qWait(50);
    QCOMPARE(messages->texts().size(), 2);
}

void TestAlert::realSoundWithoutAudioOutputIsNoCrash()
{
    // The real player and the real look at the machine's audio outputs, with a file the backend
    // plays: where there is no output, nothing is played and the user is told once; where there
    // is one, it plays.  Either way the program lives on.
    QFile wave(window->Settings.SoundAlert);
    QVERIFY(wave.open(QIODevice::WriteOnly | QIODevice::Truncate));
    wave.write(silentWave());
    wave.close();
    window->Alert->SoundPlayer = nullptr;
    window->Alert->HasAudioOutput = nullptr;
    addRows(1);
    window->ReportUnknownDevices();
    QTest::qWait(1500);
    window->ReportUnknownDevices();
    QTest::qWait(1500);
    const bool output = !QMediaDevices::audioOutputs().isEmpty();
    qInfo() << "audio outputs on this machine:" << QMediaDevices::audioOutputs().size();
    if (output)
        QVERIFY(messages->texts().isEmpty());
    else
        QCOMPARE(messages->texts(), QStringList{noAudioText});
}

void TestAlert::failedMailsToldOncePerStretch()
{
    // The e-mail's failures follow the same rule: one box for a failing stretch, again after a
    // message got through.
    const QString failed = QStringLiteral("The alert e-mail could not be sent");
    // The stub fails until deliver is set; each report waits for mailFinished so each send has
    // ended before the next one starts.
    bool deliver = false;
    window->Alert->MailSender = [&deliver](const QStringList &, const QString &, const QString &,
                                           const QString &, const QString &, const QString &, int) {
        return deliver;
    };
    QSignalSpy finished(window->Alert, &TUnknownDeviceAlert::mailFinished);
    addRows(1);
    window->ReportUnknownDevices();
    QVERIFY(finished.wait(5000));
    window->ReportUnknownDevices();
    QVERIFY(finished.wait(5000));
    // Two failed sends in a row give a single message.
    QTRY_COMPARE(messages->texts(), QStringList{failed});
    deliver = true;
    window->ReportUnknownDevices();
    QVERIFY(finished.wait(5000));
    deliver = false;
    window->ReportUnknownDevices();
    QVERIFY(finished.wait(5000));
    // After one mail got through, the next failure starts a new stretch and shows the message a
    // second time.
    QTRY_COMPARE(messages->texts(), (QStringList{failed, failed}));
}

void TestAlert::pushFailuresToldOncePerStretch()
{
    // The push messages go after the notice, in the background and within their time limit; a
    // service that does not take the alert is told as every channel is: once for a failing
    // stretch, again after a message got through.
    PushTestServer silent;
    // One local server never answers and the other does, so switching the URL between them decides
    // whether a push succeeds.
    PushTestServer working;
    QString error;
    QVERIFY2(silent.start(PushTestServer::Options::Silent(), &error), qPrintable(error));
    QVERIFY2(working.start({}, &error), qPrintable(error));
    window->Settings.EnableMail = false;
    window->Settings.WebhookEnabled = true;
    window->Settings.WebhookURL = silent.url();
    // With a one-second limit the silent server's send fails well within the twenty-second wait.
    window->Alert->PushOptions.TimeLimitMs = 1000;
    QSignalSpy finished(window->Alert, &TUnknownDeviceAlert::pushFinished);
    addRows(1);
    window->ReportUnknownDevices();
    QVERIFY(window->pnAlert->isVisible()); // the notice came first
    QVERIFY(finished.isEmpty());           // the send goes on in the background
    QVERIFY(finished.wait(20000));
    window->ReportUnknownDevices();
    QVERIFY(finished.wait(20000));
    QTRY_COMPARE(messages->texts().size(), 1);
    QVERIFY2(messages->texts().first().startsWith(
                 QStringLiteral("The alert could not be sent to a push service: webhook: ")),
             qPrintable(messages->texts().first()));

    window->Settings.WebhookURL = working.url();
    window->ReportUnknownDevices();
    QVERIFY(finished.wait(20000));
    // A successful push finishes with an empty error text as its first argument, and the working
    // server saw exactly one request.
    QCOMPARE(finished.last().first().toString(), QString());
    QCOMPARE(working.requests().size(), 1);
    window->Settings.WebhookURL = silent.url();
    window->ReportUnknownDevices();
    QVERIFY(finished.wait(20000));
    // Failing again after that success starts a new stretch, so a second message appears.
    QTRY_COMPARE(messages->texts().size(), 2);
}

QTEST_MAIN(TestAlert)
#include "tst_alert.moc"

void TestAlert::silentMailServerLeavesTheWindowLive()
{
    // A server on loopback whose kernel completes the connection and that never says a word.
    const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    QVERIFY(server >= 0);
    const auto closeServer = qScopeGuard([server] { ::close(server); });
    // The address is zeroed, so the port is 0 and the kernel picks a free one, read back by
    // getsockname.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    QCOMPARE(::bind(server, reinterpret_cast<sockaddr *>(&address), length), 0);
    // The server never calls accept: the kernel completes connections into the backlog, so the
    // client connects and then waits for a greeting that never comes.
    QCOMPARE(::listen(server, 4), 0);
    QCOMPARE(::getsockname(server, reinterpret_cast<sockaddr *>(&address), &length), 0);

    window->Settings.MailServer = QStringLiteral("127.0.0.1:%1").arg(ntohs(address.sin_port));
    window->Alert->MailSender = DefaultMailSender();
    // Every step alone would wait far longer than the whole exchange may take.
    MailSenderTesting::setStepTimeout(std::chrono::seconds(60));
    MailSenderTesting::setOverallTimeout(std::chrono::milliseconds(1500));

    // A 50 ms timer counts ticks on the test's thread while the send runs; at least ten ticks show
    // the event loop kept running during the send.
    int ticks = 0;
    QTimer timer;
    timer.setInterval(50);
    connect(&timer, &QTimer::timeout, this, [&ticks] { ++ticks; });
    timer.start();
    QSignalSpy finished(window->Alert, &TUnknownDeviceAlert::mailFinished);
    addRows(1);
    window->ReportUnknownDevices();
    QVERIFY(window->pnAlert->isVisible()); // sound and notice came first
    QCOMPARE(sounds.size(), 1);
    QVERIFY(finished.isEmpty()); // the send goes on in the background
    QVERIFY(finished.wait(30000));
    QCOMPARE(finished.first().first().toBool(), false);
    QVERIFY2(ticks >= 10, qPrintable(QStringLiteral("%1 ticks").arg(ticks))); // the timer kept running
}
