// The device commands, running the built program on settings files in a temporary folder.
#include "ProgramRun.h"

#include "config/DateTimeFormat.h"
#include "config/SettingsLock.h"
#include "history/HistoryStore.h"
#include "net/IPv4.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// Builds the moment from a date and time with no time spec, so Qt reads it as local time, then
// converts it to the program's TDateTime through DateTimeFromQt.
TDateTime at(int y, int m, int d, int h, int min, int s)
{
    return DateTimeFromQt(QDateTime(QDate(y, m, d), QTime(h, min, s)));
}

// Formats the time with a default TDateTimeFormat, so the fixture stores LastSeen in the same text
// the program itself writes and reads for the current locale, rather than in a fixed spelling.
QByteArray regional(TDateTime value)
{
    return TDateTimeFormat().Format(value).toUtf8();
}

// Three devices; the last one's comment holds a TAB and an escape sequence.
QByteArray fixture()
{
    // Count="3" matches the three Item elements. The LastSeen texts are rebuilt on each call, so
    // every call returns the same bytes; tests compare readConfig() with these bytes to prove that
    // a command left the file untouched.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CONFIG>\n"
           "  <General RescanFreq=\"7\" Language=\"English\"/>\n"
           "  <Cache Count=\"3\">\n"
           "    <Item0 Known=\"True\" HWAddr=\"001A2B3C4D5E\" Comment=\"NAS\" LastSeen=\"" +
           regional(at(2026, 1, 15, 8, 30, 5)) +
           "\"/>\n"
           "    <Item1 Known=\"False\" HWAddr=\"AABBCC000001\" Comment=\"\" LastSeen=\"" +
           regional(at(2026, 7, 1, 22, 0, 0)) +
           "\"/>\n"
           "    <Item2 Known=\"False\" HWAddr=\"AABBCC000002\" Comment=\"tv&#9;box&#155;31m\" LastSeen=\"" +
           regional(at(2026, 3, 2, 12, 0, 0)) +
           "\"/>\n"
           "  </Cache>\n</CONFIG>\n";
}

// The tab-separated header line that --devices prints; the lines below are the fixture's devices
// in cache order, Item0 to Item2.
const QByteArray header = "MAC\tVendor\tLast seen\tKnown\tComment";
// Only this MAC gets a vendor name in the listing; the AABBCC devices have an empty vendor column.
// The offsets +01:00 here and +02:00 in July assume a local time zone with exactly those winter
// and summer offsets.
const QByteArray nasLine = "001A2B3C4D5E\tAyecom Technology Co., Ltd.\t2026-01-15T08:30:05+01:00\tyes\tNAS";
const QByteArray firstLine = "AABBCC000001\t\t2026-07-01T22:00:00+02:00\tno\t";
// The stored comment "tv&#9;box&#155;31m" is listed as "tv box 31m": the TAB and the escape
// character each become a space, so the tab-separated columns stay intact.
const QByteArray tvLine = "AABBCC000002\t\t2026-03-02T12:00:00+01:00\tno\ttv box 31m";

} // namespace

// Each private slot is one test. init and cleanup wrap every test, and every data row, with a
// fresh temporary folder holding a fresh copy of the fixture.
class TestDeviceCommands : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QtTest calls this before each test function and each data row. A failed QVERIFY here fails
    // that test. The QFile closes when it goes out of scope, so the bytes are on disk before any
    // command runs.
    void init();
    // Deleting the QTemporaryDir removes the folder and everything the test or the program made in
    // it, including history databases, FIFOs and nodes.
    void cleanup();

    void listing();
    void jsonListing();
    // Each _data slot declares the columns and rows that QtTest feeds to the matching slot through
    // QFETCH, running that slot once per row.
    void unreadableLastSeenListedEmpty_data();
    void unreadableLastSeenListedEmpty();
    void changes_data();
    void changes();
    void exportReadBackByImport();
    void fileWithoutLanguageGetsNone();
    void badInputChangesNothing_data();
    void badInputChangesNothing();
    void parallelWritersKeepEveryChange_data();
    void parallelWritersKeepEveryChange();
    void commandThatCannotLockChangesNothing();
    void watchMark();
    void events();
    void adoptionIsAnEvent();
    void pathsThatAreNoSettingsFileAreLeftAlone_data();
    void pathsThatAreNoSettingsFileAreLeftAlone();

private:
    // The environment every command runs in; it keeps the program away from the real user's
    // configuration, runtime folder and session bus.
    QProcessEnvironment environment() const;
    // Runs the built program with the given arguments plus --config; an empty path selects the
    // fixture file.
    TRun run(QStringList arguments, const QString &config = QString());
    QByteArray readConfig() const;

    // Owned by the fixture: created in init and deleted in cleanup, so it is valid only while a
    // test runs.
    QTemporaryDir *dir = nullptr;
    // Path of the fixture settings file, Kestrone.cfg, inside dir.
    QString config;
};

void TestDeviceCommands::init()
{
    dir = new QTemporaryDir;
    config = dir->filePath(QStringLiteral("Kestrone.cfg"));
    QFile file(config);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(fixture());
}

void TestDeviceCommands::cleanup()
{
    delete dir;
}

QProcessEnvironment TestDeviceCommands::environment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Points the configuration home at an "xdg" subfolder of the temporary folder. The test never
    // creates it, so nothing from the user's own setup is visible.
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir->filePath(QStringLiteral("xdg")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir->path());
    // A bus address whose socket path does not exist, so any attempt to reach a session bus fails
    // instead of touching the desktop the tests run on.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                       QStringLiteral("unix:path=/nonexistent/bus"));
    return environment;
}

TRun TestDeviceCommands::run(QStringList arguments, const QString &configFile)
{
    // The arguments arrive by value, so appending --config leaves the caller's list unchanged. The
    // option goes after the command's own arguments.
    arguments << QStringLiteral("--config") << (configFile.isEmpty() ? config : configFile);
    // KESTRONE_PROGRAM is the built program's path, defined for this test. No input is given, so
    // the program's standard input is closed right away.
    return RunProgram(QStringLiteral(KESTRONE_PROGRAM), arguments, environment());
}

QByteArray TestDeviceCommands::readConfig() const
{
    // Returns empty bytes if the file is missing or cannot be read, which would then fail any
    // comparison with fixture().
    return ReadWholeFile(config);
}

void TestDeviceCommands::listing()
{
    const TRun result = run({QStringLiteral("--devices")});
    QCOMPARE(result.exitCode, 0);
    // The output ends with a newline, so splitting on '\n' gives a final empty element. That is
    // why "" closes every expected list.
    QCOMPARE(result.out.split('\n'), QList<QByteArray>({header, nasLine, firstLine, tvLine, ""}));
    QCOMPARE(readConfig(), fixture()); // listing writes nothing
}

// The JSON listing: one document, every field typed; a stored time that cannot be read is null,
// a comment keeps its TAB and escape character (JSON escapes them).
void TestDeviceCommands::jsonListing()
{
    QByteArray content = fixture();
    // Replaces only the second device's LastSeen with text that is no time, to check that the JSON
    // gives null for it.
    content.replace(" LastSeen=\"" + regional(at(2026, 7, 1, 22, 0, 0)) + "\"", " LastSeen=\"yesterday\"");
    QFile file(config);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
    file.close();
    // The history knows the NAS and the TV: the TV's last scan heard no name, an earlier one did.
    {
        // The braces end the store object's life before the program opens the same database file.
        THistoryStore store(dir->filePath(QStringLiteral("Kestrone-history.db")));
        THistoryScan scan;
        // 10:00 UTC, which the program prints as 12:00+02:00 in the expected values below.
        scan.Time = QDateTime(QDate(2026, 5, 1), QTime(10, 0), Qt::UTC);
        // Treats every address as covered by the scan.
        scan.Covers = [](uint32_t) {
            return true;
        };
        scan.Rows = {{ParseHWAddr("001A2B3C4D5E"), ParseIPv4("10.0.0.5"), "nas.lan"},
                     {ParseHWAddr("AABBCC000002"), ParseIPv4("10.0.0.6"), "tv.local"}};
        // Gives the TV an mDNS name in the first scan only.
        scan.Rows[1].Names.Mdns = "tv.local";
        store.Record(scan, {});
        scan.Time = scan.Time.addSecs(900);
        scan.Rows[1] = {ParseHWAddr("AABBCC000002"), ParseIPv4("10.0.0.7"), ""};
        store.Record(scan, {});
    }

    const TRun result = run({QStringLiteral("--devices"), QStringLiteral("--json")});
    // On failure, prints the program's standard error so the cause is visible.
    QVERIFY2(result.exitCode == 0, result.err.constData());
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(result.out, &error);
    QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));
    const QJsonObject report = document.object();
    QCOMPARE(report.value(QStringLiteral("format")), QJsonValue(1));
    QCOMPARE(report.value(QStringLiteral("program")), QJsonValue(QStringLiteral("Kestrone")));
    QCOMPARE(report.value(QStringLiteral("version")), QJsonValue(QStringLiteral(KESTRONE_VERSION)));
    const QJsonArray devices = report.value(QStringLiteral("devices")).toArray();
    // Checked first, so the loop below can index devices[0] to devices[2] without going out of
    // range.
    QCOMPARE(devices.size(), 3);

    // One expected device per cache item, compared field by field so a wrong type (string for
    // null, and the like) fails too.
    struct TExpected
    {
        const char *mac;
        const char *vendor;
        QJsonValue lastSeen;
        bool known;
        QString comment;
        QJsonValue firstSeen, address, name;
        bool isPrivate; // AA... is a locally administered MAC, 00... a vendor's
    };
    const TExpected expected[] = {
        {"001A2B3C4D5E", "Ayecom Technology Co., Ltd.", QStringLiteral("2026-01-15T08:30:05+01:00"), true,
         QStringLiteral("NAS"), QStringLiteral("2026-05-01T12:00:00+02:00"), QStringLiteral("10.0.0.5"),
         QStringLiteral("nas.lan"), false},
        {"AABBCC000001", "", QJsonValue::Null, false, QString(), QJsonValue::Null, QJsonValue::Null,
         QJsonValue::Null, true},
        {"AABBCC000002", "", QStringLiteral("2026-03-02T12:00:00+01:00"), false,
         QStringLiteral("tv\tbox\u009B31m"), QStringLiteral("2026-05-01T12:00:00+02:00"),
         QStringLiteral("10.0.0.7"), QStringLiteral("tv.local"), true},
    };
    for (int i = 0; i < 3; ++i) {
        const QJsonObject device = devices[i].toObject();
        QCOMPARE(device.value(QStringLiteral("mac")), QJsonValue(QLatin1String(expected[i].mac)));
        QCOMPARE(device.value(QStringLiteral("vendor")), QJsonValue(QLatin1String(expected[i].vendor)));
        QCOMPARE(device.value(QStringLiteral("lastSeen")), expected[i].lastSeen);
        QCOMPARE(device.value(QStringLiteral("known")), QJsonValue(expected[i].known));
        QCOMPARE(device.value(QStringLiteral("comment")), QJsonValue(expected[i].comment));
        QCOMPARE(device.value(QStringLiteral("firstSeen")), expected[i].firstSeen);
        QCOMPARE(device.value(QStringLiteral("address")), expected[i].address);
        QCOMPARE(device.value(QStringLiteral("name")), expected[i].name);
        QCOMPARE(device.value(QStringLiteral("private")), QJsonValue(expected[i].isPrivate));
    }
    // Compared with the modified content, not fixture(), because the file was rewritten above.
    QCOMPARE(readConfig(), content); // listing writes nothing
    // --json goes only with the listings.
    const TRun refused =
        run({QStringLiteral("--known"), QStringLiteral("AABBCC000001"), QStringLiteral("--json")});
    // Exit code 2 is how the program refuses the command; the next line proves the refusal wrote
    // nothing.
    QCOMPARE(refused.exitCode, 2);
    QCOMPARE(readConfig(), content);
}

void TestDeviceCommands::unreadableLastSeenListedEmpty_data()
{
    // An empty value means the attribute is removed altogether.
    QTest::addColumn<QByteArray>("attribute"); // the second device's LastSeen attribute
    QTest::newRow("words") << QByteArray(" LastSeen=\"yesterday\"");
    // A well-formed time on a day that does not exist.
    QTest::newRow("no such day") << QByteArray(" LastSeen=\"2026-02-31T10:00:00\"");
    QTest::newRow("empty") << QByteArray(" LastSeen=\"\"");
    QTest::newRow("missing") << QByteArray();
}

void TestDeviceCommands::unreadableLastSeenListedEmpty()
{
    QFETCH(QByteArray, attribute);
    QByteArray content = fixture();
    const QByteArray stored = " LastSeen=\"" + regional(at(2026, 7, 1, 22, 0, 0)) + "\"";
    // Without this check, a replace that found nothing would let the row pass without testing
    // anything.
    QVERIFY(content.contains(stored));
    content.replace(stored, attribute);
    QFile file(config);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
    file.close();

    // Never the moment of running: the field stays empty.
    const QByteArray unknownLine = "AABBCC000001\t\t\tno\t";
    QCOMPARE(run({QStringLiteral("--devices")}).out.split('\n'),
             QList<QByteArray>({header, nasLine, unknownLine, tvLine, ""}));
    if (attribute.isEmpty())
        return; // a save writes a missing time as the moment of reading
    // Also after a change was saved: the file keeps the text as stored.
    QCOMPARE(run({QStringLiteral("--unknown"), QStringLiteral("001A2B3C4D5E")}).exitCode, 0);
    // The save writes the second device's unreadable text back as it was stored, rather than
    // dropping it or replacing it with a time.
    QVERIFY(readConfig().contains(attribute));
    // The NAS line with its "\tyes\tNAS" tail cut off by lastIndexOf and "\tno\tNAS" appended,
    // because of the --unknown above.
    QCOMPARE(run({QStringLiteral("--devices")}).out.split('\n'),
             QList<QByteArray>({header, nasLine.left(nasLine.lastIndexOf("\tyes")) + "\tno\tNAS", unknownLine,
                                tvLine, ""}));
}

void TestDeviceCommands::changes_data()
{
    QTest::addColumn<QStringList>("arguments");
    // Lists only the device lines; changes() adds the header and the trailing empty element around
    // them.
    QTest::addColumn<QList<QByteArray>>("listing"); // the device lines afterwards
    // A dashed lowercase form and a colon uppercase form in one command both resolve to cache
    // entries, and both entries are marked.
    QTest::newRow("known, every MAC form")
        << QStringList({"--known", "aa-bb-cc-00-00-01", "AA:BB:CC:00:00:02"})
        << QList<QByteArray>({nasLine, "AABBCC000001\t\t2026-07-01T22:00:00+02:00\tyes\t",
                              "AABBCC000002\t\t2026-03-02T12:00:00+01:00\tyes\ttv box 31m"});
    QTest::newRow("unknown")
        << QStringList({"--unknown", "001a2b3c4d5e"})
        << QList<QByteArray>({"001A2B3C4D5E\tAyecom Technology Co., Ltd.\t2026-01-15T08:30:05+01:00\tno\tNAS",
                              firstLine, tvLine});
    // A comment that begins with "--" is taken as the comment text, not as an option.
    QTest::newRow("comment") << QStringList({"--comment", "AABBCC000001", "--kitchen radio"})
                             << QList<QByteArray>({nasLine, firstLine + "--kitchen radio", tvLine});
    // An empty comment clears the stored one, and the Known mark stays yes.
    QTest::newRow("comment cleared")
        << QStringList({"--comment", "00-1A-2B-3C-4D-5E", ""})
        << QList<QByteArray>({"001A2B3C4D5E\tAyecom Technology Co., Ltd.\t2026-01-15T08:30:05+01:00\tyes\t",
                              firstLine, tvLine});
    // Removes both devices from the cache; only the TV remains.
    QTest::newRow("forget") << QStringList({"--forget", "AABBCC000001", "001A2B3C4D5E"})
                            << QList<QByteArray>({tvLine});
    // The first MAC is the new one. It keeps its own LastSeen and empty vendor, takes Known yes
    // and the comment NAS, and the old NAS entry disappears.
    QTest::newRow("adopt: the new MAC takes the marks, the old one is forgotten")
        << QStringList({"--adopt", "aa:bb:cc:00:00:01", "001A2B3C4D5E"})
        << QList<QByteArray>({"AABBCC000001\t\t2026-07-01T22:00:00+02:00\tyes\tNAS", tvLine});
}

void TestDeviceCommands::changes()
{
    QFETCH(QStringList, arguments);
    QFETCH(QList<QByteArray>, listing);
    const TRun result = run(arguments);
    // The command's exit code is checked before the listing that reads its result.
    QVERIFY2(result.exitCode == 0, result.err.constData());
    const TRun after = run({QStringLiteral("--devices")});
    QCOMPARE(after.out.split('\n'), QList<QByteArray>() << header << listing << "");
    // A check that a save rewrites the cache but keeps the other settings.
    QVERIFY(readConfig().contains("<General RescanFreq=\"7\"")); // the rest of the file stays
}

void TestDeviceCommands::exportReadBackByImport()
{
    const QString exported = dir->filePath(QStringLiteral("devices.xml"));
    QCOMPARE(run({QStringLiteral("--export"), exported}).exitCode, 0);
    const QString fresh = dir->filePath(QStringLiteral("fresh.cfg"));
    // Imports into a settings file that does not exist yet, so all three exported devices count as
    // new.
    const TRun imported = run({QStringLiteral("--import"), exported}, fresh);
    QCOMPARE(imported.exitCode, 0);
    QCOMPARE(imported.out, QByteArray("3 devices merged (3 new, 0 updated), 0 skipped\n"));
    // Compares the two listings, so the round trip is judged by what the program shows rather than
    // by exact file bytes.
    QCOMPARE(run({QStringLiteral("--devices")}, fresh).out, run({QStringLiteral("--devices")}).out);
}

void TestDeviceCommands::fileWithoutLanguageGetsNone()
{
    // A command speaks English to the terminal but never stores it: the window's first start
    // must still ask for the user's language.
    QByteArray withoutLanguage = fixture();
    // Removes the Language attribute from the General element.
    withoutLanguage.replace(" Language=\"English\"", "");
    QFile file(config);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(withoutLanguage);
    file.close();
    const TRun result = run({QStringLiteral("--known"), QStringLiteral("AABBCC000001")});
    QVERIFY2(result.exitCode == 0, result.err.constData());
    const QByteArray saved = readConfig();
    // Makes sure the command really saved, so the Language check below is about a written file.
    QVERIFY(saved.contains("Known=\"True\" HWAddr=\"AABBCC000001\""));
    QVERIFY2(saved.contains("Language=\"\""), saved.constData());
}

void TestDeviceCommands::badInputChangesNothing_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("message"); // a part of standard error
    QTest::newRow("MAC that does not parse")
        << QStringList({"--known", "AABBCC00000G"}) << QByteArray("AABBCC00000G");
    QTest::newRow("mixed separators")
        << QStringList({"--forget", "AA-BB:CC-00-00-01"}) << QByteArray("AA-BB:CC");
    // The first MAC is valid, yet the whole command fails and nothing is saved, not even the valid
    // mark.
    QTest::newRow("MAC not in the cache, after a good one")
        << QStringList({"--known", "AABBCC000001", "AABBCC0000FF"}) << QByteArray("AABBCC0000FF");
    QTest::newRow("comment for an unknown device")
        << QStringList({"--comment", "AABBCC0000FF", "x"}) << QByteArray("AABBCC0000FF");
    QTest::newRow("watch of an unknown device")
        << QStringList({"--watch", "AABBCC000001", "AABBCC0000FF"}) << QByteArray("AABBCC0000FF");
    QTest::newRow("events since a date that is none")
        << QStringList({"--events", "--since", "2026-02-30"}) << QByteArray("2026-02-30");
    // The error names the option that lacks its MACs.
    QTest::newRow("forget without MACs") << QStringList({"--forget"}) << QByteArray("--forget");
    QTest::newRow("adopt of a MAC not in the cache")
        << QStringList({"--adopt", "AABBCC000001", "AABBCC0000FF"}) << QByteArray("AABBCC0000FF");
    QTest::newRow("adopt by a MAC not in the cache")
        << QStringList({"--adopt", "AABBCC0000FF", "AABBCC000001"}) << QByteArray("AABBCC0000FF");
    QTest::newRow("adopt with a MAC that does not parse")
        << QStringList({"--adopt", "AABBCC00000G", "001A2B3C4D5E"}) << QByteArray("AABBCC00000G");
    // The same MAC written in two forms counts as one device, which adopt refuses.
    QTest::newRow("adopt of itself") << QStringList({"--adopt", "AABBCC000001", "aa-bb-cc-00-00-01"})
                                     << QByteArray("the same");
    QTest::newRow("adopt with one MAC")
        << QStringList({"--adopt", "AABBCC000001"}) << QByteArray("--adopt needs the new and the old MAC");
    QTest::newRow("import of a missing file")
        << QStringList({"--import", "/nonexistent/devices.xml"}) << QByteArray("/nonexistent/devices.xml");
    // @broken is replaced by the path of a truncated XML file made in badInputChangesNothing.
    QTest::newRow("import of a malformed file")
        << QStringList({"--import", "@broken"}) << QByteArray("broken.xml");
    // 4,097 characters, one more than the limit the error message names.
    QTest::newRow("comment over 4,096 characters")
        << QStringList({"--comment", "AABBCC000001", QString(4097, QLatin1Char('x'))}) << QByteArray("4096");
    // The export fails, and the settings file is still compared below.
    QTest::newRow("export into a missing folder")
        << QStringList({"--export", "/nonexistent/devices.xml"}) << QByteArray("/nonexistent/devices.xml");
}

void TestDeviceCommands::badInputChangesNothing()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, message);
    const QString broken = dir->filePath(QStringLiteral("broken.xml"));
    QFile file(broken);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // A truncated document: the Item0 element is never closed, so a parser must reject the file.
    file.write("<CONFIG><Cache Count=\"1\"><Item0");
    file.close();
    // Only rows that contain @broken are affected; every other argument passes through unchanged.
    arguments.replaceInStrings(QStringLiteral("@broken"), broken);

    const TRun result = run(arguments);
    // Every row must fail with exit code 2, and the file must stay byte for byte as fixture() made
    // it.
    QCOMPARE(result.exitCode, 2);
    QVERIFY2(result.err.contains(message), result.err.constData());
    QCOMPARE(readConfig(), fixture());
}

// Writers run in parallel, each changing a device of its own round after round; every write
// must survive the others' saves.
void TestDeviceCommands::parallelWritersKeepEveryChange_data()
{
    QTest::addColumn<int>("writers");
    QTest::addColumn<int>("rounds");
    // Each writer runs 2 × rounds = 12 commands, so two writers make 24 saves racing on one file.
    QTest::newRow("2 writers") << 2 << 6;
    QTest::newRow("4 writers") << 4 << 6;
    QTest::newRow("8 writers") << 8 << 6;
}

void TestDeviceCommands::parallelWritersKeepEveryChange()
{
    QFETCH(int, writers);
    QFETCH(int, rounds);
    // Two-digit writer numbers: writer 3 gives AABBCC000103. Each writer only ever touches its own
    // MAC.
    const auto macOf = [](int writer) {
        return QStringLiteral("AABBCC0001%1").arg(writer, 2, 10, QLatin1Char('0'));
    };
    // Count must equal the number of Item elements written below. This LastSeen is already in ISO
    // form with an offset, and the listing shows it unchanged.
    QByteArray content =
        "<CONFIG><General Language=\"English\"/><Cache Count=\"" + QByteArray::number(writers) + "\">";
    for (int w = 0; w < writers; ++w) {
        content += "<Item" + QByteArray::number(w) + " Known=\"False\" HWAddr=\"" + macOf(w).toLatin1() +
                   "\" Comment=\"\" LastSeen=\"2026-03-01T10:00:00+01:00\"/>";
    }
    content += "</Cache></CONFIG>";
    QFile file(config);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
    file.close();

    // Each writer is a shell loop of commands: a comment and a mark per round.
    std::vector<std::unique_ptr<QProcess>> shells;
    for (int w = 0; w < writers; ++w) {
        // set -e stops a loop at its first failing command, so a nonzero shell exit code reports
        // the failure.
        QString script = QStringLiteral("set -e\n");
        for (int r = 0; r < rounds; ++r) {
            // Under sh -c, $0 and $1 are the first two arguments after the script: the program
            // path and the settings file. Writer 1 in round 2 sets the comment 'w1 r2'.
            script +=
                QStringLiteral("\"$0\" --config \"$1\" --comment %1 'w%2 r%3'\n").arg(macOf(w)).arg(w).arg(r);
            script +=
                QStringLiteral("\"$0\" --config \"$1\" %1 %2\n")
                    .arg(r % 2 == 0 ? QStringLiteral("--known") : QStringLiteral("--unknown"), macOf(w));
        }
        auto shell = std::make_unique<QProcess>();
        shell->setProcessEnvironment(environment());
        // The commands' error output goes straight to the test's own stderr, so failures are
        // visible.
        shell->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        shell->start(QStringLiteral("sh"),
                     {QStringLiteral("-c"), script, QStringLiteral(KESTRONE_PROGRAM), config});
        shells.push_back(std::move(shell));
    }
    // Waits up to 120 s for each shell, after all of them have started, so they run at the same
    // time.
    for (const auto &shell : shells) {
        QVERIFY(shell->waitForFinished(120000));
        QCOMPARE(shell->exitCode(), 0);
    }

    const TRun listing = run({QStringLiteral("--devices")});
    QCOMPARE(listing.exitCode, 0);
    QStringList lost;
    for (int w = 0; w < writers; ++w) {
        // The final state is that of the last round, rounds-1. With 6 rounds that is round 5,
        // which is odd and so --unknown, giving "no" and the comment "w<n> r5".
        const QByteArray expected = macOf(w).toLatin1() + "\t\t2026-03-01T10:00:00+01:00\t" +
                                    (rounds % 2 == 1 ? "yes" : "no") + "\tw" + QByteArray::number(w) + " r" +
                                    QByteArray::number(rounds - 1);
        // A writer whose last comment or mark is missing had a change overwritten by another
        // writer's save.
        if (!listing.out.split('\n').contains(expected))
            lost << macOf(w);
    }
    // On failure, lists the stale MACs followed by the full listing.
    QVERIFY2(lost.isEmpty(), qPrintable(QStringLiteral("stale: ") + lost.join(QLatin1Char(' ')) +
                                        QLatin1Char('\n') + QString::fromUtf8(listing.out)));
}

// Another program holds the lock for longer than a command waits: the command gives up with a
// message, exit code 2, and the file is as it was.
void TestDeviceCommands::commandThatCannotLockChangesNothing()
{
    // The lock is held by this test process for the rest of the function, while the command runs
    // in a child process.
    const TSettingsLock held(config, 0);
    QVERIFY(held.Locked());
    const TRun result = run({QStringLiteral("--known"), QStringLiteral("AABBCC000001")});
    QCOMPARE(result.exitCode, 2);
    // The message names the lock file, Kestrone.cfg.lock, next to the settings file.
    QVERIFY2(result.err.contains("Kestrone.cfg.lock"), result.err.constData());
    QCOMPARE(readConfig(), fixture());
}

// A path that is no settings file (a device node, a FIFO, the user's notes) is neither read,
// renamed nor replaced, and an export never replaces the settings file in use.
void TestDeviceCommands::pathsThatAreNoSettingsFileAreLeftAlone_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("configName"); // in the folder; empty: the fixture
    QTest::newRow("listing of the user's notes") << QStringList({"--devices"}) << "notes.txt";
    QTest::newRow("mark in the user's notes") << QStringList({"--known", "AABBCC000001"}) << "notes.txt";
    QTest::newRow("listing of a character device") << QStringList({"--devices"}) << "node";
    QTest::newRow("listing of a FIFO") << QStringList({"--devices"}) << "fifo";
    QTest::newRow("mark in a FIFO") << QStringList({"--known", "AABBCC000001"}) << "fifo";
    // @node, @fifo, @config and @link are replaced by real paths in
    // pathsThatAreNoSettingsFileAreLeftAlone. In these export rows the fixture is the settings
    // file.
    QTest::newRow("export onto a character device") << QStringList({"--export", "@node"}) << QString();
    QTest::newRow("export onto a FIFO") << QStringList({"--export", "@fifo"}) << QString();
    QTest::newRow("export onto the settings file") << QStringList({"--export", "@config"}) << QString();
    // link.cfg is a symbolic link to the fixture, so the export target is the settings file under
    // another name.
    QTest::newRow("export onto the settings file by a link")
        << QStringList({"--export", "@link"}) << QString();
}

void TestDeviceCommands::pathsThatAreNoSettingsFileAreLeftAlone()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, configName);
    const QString notes = dir->filePath(QStringLiteral("notes.txt"));
    const QString node = dir->filePath(QStringLiteral("node"));
    const QString fifo = dir->filePath(QStringLiteral("fifo"));
    const QString link = dir->filePath(QStringLiteral("link.cfg"));
    QFile notesFile(notes);
    QVERIFY(notesFile.open(QIODevice::WriteOnly));
    notesFile.write("shopping: milk\n");
    notesFile.close();
    // A FIFO that only the user can read and write. Opening it to read would block until a writer
    // came, which is why it must not be read.
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QVERIFY(QFile::link(config, link));
    // The null device's numbers: reading it gives nothing, writing it keeps nothing.
    const bool haveNode = ::mknod(QFile::encodeName(node).constData(), S_IFCHR | 0600, makedev(1, 3)) == 0;
    // Only rows that need the device node are skipped; the other rows still run without it.
    if (!haveNode && (configName == QLatin1String("node") || arguments.contains(QStringLiteral("@node"))))
        QSKIP("device nodes can only be made as root");
    arguments.replaceInStrings(QStringLiteral("@node"), node);
    arguments.replaceInStrings(QStringLiteral("@fifo"), fifo);
    arguments.replaceInStrings(QStringLiteral("@config"), config);
    arguments.replaceInStrings(QStringLiteral("@link"), link);

    // configName names a file in the folder, the notes, node or FIFO, used as the settings file;
    // an empty name selects the fixture.
    const TRun result = run(arguments, configName.isEmpty() ? QString() : dir->filePath(configName));
    QCOMPARE(result.exitCode, 2);
    QVERIFY(!result.err.isEmpty());
    // The fixture must stay unchanged in every row, including those that aimed an export at it
    // directly or through the link.
    QCOMPARE(readConfig(), fixture());
    // notesFile was closed after writing, so it can be opened again to read.
    QVERIFY(notesFile.open(QIODevice::ReadOnly));
    QCOMPARE(notesFile.readAll(), QByteArray("shopping: milk\n"));
    struct stat info = {};
    QCOMPARE(::stat(QFile::encodeName(fifo).constData(), &info), 0);
    // Still a FIFO, which would not be the case had it been replaced by a regular file through a
    // rename.
    QVERIFY(S_ISFIFO(info.st_mode));
    if (haveNode) {
        QCOMPARE(::stat(QFile::encodeName(node).constData(), &info), 0);
        QVERIFY(S_ISCHR(info.st_mode));
    }
    // No entry whose name contains ".bad" is left in the folder. QDir::System makes the check
    // include FIFOs, device nodes and sockets too.
    QCOMPARE(QDir(dir->path()).entryList({QStringLiteral("*.bad*")}, QDir::AllEntries | QDir::System),
             QStringList());
}

QTEST_GUILESS_MAIN(TestDeviceCommands)
#include "tst_devicecommands.moc"

void TestDeviceCommands::watchMark()
{
    // The item of a MAC in the settings file.
    auto item = [this](const char *mac) {
        // Finds the item only if the saved file keeps each item's attributes on the same line as
        // its HWAddr; otherwise it returns empty bytes.
        for (const QByteArray &line : readConfig().split('\n')) {
            if (line.contains(QByteArray("HWAddr=\"") + mac))
                return line;
        }
        return QByteArray();
    };
    // Two MACs in one command, in colon and plain forms.
    QCOMPARE(run({"--watch", "aa:bb:cc:00:00:01", "001A2B3C4D5E"}).exitCode, 0);
    QVERIFY(item("001A2B3C4D5E").contains("Watch=\"True\""));
    QVERIFY(item("AABBCC000001").contains("Watch=\"True\""));
    QVERIFY(!item("AABBCC000002").contains("Watch")); // never set: not written
    // Unwatching writes Watch="False" instead of removing the attribute, and leaves the other
    // device's watch mark as it was.
    QCOMPARE(run({"--unwatch", "AABBCC000001"}).exitCode, 0);
    QVERIFY(item("AABBCC000001").contains("Watch=\"False\""));
    QVERIFY(item("001A2B3C4D5E").contains("Watch=\"True\""));
}

// --adopt records an "adopted" event: the new MAC, the one it took the marks of, listed by
// --events and its JSON; the old MAC's own events stay.
void TestDeviceCommands::adoptionIsAnEvent()
{
    {
        THistoryStore store(dir->filePath(QStringLiteral("Kestrone-history.db")));
        THistoryScan scan;
        scan.Time = QDateTime(QDate(2026, 5, 1), QTime(10, 0), Qt::UTC);
        scan.Covers = [](uint32_t) {
            return true;
        };
        // Day one: the NAS's MAC answers at 10.0.0.5.
        scan.Rows = {{ParseHWAddr("001A2B3C4D5E"), ParseIPv4("10.0.0.5"), "annas-phone"}};
        store.Record(scan, {});
        scan.Time = scan.Time.addDays(1);
        // The next day, AABBCC000001 appears with the same name, at 10.0.0.6.
        scan.Rows = {{ParseHWAddr("AABBCC000001"), ParseIPv4("10.0.0.6"), "annas-phone"}};
        store.Record(scan, {});
    }
    // The new MAC comes first; it takes the NAS's Known mark and its comment NAS.
    const TRun adopted = run({"--adopt", "AABBCC000001", "001A2B3C4D5E"});
    QVERIFY2(adopted.exitCode == 0, adopted.err.constData());
    const QList<QByteArray> lines = run({"--events"}).out.split('\n');
    // Events are listed newest first, so the adoption leads; each of the two MACs has its own
    // "new" event, and the final element is the empty one after the last newline.
    QCOMPARE(lines.size(), 5); // header, adopted, two new, end
    // Nine columns, in the header's order: Time, Event, MAC, Address, Name, Vendor, Comment,
    // Gateway, Previous MAC.
    const QList<QByteArray> fields = lines[1].split('\t');
    QCOMPARE(fields.size(), 9);
    QCOMPARE(fields[1], QByteArray("adopted"));
    QCOMPARE(fields[2], QByteArray("AABBCC000001"));
    QCOMPARE(fields[3], QByteArray("10.0.0.6"));
    QCOMPARE(fields[4], QByteArray("annas-phone"));
    QCOMPARE(fields[6], QByteArray("NAS")); // the comment it took over
    QCOMPARE(fields[8], QByteArray("001A2B3C4D5E"));
    // lines[3] is the oldest event, the NAS's own "new", which the adoption leaves in place.
    QVERIFY(lines[3].contains("\tnew\t001A2B3C4D5E\t"));

    const QJsonArray list =
        QJsonDocument::fromJson(run({"--events", "--json"}).out).object().value("events").toArray();
    // The same three events as the text listing, with the adoption first.
    QCOMPARE(list.size(), 3);
    QCOMPARE(list[0].toObject().value("kind").toString(), QStringLiteral("adopted"));
    QCOMPARE(list[0].toObject().value("previousMac").toString(), QStringLiteral("001A2B3C4D5E"));
}

void TestDeviceCommands::events()
{
    // Nothing recorded yet: the header only, and no database made.
    const QString database = dir->filePath(QStringLiteral("Kestrone-history.db"));
    QCOMPARE(run({"--events"}).out,
             QByteArray("Time\tEvent\tMAC\tAddress\tName\tVendor\tComment\tGateway\tPrevious MAC\n"));
    // Listing events reads nothing into existence: without recorded history, no database file is
    // created.
    QVERIFY(!QFile::exists(database));

    // The NAS appears; then the gateway's address answers with another MAC.
    {
        THistoryStore store(database);
        THistoryScan scan;
        scan.Time = QDateTime(QDate(2026, 5, 1), QTime(10, 0), Qt::UTC);
        scan.Gateway = ParseIPv4("10.0.0.1");
        scan.Covers = [](uint32_t) {
            return true;
        };
        scan.Rows = {{ParseHWAddr("AABBCC000001"), ParseIPv4("10.0.0.1"), "router"},
                     {ParseHWAddr("001A2B3C4D5E"), ParseIPv4("10.0.0.5"), "nas.lan"}};
        store.Record(scan, {});
        scan.Time = scan.Time.addSecs(900);
        // 15 minutes later the gateway's address answers with AABBCC000002 instead of
        // AABBCC000001, while the NAS row stays the same.
        scan.Rows[0].HWAddr = ParseHWAddr("AABBCC000002");
        store.Record(scan, {});
    }
    const TRun listed = run({"--events"});
    QCOMPARE(listed.exitCode, 0);
    // mid(1) drops the header. The new MAC gets both a "new" event and a "mac-changed" event
    // naming AABBCC000001. Comment and vendor come from the settings file, with the TV's TAB and
    // escape character shown as spaces.
    QCOMPARE(listed.out.split('\n').mid(1),
             QList<QByteArray>(
                 {"2026-05-01T12:15:00+02:00\tnew\tAABBCC000002\t10.0.0.1\trouter\t\ttv box 31m\tyes\t",
                  "2026-05-01T12:15:00+02:00\tmac-changed\tAABBCC000002\t10.0.0.1\trouter\t\t"
                  "tv box 31m\tyes\tAABBCC000001",
                  "2026-05-01T12:00:00+02:00\tnew\t001A2B3C4D5E\t10.0.0.5\tnas.lan\t"
                  "Ayecom Technology Co., Ltd.\tNAS\tno\t",
                  "2026-05-01T12:00:00+02:00\tnew\tAABBCC000001\t10.0.0.1\trouter\t\t\tyes\t", ""}));

    // The since date includes the whole day, so all four events are listed.
    const TRun json = run({"--events", "--json", "--since", "2026-05-01"});
    QCOMPARE(json.exitCode, 0);
    const QJsonObject document = QJsonDocument::fromJson(json.out).object();
    QCOMPARE(document.value("format").toInt(), 1);
    QCOMPARE(document.value("program").toString(), QStringLiteral("Kestrone"));
    const QJsonArray list = document.value("events").toArray();
    QCOMPARE(list.size(), 4);
    const QJsonObject changed = list[1].toObject();
    QCOMPARE(changed.value("time").toString(), QStringLiteral("2026-05-01T12:15:00+02:00"));
    QCOMPARE(changed.value("kind").toString(), QStringLiteral("mac-changed"));
    QCOMPARE(changed.value("mac").toString(), QStringLiteral("AABBCC000002"));
    QCOMPARE(changed.value("address").toString(), QStringLiteral("10.0.0.1"));
    QCOMPARE(changed.value("name").toString(), QStringLiteral("router"));
    QCOMPARE(changed.value("gateway").toBool(), true);
    QCOMPARE(changed.value("previousMac").toString(), QStringLiteral("AABBCC000001"));
    // The first event is the "new" one, so previousMac is present in its object as JSON null, not
    // a string.
    QVERIFY(list[0].toObject().value("previousMac").isNull());
    QCOMPARE(list[2].toObject().value("vendor").toString(), QStringLiteral("Ayecom Technology Co., Ltd."));
    QCOMPARE(list[2].toObject().value("comment").toString(), QStringLiteral("NAS"));

    // From a later day on: none.
    QCOMPARE(run({"--events", "--since", "2026-05-02"}).out.count('\n'), 1);
}
