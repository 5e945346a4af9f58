// The autostart entry, in a configuration folder of the test's own: main() points
// XDG_CONFIG_HOME at a temporary folder before anything asks for it.
#include "config/Autostart.h"
#include "lang/KesError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>

namespace {

// main sets this before the tests run. It points at main's local temporary folder, which is also
// XDG_CONFIG_HOME and lives until qExec returns.
QTemporaryDir *g_config = nullptr;

QString autostartFolder()
{
    return g_config->path() + QStringLiteral("/autostart");
}

// Returns an empty array when the file cannot be opened, which looks the same as an empty file.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// The Exec value of an entry's text, still escaped.
QString execValue(const QByteArray &entry)
{
    // Takes the first line that starts with Exec=, and mid(5) cuts off those five characters.
    for (const QString &line : QString::fromUtf8(entry).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("Exec=")))
            return line.mid(5);
    }
    return {};
}

// Reads an Exec value back the way a desktop reads it: string escapes first, then the
// arguments with their quoting and "%%".  Written from the rules, independently of the code
// under test.  Returns nothing on a malformed value.
std::optional<QStringList> parseExec(const QString &value)
{
    // The first pass undoes the string escapes \s, \n, \t, \r and \\. Any other escape, or a
    // backslash at the very end, makes the value malformed. For example, "/opt/a\\\\b/kestrone"
    // /hide becomes "/opt/a\\b/kestrone" /hide.
    QString text;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] != QLatin1Char('\\')) {
            text += value[i];
            continue;
        }
        if (++i == value.size())
            return std::nullopt;
        switch (value[i].unicode()) {
        case 's':
            text += QLatin1Char(' ');
            break;
        case 'n':
            text += QLatin1Char('\n');
            break;
        case 't':
            text += QLatin1Char('\t');
            break;
        case 'r':
            text += QLatin1Char('\r');
            break;
        case '\\':
            text += QLatin1Char('\\');
            break;
        default:
            return std::nullopt;
        }
    }

    // The second pass splits on blanks. inArgument tells an empty quoted argument, which still
    // counts, apart from a run of blanks, which adds nothing.
    QStringList arguments;
    QString current;
    bool inArgument = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // Outside quotes, only %% is allowed, and it gives one %. Any other % is a field code and
        // is rejected.
        if (c == QLatin1Char('%')) {
            if (i + 1 == text.size() || text[i + 1] != QLatin1Char('%'))
                return std::nullopt; // a field code: not expected here
            current += QLatin1Char('%');
            ++i;
            inArgument = true;
        } else if (c == QLatin1Char('"')) {
            inArgument = true;
            // Inside quotes, a backslash may escape only ", `, $ and \, and ` and $ must be
            // escaped. Tracing "/opt/a\\b/kestrone" from the example above gives
            // /opt/a\b/kestrone.
            for (++i;; ++i) {
                if (i == text.size())
                    return std::nullopt;
                const QChar q = text[i];
                if (q == QLatin1Char('"'))
                    break;
                if (q == QLatin1Char('\\')) {
                    if (++i == text.size() || !QStringLiteral("\"`$\\").contains(text[i]))
                        return std::nullopt;
                    current += text[i];
                } else if (q == QLatin1Char('`') || q == QLatin1Char('$')) {
                    return std::nullopt; // must be escaped inside quotes
                } else if (q == QLatin1Char('%')) {
                    if (++i == text.size() || text[i] != QLatin1Char('%'))
                        return std::nullopt;
                    current += QLatin1Char('%');
                } else {
                    current += q;
                }
            }
        } else if (c == QLatin1Char(' ')) {
            if (inArgument)
                arguments.append(current);
            current.clear();
            inArgument = false;
        } else {
            // Reserved characters outside quotes would need quoting.
            if (QStringLiteral("\t\n'\\><~|&;$*?#()`").contains(c))
                return std::nullopt;
            current += c;
            inArgument = true;
        }
    }
    // The last argument has no blank after it and is added here. An empty value gives an empty
    // list.
    if (inArgument)
        arguments.append(current);
    return arguments;
}

} // namespace

class TestAutostart : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void offWithoutEntryDoesNothing();
    void entryForPath_data();
    void entryForPath();
    void missingFoldersAreCreatedPrivate();
    void existingEntryLeftUntouched_data();
    void existingEntryLeftUntouched();
    void switchingOffRemovesTheEntry();
    void failuresCarryTheSystemMessage();
};

void TestAutostart::initTestCase()
{
    // Never the user's real autostart folder.
    QCOMPARE(AutostartFilePath(), g_config->path() + QStringLiteral("/autostart/Kestrone.desktop"));
}

void TestAutostart::init()
{
    // An earlier test may leave a plain file at the folder's path, so the file is removed first
    // and then the folder. Each test starts with no autostart folder at all.
    QFile::remove(autostartFolder()); // a file left by a failure test
    QDir(autostartFolder()).removeRecursively();
}

void TestAutostart::offWithoutEntryDoesNothing()
{
    QVERIFY(!IsAutostartOn());
    SetAutostart(false, QStringLiteral("/usr/bin/kestrone"));
    QVERIFY(!IsAutostartOn());
    // Switching off when there is no entry must not create the folder.
    QVERIFY(!QFileInfo::exists(autostartFolder()));

    QVERIFY(QDir().mkpath(autostartFolder()));
    SetAutostart(false, QStringLiteral("/usr/bin/kestrone"));
    QCOMPARE(QDir(autostartFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList());
}

void TestAutostart::entryForPath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("exec"); // the Exec value as it must stand in the file

    QTest::newRow("plain") << "/usr/bin/kestrone"
                           << R"("/usr/bin/kestrone" /hide)";
    QTest::newRow("blanks") << "/home/ann/My Programs/Kestrone 2/kestrone"
                            << R"("/home/ann/My Programs/Kestrone 2/kestrone" /hide)";
    // The argument quoting turns " into \", and the string escape then doubles that backslash,
    // which gives \\" in the file.
    QTest::newRow("double quote") << R"(/home/ann/the "best"/kestrone)"
                                  << R"("/home/ann/the \\"best\\"/kestrone" /hide)";
    // One backslash is doubled twice, once for the argument and once for the string, so the file
    // holds four.
    QTest::newRow("backslash") << R"(/opt/a\b/kestrone)"
                               << R"("/opt/a\\\\b/kestrone" /hide)";
    QTest::newRow("dollar and backtick") << "/opt/$HOME`id`/kestrone"
                                         << R"("/opt/\\$HOME\\`id\\`/kestrone" /hide)";
    // A percent sign is only doubled and needs no backslash.
    QTest::newRow("percent") << "/opt/100%u/kestrone"
                             << R"("/opt/100%%u/kestrone" /hide)";
    // The newline and tab are written as the two-character escapes \n and \t, so the embedded
    // Exec=evil stays on the one Exec line.
    QTest::newRow("line break and tab") << "/opt/a\nExec=evil\tb/kestrone"
                                        << R"("/opt/a\nExec=evil\tb/kestrone" /hide)";
    QTest::newRow("non-ASCII") << QStringLiteral("/home/zoë/Программы/kestrone")
                               << QStringLiteral("\"/home/zoë/Программы/kestrone\" /hide");
}

void TestAutostart::entryForPath()
{
    QFETCH(QString, path);
    QFETCH(QString, exec);

    SetAutostart(true, path);
    QVERIFY(IsAutostartOn());
    const QByteArray entry = readAll(AutostartFilePath());

    const QStringList lines = QString::fromUtf8(entry).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.value(0), QStringLiteral("[Desktop Entry]"));
    QVERIFY(lines.contains(QStringLiteral("Type=Application")));
    QVERIFY(lines.contains(QStringLiteral("Name=Kestrone")));
    // Exactly one Exec line, so no line break inside the path can start a second one.
    QCOMPARE(lines.filter(QRegularExpression(QStringLiteral("^Exec="))).size(), 1);
    QCOMPARE(execValue(entry), exec);

    const auto arguments = parseExec(execValue(entry));
    QVERIFY(arguments.has_value());
    // Reading the value back with parseExec has to give the original path and /hide, whatever
    // characters the path holds.
    QCOMPARE(*arguments, (QStringList{path, QStringLiteral("/hide")}));

    // Nothing half-written is left beside it.
    QCOMPARE(QDir(autostartFolder()).entryList(QDir::Files | QDir::Hidden), QStringList{"Kestrone.desktop"});
}

void TestAutostart::missingFoldersAreCreatedPrivate()
{
    // The configuration folder itself is missing too.
    QTemporaryDir home;
    // Three levels of this path are missing, and the scope guard restores the variable afterwards.
    const QString config = home.path() + QStringLiteral("/no/such/config");
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
    const auto restore = qScopeGuard([&] { qputenv("XDG_CONFIG_HOME", saved); });

    SetAutostart(true, QStringLiteral("/usr/bin/kestrone"));
    QVERIFY(QFileInfo::exists(config + QStringLiteral("/autostart/Kestrone.desktop")));
    for (const QString &folder : {config, config + QStringLiteral("/autostart")}) {
        // Only the configuration folder and its autostart folder are checked: neither may give the
        // group or others any permission.
        QCOMPARE(QFileInfo(folder).permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                                    QFile::ReadOther | QFile::WriteOther | QFile::ExeOther),
                 QFile::Permissions());
    }
}

void TestAutostart::existingEntryLeftUntouched_data()
{
    QTest::addColumn<QByteArray>("content");
    // Any file at the entry's path counts as on, even an empty one or one full of garbage, and
    // switching on must neither rewrite it nor touch its time.
    QTest::newRow("older copy") << QByteArray("[Desktop Entry]\nType=Application\nName=Kestrone\n"
                                              "Exec=\"/opt/old/kestrone\" /hide\nX-User-Edit=yes\n");
    QTest::newRow("empty file") << QByteArray();
    QTest::newRow("not an entry at all") << QByteArray("\x01\x02 garbage");
}

void TestAutostart::existingEntryLeftUntouched()
{
    QFETCH(QByteArray, content);
    QVERIFY(QDir().mkpath(autostartFolder()));
    {
        QFile file(AutostartFilePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // The time is taken before SetAutostart, so any rewrite would show up as a change.
    const QDateTime modified = QFileInfo(AutostartFilePath()).lastModified();
    QVERIFY(IsAutostartOn());

    SetAutostart(true, QStringLiteral("/usr/local/bin/kestrone"));
    QCOMPARE(readAll(AutostartFilePath()), content);
    QCOMPARE(QFileInfo(AutostartFilePath()).lastModified(), modified);
}

void TestAutostart::switchingOffRemovesTheEntry()
{
    SetAutostart(true, QStringLiteral("/usr/bin/kestrone"));
    QVERIFY(IsAutostartOn());
    SetAutostart(false, QStringLiteral("/usr/bin/kestrone"));
    QVERIFY(!IsAutostartOn());
    QVERIFY(!QFileInfo::exists(AutostartFilePath()));
    QVERIFY(QFileInfo(autostartFolder()).isDir()); // the folder is the desktop's, it stays

    // A link whose target is gone is an entry all the same: it reads as on and goes when
    // switched off.
    QVERIFY(QFile::link(g_config->path() + QStringLiteral("/gone.desktop"), AutostartFilePath()));
    QVERIFY(IsAutostartOn());
    // Switching on leaves the dangling link as it is; writing through it would have created
    // gone.desktop.
    SetAutostart(true, QStringLiteral("/usr/bin/kestrone"));
    QVERIFY(QFileInfo(AutostartFilePath()).isSymLink());
    QVERIFY(!QFileInfo::exists(g_config->path() + QStringLiteral("/gone.desktop")));
    SetAutostart(false, QStringLiteral("/usr/bin/kestrone"));
    QVERIFY(!IsAutostartOn());
    QVERIFY(!QFileInfo(AutostartFilePath()).isSymLink());
}

void TestAutostart::failuresCarryTheSystemMessage()
{
    // Written as root too: these failures do not depend on permissions.
    // The autostart folder is a file: the entry cannot be written.
    {
        // A plain file named autostart blocks the folder, so writing the entry fails with ENOTDIR.
        QFile blocker(autostartFolder());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }
    try {
        SetAutostart(true, QStringLiteral("/usr/bin/kestrone"));
        QFAIL("no error for an autostart folder that is a file");
    } catch (const KesError &e) {
        // qt_error_string gives the system's text for the error code, and the message must contain
        // that text and the path.
        QVERIFY2(e.message().contains(qt_error_string(ENOTDIR)), qPrintable(e.message()));
        QVERIFY2(e.message().contains(autostartFolder()), qPrintable(e.message()));
    }
    // The failed attempt leaves no entry behind, and the blocker is then removed for the second
    // half.
    QVERIFY(!IsAutostartOn());
    QVERIFY(QFile::remove(autostartFolder()));

    // The entry is a folder: it cannot be removed.
    QVERIFY(QDir().mkpath(AutostartFilePath()));
    QVERIFY(IsAutostartOn());
    try {
        SetAutostart(false, QStringLiteral("/usr/bin/kestrone"));
        QFAIL("no error for an entry that cannot be removed");
    } catch (const KesError &e) {
        QVERIFY2(e.message().contains(qt_error_string(EISDIR)), qPrintable(e.message()));
        QVERIFY2(e.message().contains(AutostartFilePath()), qPrintable(e.message()));
    }
    QVERIFY(IsAutostartOn());
}

int main(int argc, char *argv[])
{
    // The temporary folder and XDG_CONFIG_HOME are set before QCoreApplication is created, so
    // nothing can read the real configuration folder first. If the folder cannot be made, the run
    // ends with 1.
    QTemporaryDir config;
    if (!config.isValid())
        return 1;
    g_config = &config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    QCoreApplication app(argc, argv);
    TestAutostart test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_autostart.moc"
