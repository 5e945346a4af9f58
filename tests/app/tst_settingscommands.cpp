// The settings commands (--settings, --set, --set-password), running the built program on a
// settings file in a temporary folder.
#include "ProgramRun.h"

#include "config/SettingsLock.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Each test slot gets a new temporary folder holding a copy of the fixture below, with six
// settings and one cached device. init writes the copy and cleanup deletes the folder. run then
// starts the program with --config and an environment that points the user folders into that
// temporary folder. Results are checked two ways: through the KEY, tab, value lines that
// --settings prints, which listed parses, and through the raw file bytes from readConfig. A
// command that is refused or blocked by the lock must leave those bytes equal to the fixture. Any
// key the fixture lacks must list its default.
const QByteArray fixture = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CONFIG>\n"
                           "  <General RescanFreq=\"7\" Language=\"English\"/>\n"
                           "  <Advanced MailServer=\"mail.kes.test:25\"/>\n"
                           "  <Cache Count=\"1\">\n"
                           "    <Item0 Known=\"True\" HWAddr=\"001A2B3C4D5E\" Comment=\"NAS\" "
                           "LastSeen=\"2026-01-15T08:30:05+01:00\"/>\n"
                           "  </Cache>\n</CONFIG>\n";

} // namespace

// Qt Test calls init before each private slot and cleanup after it. A slot with a _data partner
// runs once per row added there and reads that row's columns with QFETCH.
class TestSettingsCommands : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Makes the folder and writes the fixture. A failed open stops init through QVERIFY, so the
    // test function does not start on a missing file.
    void init();
    // Deleting the QTemporaryDir removes the folder and everything the program wrote into it, so
    // no state carries over to the next slot.
    void cleanup() { delete dir; }

    void listing();
    void set_data();
    void set();
    void refusedChangesNothing_data();
    void refusedChangesNothing();
    void setWhileLockedChangesNothing();
    void passwordFromStandardInput_data();
    void passwordFromStandardInput();

private:
    // The arguments are taken by value so that --config can be appended without changing the
    // caller's list.
    TRun run(QStringList arguments, const QByteArray &input = QByteArray());
    // Returns the bytes, not the parsed settings, so a command that rewrites the file with the
    // same values still breaks a byte comparison with the fixture.
    QByteArray readConfig() const;
    // The value --settings lists for key; a null array when the key is not listed.
    QByteArray listed(const QByteArray &key);
    // The first adapter --interfaces lists; empty when there is none.
    QString firstAdapter();

    // Owned raw pointer: init creates a new one for each slot and cleanup deletes it, and every
    // path the tests use lies inside it.
    QTemporaryDir *dir = nullptr;
    // Path of the settings file inside dir, passed to every run of the program.
    QString config;
};

void TestSettingsCommands::init()
{
    dir = new QTemporaryDir;
    config = dir->filePath(QStringLiteral("Kestrone.cfg"));
    QFile file(config);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(fixture);
}

TRun TestSettingsCommands::run(QStringList arguments, const QByteArray &input)
{
    // Starts from the real environment and overrides only the variables below.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The config and runtime folders point into the temporary folder, so any file the program
    // derives from them lands there and not in the user's home.
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir->filePath(QStringLiteral("xdg")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir->path());
    // No secret store answers: a password stays in the settings file.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                       QStringLiteral("unix:path=/nonexistent/bus"));
    // --config comes after the command and its values, for example "--set General/RescanFreq 5
    // --config <path>".
    arguments << QStringLiteral("--config") << config;
    // input is handed on to RunProgram; passwordFromStandardInput uses it as the secret the
    // program reads.
    return RunProgram(QStringLiteral(KESTRONE_PROGRAM), arguments, environment, input);
}

QByteArray TestSettingsCommands::readConfig() const
{
    return ReadWholeFile(config);
}

QByteArray TestSettingsCommands::listed(const QByteArray &key)
{
    // Starts the program once for each lookup, so set pays one run per checked key.
    const TRun result = run({QStringLiteral("--settings")});
    for (const QByteArray &line : result.out.split('\n')) {
        // Matching the key together with its tab stops a shorter key from matching a longer one.
        // For "General/RescanFreq", 18 characters, the line "General/RescanFreq\t7" gives mid(19),
        // which is "7".
        if (line.startsWith(key + '\t'))
            return line.mid(key.size() + 1);
    }
    return {};
}

QString TestSettingsCommands::firstAdapter()
{
    QProcess process;
    process.start(QStringLiteral(KESTRONE_PROGRAM), {QStringLiteral("--interfaces")});
    // Waits at most 30 seconds. A timeout yields an empty name, which set turns into a skip.
    if (!process.waitForFinished(30000))
        return {};
    const QList<QByteArray> lines = process.readAllStandardOutput().split('\n');
    // Index 1 skips the first output line, and the name is the text before the first tab. Output
    // with fewer than two lines gives an empty string.
    return lines.size() > 1 ? QString::fromUtf8(lines[1].split('\t').first()) : QString();
}

// Every key once, in the file's order, tab-separated; stored values as the file has them,
// defaults for the rest.
void TestSettingsCommands::listing()
{
    const TRun result = run({QStringLiteral("--settings")});
    QVERIFY2(result.exitCode == 0, result.err.constData());
    QList<QByteArray> lines = result.out.split('\n');
    // The output ends with a newline, so splitting leaves an empty last element. takeLast both
    // checks it and removes it, so every remaining line must be a pair.
    QCOMPARE(lines.takeLast(), QByteArray());
    QSet<QByteArray> keys;
    for (const QByteArray &line : lines) {
        const QList<QByteArray> fields = line.split('\t');
        // Exactly two fields means one tab per line, so no listed value may contain a tab.
        QCOMPARE(fields.size(), 2);
        // A key listed twice fails here, and the message shows the offending line.
        QVERIFY2(!keys.contains(fields[0]), line.constData());
        keys.insert(fields[0]);
    }
    QCOMPARE(lines.first(), QByteArray("General/RescanFreq\t7"));
    // The list mixes values stored in the fixture (MailServer, Language) with defaults. An empty
    // part after the tab means no value. An unset password lists as empty, not "(hidden)".
    for (const char *line : {"General/MaxThreads\t16", "General/IfName\t", "Advanced/FastSweep\tTrue",
                             "Advanced/MailServer\tmail.kes.test:25", "Advanced/MailPassword\t",
                             "General/Language\tEnglish", "View/MACDelim\t-", "General/NextRescan\t"})
        QVERIFY2(lines.contains(line), line);
    QCOMPARE(readConfig(), fixture); // listing writes nothing
}

void TestSettingsCommands::set_data()
{
    QTest::addColumn<QStringList>("values");   // KEY VALUE pairs; "@adapter" is an adapter's name
    QTest::addColumn<QStringList>("expected"); // KEY, the value --settings lists afterwards
    // The input "true" lists as "True": the case of the input is ignored and the output uses one
    // fixed spelling.
    QTest::newRow("bool") << QStringList{"Advanced/GetPageTitle", "true"}
                          << QStringList{"Advanced/GetPageTitle", "True"};
    QTest::newRow("bool in capitals")
        << QStringList{"Advanced/FastSweep", "FALSE"} << QStringList{"Advanced/FastSweep", "False"};
    QTest::newRow("int at the top") << QStringList{"General/RescanFreq", "60"}
                                    << QStringList{"General/RescanFreq", "60"};
    QTest::newRow("int at the bottom")
        << QStringList{"General/MaxThreads", "1"} << QStringList{"General/MaxThreads", "1"};
    QTest::newRow("int with wide bounds")
        << QStringList{"Advanced/ArpRate", "10000"} << QStringList{"Advanced/ArpRate", "10000"};
    QTest::newRow("int without bounds")
        << QStringList{"Window/Left", "-40"} << QStringList{"Window/Left", "-40"};
    // An empty value clears an int that has no bounds, and it then lists as empty.
    QTest::newRow("absent int") << QStringList{"Window/Width", ""} << QStringList{"Window/Width", ""};
    QTest::newRow("text") << QStringList{"Advanced/MailUserName", "ops user"}
                          << QStringList{"Advanced/MailUserName", "ops user"};
    QTest::newRow("enum-like") << QStringList{"View/MACDelim", ":"} << QStringList{"View/MACDelim", ":"};
    QTest::newRow("enum-like, none") << QStringList{"View/MACDelim", ""} << QStringList{"View/MACDelim", ""};
    QTest::newRow("connection type") << QStringList{"Advanced/MailConnection", "2"}
                                     << QStringList{"Advanced/MailConnection", "2"};
    QTest::newRow("private addresses ignored")
        << QStringList{"History/PrivateUnknown", "2"} << QStringList{"History/PrivateUnknown", "2"};
    // Several keys go in one command, each at its lowest accepted value. The refused rows pin the
    // neighbours just outside: GoneAfter 0, KeepDays below 0, and so on.
    QTest::newRow("history bounds, lowest")
        << QStringList{"History/GoneAfter", "1", "History/KeepDays", "0", "History/UnknownAlert", "0"}
        << QStringList{"History/GoneAfter", "1", "History/KeepDays", "0", "History/UnknownAlert", "0"};
    QTest::newRow("history bounds, highest")
        << QStringList{"History/GoneAfter", "100", "History/KeepDays", "3650", "History/UnknownAlert", "1"}
        << QStringList{"History/GoneAfter", "100", "History/KeepDays", "3650", "History/UnknownAlert", "1"};
    // Spaces around the dash are accepted and dropped when the range is stored.
    QTest::newRow("IP range, display form") << QStringList{"Advanced/CustRange", "10.0.0.1 - 10.0.0.100"}
                                            << QStringList{"Advanced/CustRange", "10.0.0.1-10.0.0.100"};
    QTest::newRow("IP range of 65535") << QStringList{"Advanced/CustRange", "10.0.0.1-10.0.255.255"}
                                       << QStringList{"Advanced/CustRange", "10.0.0.1-10.0.255.255"};
    QTest::newRow("IP range cleared")
        << QStringList{"Advanced/CustRange", ""} << QStringList{"Advanced/CustRange", ""};
    // "@adapter" is replaced in set by a real adapter name, because names differ from machine to
    // machine.
    QTest::newRow("adapter") << QStringList{"General/IfName", "@adapter"}
                             << QStringList{"General/IfName", "@adapter"};
    QTest::newRow("language") << QStringList{"General/Language", "French"}
                              << QStringList{"General/Language", "French"};
    // "@time" makes set compare the moment, not the text, since the listing may print it with
    // another offset.
    QTest::newRow("date-time") << QStringList{"General/NextRescan", "2026-12-14T10:15:00+01:00"}
                               << QStringList{"General/NextRescan", "@time"};
    // Mail can be switched on only with a server and a recipient. The fixture supplies the server,
    // and this row adds the recipient.
    QTest::newRow("mail on with server and recipient")
        << QStringList{"Advanced/EnableMail", "True", "Advanced/Recipients", "ops@kes.test"}
        << QStringList{"Advanced/EnableMail", "True", "Advanced/Recipients", "ops@kes.test"};
    QTest::newRow("ntfy on with server and topic")
        << QStringList{"Push/NtfyEnabled", "True",           "Push/NtfyServer",
                       "https://ntfy.sh",  "Push/NtfyTopic", "lan"}
        << QStringList{"Push/NtfyEnabled", "True",           "Push/NtfyServer",
                       "https://ntfy.sh",  "Push/NtfyTopic", "lan"};
    QTest::newRow("webhook over http")
        << QStringList{"Push/WebhookEnabled", "True", "Push/WebhookURL", "http://10.0.0.2:8080/hook?a=1"}
        << QStringList{"Push/WebhookEnabled", "True", "Push/WebhookURL", "http://10.0.0.2:8080/hook?a=1"};
    // RescanFreq 0 is the lower end of its 0 to 60 range.
    QTest::newRow("several at once") << QStringList{"General/RescanFreq", "0",  "General/MinToTray", "True",
                                                    "Advanced/ArpRate",   "100"}
                                     << QStringList{"General/RescanFreq", "0",  "General/MinToTray", "True",
                                                    "Advanced/ArpRate",   "100"};
}

void TestSettingsCommands::set()
{
    QFETCH(QStringList, values);
    QFETCH(QStringList, expected);
    // Rows that name an adapter need a real one. On a machine with none the row is skipped, not
    // failed.
    if (values.contains(QStringLiteral("@adapter"))) {
        const QString adapter = firstAdapter();
        if (adapter.isEmpty())
            QSKIP("this machine lists no network adapter");
        values.replaceInStrings(QStringLiteral("@adapter"), adapter.toUpper()); // letter case is ignored
        expected.replaceInStrings(QStringLiteral("@adapter"), adapter);         // and stored as listed
    }
    const TRun result = run(QStringList{QStringLiteral("--set")} + values);
    QVERIFY2(result.exitCode == 0, result.err.constData());
    // Walks KEY VALUE pairs two at a time; i + 1 < size ignores an odd last entry. values[i + 1]
    // is the raw input for the same key, so each row must list its keys in the same order in both
    // columns.
    for (qsizetype i = 0; i + 1 < expected.size(); i += 2) {
        const QByteArray value = listed(expected[i].toUtf8());
        if (expected[i + 1] == QLatin1String("@time")) {
            // The same moment, in local time with its offset.
            QCOMPARE(QDateTime::fromString(QString::fromUtf8(value), Qt::ISODate),
                     QDateTime::fromString(values[i + 1], Qt::ISODate));
            continue;
        }
        // Compared as bytes, so a value the program normalises ("true" to "True") must be spelled
        // in its listed form in expected.
        QCOMPARE(value, expected[i + 1].toUtf8());
    }
    // The rest of the file stays: the other settings and the devices.
    const QByteArray saved = readConfig();
    // RescanFreq=7 can be expected to survive only in rows that do not set it.
    if (!values.contains(QStringLiteral("General/RescanFreq")))
        QVERIFY(saved.contains("RescanFreq=\"7\""));
    // The cached device's attributes must survive a settings write.
    QVERIFY(saved.contains("HWAddr=\"001A2B3C4D5E\" Comment=\"NAS\""));
}

void TestSettingsCommands::refusedChangesNothing_data()
{
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QByteArray>("message"); // a part of standard error
    QTest::newRow("bool") << QStringList{"Advanced/GetPageTitle", "yes"} << QByteArray("not True or False");
    // 61 is one past the upper bound 60, which the "int at the top" row accepts.
    QTest::newRow("int above") << QStringList{"General/RescanFreq", "61"} << QByteArray("between 0 and 60");
    QTest::newRow("int below") << QStringList{"General/MaxThreads", "0"} << QByteArray("between 1 and 32");
    QTest::newRow("int above 32") << QStringList{"General/MaxThreads", "33"}
                                  << QByteArray("between 1 and 32");
    // 99 is one below the lower bound 100, so ArpRate has a floor even though the row above calls
    // its bounds wide.
    QTest::newRow("ARP rate") << QStringList{"Advanced/ArpRate", "99"} << QByteArray("between 100 and 10000");
    QTest::newRow("not a number") << QStringList{"General/RescanFreq", "5x"}
                                  << QByteArray("not a whole number");
    QTest::newRow("connection type") << QStringList{"Advanced/MailConnection", "3"}
                                     << QByteArray("between 0 and 2");
    QTest::newRow("private-address policy")
        << QStringList{"History/PrivateUnknown", "3"} << QByteArray("between 0 and 2");
    QTest::newRow("gone after no scan")
        << QStringList{"History/GoneAfter", "0"} << QByteArray("between 1 and 100");
    QTest::newRow("gone after too many scans")
        << QStringList{"History/GoneAfter", "101"} << QByteArray("between 1 and 100");
    QTest::newRow("history kept too long")
        << QStringList{"History/KeepDays", "3651"} << QByteArray("between 0 and 3650");
    QTest::newRow("unknown-device alert")
        << QStringList{"History/UnknownAlert", "2"} << QByteArray("between 0 and 1");
    QTest::newRow("sort column") << QStringList{"General/SortColumn", "7"} << QByteArray("between 0 and 6");
    // Only the key is matched, not the wording of the message.
    QTest::newRow("enum-like") << QStringList{"View/MACDelim", "/"} << QByteArray("View/MACDelim");
    QTest::newRow("IP range that does not parse")
        << QStringList{"Advanced/CustRange", "10.0.0.x"} << QByteArray("10.0.0.x is not a valid range");
    QTest::newRow("IP range too large")
        << QStringList{"Advanced/CustRange", "10.0.0.0-10.1.0.0"}
        << QByteArray("Too large IP address range entered: 10.0.0.0-10.1.0.0");
    QTest::newRow("no such adapter") << QStringList{"General/IfName", "nosuch9"}
                                     << QByteArray("no such network adapter: nosuch9");
    // IfName may not be cleared, unlike View/MACDelim, which accepts an empty value.
    QTest::newRow("no adapter") << QStringList{"General/IfName", ""}
                                << QByteArray("You must choose a network adapter");
    // The fixture has a server but no recipients, so switching mail on alone is refused.
    QTest::newRow("mail without recipient") << QStringList{"Advanced/EnableMail", "True"}
                                            << QByteArray("Please specify your SMTP server and a recipient");
    // Clearing the server in the same command is checked against the combined result, not key by
    // key.
    QTest::newRow("mail server cleared")
        << QStringList{"Advanced/EnableMail", "True", "Advanced/Recipients", "ops@kes.test",
                       "Advanced/MailServer", ""}
        << QByteArray("Please specify your SMTP server and a recipient");
    QTest::newRow("language") << QStringList{"General/Language", "Klingon"}
                              << QByteArray("No such language: Klingon");
    QTest::newRow("date-time") << QStringList{"General/NextRescan", "tomorrow"} << QByteArray("ISO 8601");
    QTest::newRow("no such key") << QStringList{"General/Nothing", "1"}
                                 << QByteArray("no such setting: General/Nothing");
    // Secrets are refused by --set, and the message points to --set-password.
    QTest::newRow("password") << QStringList{"Advanced/MailPassword", "x"} << QByteArray("--set-password");
    QTest::newRow("push token") << QStringList{"Push/GotifyToken", "x"}
                                << QByteArray("--set-password Push/GotifyToken");
    QTest::newRow("push address, another scheme")
        << QStringList{"Push/WebhookURL", "ftp://files.kes.test/x"}
        << QByteArray("Not a web address (http:// or https:// and a server): ftp://files.kes.test/x");
    QTest::newRow("push address without a server")
        << QStringList{"Push/GotifyServer", "https://"} << QByteArray("Not a web address");
    QTest::newRow("push address without a scheme")
        << QStringList{"Push/NtfyServer", "ntfy.sh"} << QByteArray("Not a web address");
    QTest::newRow("ntfy on without topic")
        << QStringList{"Push/NtfyEnabled", "True", "Push/NtfyServer", "https://ntfy.sh"}
        << QByteArray("Please give the address of each push service you switch on");
    // The valid first pair is not saved either: the whole command is refused, and the message
    // names the failing key.
    QTest::newRow("a good value, then a bad one")
        << QStringList{"General/RescanFreq", "5", "General/MaxThreads", "64"}
        << QByteArray("General/MaxThreads");
}

void TestSettingsCommands::refusedChangesNothing()
{
    QFETCH(QStringList, values);
    QFETCH(QByteArray, message);
    const TRun result = run(QStringList{QStringLiteral("--set")} + values);
    // Exit code 2 marks a refused command, as against 0 for success.
    QCOMPARE(result.exitCode, 2);
    QVERIFY2(result.err.contains(message), result.err.constData());
    // A byte comparison proves that no partial write happened.
    QCOMPARE(readConfig(), fixture);
}

// Another program holds the lock for longer than a command waits.
void TestSettingsCommands::setWhileLockedChangesNothing()
{
    // The lock is taken from the test process on the same settings path before the program runs.
    const TSettingsLock held(config, 0);
    // Confirms the lock was actually obtained, so a pass cannot come from some other failure.
    QVERIFY(held.Locked());
    const TRun result =
        run({QStringLiteral("--set"), QStringLiteral("General/RescanFreq"), QStringLiteral("5")});
    QCOMPARE(result.exitCode, 2);
    // The message names the lock file, which sits next to the settings file.
    QVERIFY2(result.err.contains("Kestrone.cfg.lock"), result.err.constData());
    QCOMPARE(readConfig(), fixture);
}

// A secret (the e-mail password, a push token) comes from standard input and goes where the
// settings dialog puts it: here, with no secret store answering, into the file.  --settings never
// shows it.
void TestSettingsCommands::passwordFromStandardInput_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("attribute");
    QTest::newRow("e-mail password") << "Advanced/MailPassword" << QByteArray("MailPassword");
    QTest::newRow("ntfy token") << "Push/NtfyToken" << QByteArray("NtfyToken");
    QTest::newRow("Gotify token") << "Push/GotifyToken" << QByteArray("GotifyToken");
}

void TestSettingsCommands::passwordFromStandardInput()
{
    QFETCH(QString, key);
    QFETCH(QByteArray, attribute);
    // The input ends with a newline. The stored value "s3cret pw" shows the line end removed and
    // the inner space kept.
    TRun result = run({QStringLiteral("--set-password"), key}, "s3cret pw\n");
    QVERIFY2(result.exitCode == 0, result.err.constData());
    QVERIFY2(readConfig().contains(attribute + "=\"s3cret pw\""), readConfig().constData());
    result = run({QStringLiteral("--settings")});
    // A stored secret lists as "(hidden)", and the secret text appears nowhere in the output.
    QVERIFY(result.out.contains(key.toUtf8() + "\t(hidden)\n"));
    QVERIFY(!result.out.contains("s3cret"));

    const QByteArray before = readConfig();
    // The reverse case: --set-password refuses a key that is not a secret and points to --set.
    result = run({QStringLiteral("--set-password"), QStringLiteral("General/IfName")}, "eth0\n");
    QCOMPARE(result.exitCode, 2);
    QVERIFY2(result.err.contains("--set General/IfName"), result.err.constData());
    // Compared with the bytes from before this run, not the fixture, because the file now holds
    // the secret.
    QCOMPARE(readConfig(), before);

    // An empty input clears it.
    result = run({QStringLiteral("--set-password"), key}, "");
    QVERIFY2(result.exitCode == 0, result.err.constData());
    QVERIFY(!readConfig().contains("s3cret"));
    // Once cleared, the key lists as empty again, not as "(hidden)".
    QCOMPARE(listed(key.toUtf8()), QByteArray(""));
}

// Builds a main that runs the test object with a QCoreApplication and no GUI.
QTEST_GUILESS_MAIN(TestSettingsCommands)
#include "tst_settingscommands.moc"
