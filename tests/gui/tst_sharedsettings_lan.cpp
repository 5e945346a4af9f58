// Three writers of one settings file, inside the test LAN's scanner namespace: the real main
// window (offscreen, driven by object names), a `kestrone --scan` of the built program and its
// device commands.  The window and the headless scan sweep different parts of the LAN at the
// same time while the device commands mark, comment and import; then a command marks a device
// only the headless scan found, and the window marks one of its own and saves last.  Every
// device and every mark of the three must be in the file, and the window must show the joined
// state.
#include "GuiTestSupport.h"
#include "LanTestMain.h"
#include "config/DeviceFile.h"
#include "gui/GUIMain.h"
#include "gui/Properties.h"
#include "lang/LangClass.h"
#include "net/NetPlatform.h"

#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QPlainTextEdit>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

THWAddr fake(uint8_t last)
{
    THWAddr address;
    address.bytes = {0x02, 0x4B, 0x45, 0x19, 0x00, last};
    return address;
}

TDeviceItem device(const THWAddr &mac, bool known, const QString &comment, TDateTime lastSeen)
{
    TDeviceItem item;
    item.HWAddr = mac;
    item.Known = known;
    item.Comment = comment;
    item.LastSeen = lastSeen;
    return item;
}

QString range(const QString &firstRole, const QString &lastRole)
{
    return FormatIPv4(TLanEnv::Get().Ip(firstRole)) + QLatin1Char('-') +
           FormatIPv4(TLanEnv::Get().Ip(lastRole));
}

} // namespace

class TestSharedSettingsLan : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void threeWritersOnOneFile();

private:
    QProcessEnvironment programEnvironment() const;
    // Runs a device command of the program while the window's events go on; its exit code.
    int command(const QStringList &arguments);
    static bool releaseStalledFetches();

    QTemporaryDir dir;
    QString config;
};

QProcessEnvironment TestSharedSettingsLan::programEnvironment() const
{
    // As from cron: another locale, no desktop session, no secret store.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("xdg")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    return env;
}

// Ends the connections that the stalling device holds (its release port), and with them the
// window's page-title fetch from it.
bool TestSharedSettingsLan::releaseStalledFetches()
{
    const TLanEnv &lan = TLanEnv::Get();
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(lan.Ip(QStringLiteral("STALL")));
    address.sin_port = htons(uint16_t(lan.Number(QStringLiteral("KES_LAN_STALL_RELEASE_PORT"))));
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool connected = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

int TestSharedSettingsLan::command(const QStringList &arguments)
{
    QProcess process;
    process.setProcessEnvironment(programEnvironment());
    QSignalSpy finished(&process, &QProcess::finished);
    process.start(QStringLiteral(KESTRONE_PROGRAM),
                  arguments + QStringList{QStringLiteral("--config"), config});
    if (!finished.wait(60000))
        return -1;
    const QByteArray errors = process.readAllStandardError();
    if (!errors.isEmpty())
        qWarning("%s: %s", qPrintable(arguments.join(QLatin1Char(' '))), errors.constData());
    return process.exitCode();
}

void TestSharedSettingsLan::threeWritersOnOneFile()
{
    const TLanEnv &lan = TLanEnv::Get();
    config = dir.filePath(QStringLiteral("Kestrone.cfg"));
    SetSettingsFilePath(config);
    NoPasswordStore passwords;
    MessageRecorder messages;
    // The stalling web server holds one of the window's workers until the test releases it, so
    // that the other writers write while the window is still scanning, however slowly the
    // program starts (under a sanitizer, on a busy machine).  The limits are only a backstop.
    TPlatformPing::THttpLimits limits = TPlatformPing::HttpLimits();
    limits.ConnectTimeoutMs = 3000;
    limits.IdleTimeoutMs = 100000;
    limits.TotalTimeoutMs = 110000;
    TPlatformPing::SetHttpLimitsForTest(limits);

    // The file as a user left it: the adapter, the upper part of the LAN as the custom range, and
    // two remembered devices that are not on the LAN.
    const THWAddr seenBefore = fake(1), laptop = fake(2), imported = fake(3);
    const TDateTime longAgo = DateTimeFromQt(QDateTime(QDate(2026, 1, 5), QTime(8, 0, 0)));
    AppLanguage().SelectLanguage(QStringLiteral("English"));
    {
        TSettingsFile seed(&passwords);
        TSettings settings;
        TDeviceList cache;
        seed.LoadSettings(settings, cache);
        settings.IfName = lan.Value(QStringLiteral("KES_LAN_SCANNER_IF"));
        settings.CustomRanges.FromText(range(QStringLiteral("QUIET"), QStringLiteral("PLAIN")));
        // The devices seen long ago have private addresses: they must not age away here.
        settings.ForgetPrivateDays = 0;
        cache.Add(device(seenBefore, false, QStringLiteral("seen before"), longAgo));
        cache.Add(device(laptop, true, QStringLiteral("laptop"), longAgo));
        seed.SaveSettings(settings, cache);
    }
    const QString importFile = dir.filePath(QStringLiteral("import.xml"));
    {
        TDeviceList list;
        list.Add(device(imported, true, QStringLiteral("from the other office"), longAgo));
        ExportDevices(list, importFile);
    }

    // The window scans the lower part of the LAN (its own range, not saved yet), fetching titles.
    TfmKesMain window(PlatformProbes(), &passwords);
    window.Settings.CustomRanges.FromText(range(QStringLiteral("GATEWAY"), QStringLiteral("FIREHOSE")));
    window.Settings.GetPageTitle = true;

    // The headless scan reads the file as it stands: the upper part.
    QProcess headless;
    headless.setProcessEnvironment(programEnvironment());
    headless.start(QStringLiteral(KESTRONE_PROGRAM),
                   {QStringLiteral("--scan"), QStringLiteral("--config"), config});
    QVERIFY(headless.waitForStarted());
    QSignalSpy windowFinished(window.Session, &TWatchSession::scanFinished);
    named(&window, "acScanNow")->trigger();

    // While both scan, the device commands write.
    QCOMPARE(command({QStringLiteral("--known"), FormatHWAddr(seenBefore)}), 0);
    QCOMPARE(
        command({QStringLiteral("--comment"), FormatHWAddr(laptop), QStringLiteral("laptop, second floor")}),
        0);
    QCOMPARE(command({QStringLiteral("--import"), importFile}), 0);
    QVERIFY2(window.Session->IsScanning(), "the window's scan ended before the commands wrote");
    qInfo("the headless scan was %s when the commands had written",
          headless.state() == QProcess::NotRunning ? "over" : "still running");

    // Released again while the scan goes on: its fetch may reach the device only after a release.
    QDeadlineTimer deadline(120000);
    while (windowFinished.isEmpty() && !deadline.hasExpired()) {
        QVERIFY(releaseStalledFetches());
        windowFinished.wait(1000);
    }
    QCOMPARE(windowFinished.size(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(headless.state() == QProcess::NotRunning, 120000);
    QVERIFY2(headless.exitCode() == 1, headless.readAllStandardError().constData()); // unknown devices

    // Both scans have saved.  A command marks a device only the headless scan found and
    // comments one only the window found; then the window marks the printer and saves last.
    QCOMPARE(command({QStringLiteral("--known"), FormatHWAddr(lan.Mac(QStringLiteral("SLOW")))}), 0);
    QCOMPARE(command({QStringLiteral("--comment"), FormatHWAddr(lan.Mac(QStringLiteral("CAMERA"))),
                      QStringLiteral("door camera")}),
             0);
    int printerRow = -1;
    for (int row = 0; row < window.Model->Count(); ++row) {
        if (window.Model->RowAt(row).Entry.HWAddr == lan.Mac(QStringLiteral("PRINTER")))
            printerRow = row;
    }
    QVERIFY(printerRow >= 0);
    named<QTreeView>(&window, "lvMainView")
        ->selectionModel()
        ->select(window.Model->index(printerRow, 0),
                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    answerNextDialog([](QDialog *dialog) {
        auto *properties = qobject_cast<TfmProperties *>(dialog);
        properties->cbKnownDevice->setChecked(true);
        properties->mmComment->setPlainText(QStringLiteral("office printer"));
        dialog->accept();
    });
    named(&window, "acProperties")->trigger();
    for (const auto &message : messages.messages)
        QVERIFY2(message.first != KesMessageBox::Kind::Error, qPrintable(message.second));

    // The file holds everything of all three.
    TSettingsFile reader(&passwords);
    TSettings settings;
    TDeviceList cache;
    reader.LoadSettings(settings, cache);
    const auto check = [&](const THWAddr &mac, bool known, const QString &comment) {
        const TDeviceItem *item = std::as_const(cache).Find(mac);
        QVERIFY2(item, qPrintable(FormatHWAddr(mac) + QStringLiteral(" is missing")));
        QVERIFY2(item->Known == known, qPrintable(FormatHWAddr(mac)));
        if (!comment.isNull())
            QCOMPARE(item->Comment, comment);
    };
    // From the commands.
    check(seenBefore, true, QStringLiteral("seen before"));
    QCOMPARE(std::as_const(cache).Find(seenBefore)->LastSeen, longAgo);
    check(laptop, true, QStringLiteral("laptop, second floor"));
    check(imported, true, QStringLiteral("from the other office"));
    check(lan.Mac(QStringLiteral("SLOW")), true, QString());
    check(lan.Mac(QStringLiteral("CAMERA")), false, QStringLiteral("door camera"));
    // From the headless scan.
    check(lan.Mac(QStringLiteral("PLAIN")), false, QString());
    // From the window.
    check(lan.Mac(QStringLiteral("SCANNER")), true, QString());
    check(lan.Mac(QStringLiteral("GATEWAY")), true, QString());
    check(lan.Mac(QStringLiteral("PRINTER")), true, QStringLiteral("office printer"));
    check(lan.Mac(QStringLiteral("NAS")), false, QString());
    check(lan.Mac(QStringLiteral("STALL")), false, QString());
    QCOMPARE(settings.CustomRanges.ToText(), range(QStringLiteral("GATEWAY"), QStringLiteral("FIREHOSE")));
    QVERIFY(settings.GetPageTitle);

    // And the window shows the joined state: the device cache, and the row of the camera.
    for (const TDeviceItem &item : cache) {
        const TDeviceItem *held = std::as_const(window.DeviceCache).Find(item.HWAddr);
        QVERIFY2(held && held->Known == item.Known && held->Comment == item.Comment,
                 qPrintable(FormatHWAddr(item.HWAddr)));
    }
    bool cameraShown = false;
    for (int row = 0; row < window.Model->Count(); ++row) {
        const TDeviceModel::Row &shown = window.Model->RowAt(row);
        if (shown.Entry.HWAddr == lan.Mac(QStringLiteral("CAMERA"))) {
            QCOMPARE(window.Model->Text(row, TDeviceModel::ColInfo), QStringLiteral("door camera"));
            cameraShown = true;
        }
    }
    QVERIFY(cameraShown);
    SetSettingsFilePath(QString());
}

KES_LAN_TEST_MAIN_WITH(TestSharedSettingsLan, QApplication)
#include "tst_sharedsettings_lan.moc"
