// The alert in the system journal: the fields of each entry, and what reaches the journal's
// socket (a datagram sink bound at its path inside a private mount namespace).
#include "alert/AlertJournal.h"
#include "types/HWAddr.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Two devices, one with a name and one without, so the tests see both a filled and an empty
// KESTRONE_NAME; the MAC text uses dashes while the entries are expected with colons or bare hex.
TAlert sampleAlert()
{
    TAlertEntry named;
    named.IPAddress = QStringLiteral("10.0.0.5");
    named.MACText = QStringLiteral("52-54-00-0A-0B-0C");
    named.HWAddr = {{0x52, 0x54, 0x00, 0x0A, 0x0B, 0x0C}};
    named.Name = QStringLiteral("drucker.lan");
    TAlertEntry bare;
    bare.IPAddress = QStringLiteral("10.0.0.17");
    bare.MACText = QStringLiteral("02-00-00-00-00-11");
    bare.HWAddr = {{0x02, 0x00, 0x00, 0x00, 0x00, 0x11}};
    TAlert alert;
    alert.Summary = QStringLiteral("Kestrone has found 2 unrecognised devices!");
    alert.Devices = {named, bare};
    return alert;
}

// The fields of one datagram of the journal's native protocol: "NAME=value\n", or "NAME\n",
// a 64-bit little-endian length, the value and "\n".
QMap<QByteArray, QByteArray> parseEntry(const QByteArray &datagram)
{
    QMap<QByteArray, QByteArray> fields;
    qsizetype at = 0;
    while (at < datagram.size()) {
        const qsizetype end = datagram.indexOf('\n', at);
        // A trailing piece without a newline is not a field and is dropped.
        if (end < 0)
            break;
        const QByteArray line = datagram.mid(at, end - at);
        const qsizetype eq = line.indexOf('=');
        if (eq >= 0) {
            fields.insert(line.left(eq), line.mid(eq + 1));
            at = end + 1;
            continue;
        }
        // Example: "MESSAGE\n", an 8-byte length of 3, then "abc\n" stores MESSAGE=abc and moves
        // at forward by 8 + 8 + 3 + 1 = 20.
        quint64 length = 0;
        // memcpy reads the length that follows the name's newline without needing it to be
        // aligned.
        std::memcpy(&length, datagram.constData() + end + 1, sizeof length);
        fields.insert(line, datagram.mid(end + 1 + 8, qsizetype(length)));
        at = end + 1 + 8 + qsizetype(length) + 1;
    }
    return fields;
}

using Fields = QMap<QByteArray, QByteArray>;

} // namespace

class TestAlertJournal : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void entries_data();
    void entries();
    void reachesTheJournalSocket();
    void withoutAJournalNothingBreaks();

private:
    // Runs this program's --send in a mount namespace whose /run is empty but for `journal`
    // (when given) at /run/systemd/journal.  Its exit code, or -1 when it did not end normally.
    int sendInNamespace(const QString &journal);
};

// Each kind is checked for its priority: an end-of-scan alert ("unknown") is logged at 4, an event
// ("gone") at 5.
void TestAlertJournal::entries_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("priority");
    QTest::newRow("end of a scan") << QStringLiteral("unknown") << QByteArray("4");
    QTest::newRow("event") << QStringLiteral("gone") << QByteArray("5");
}

void TestAlertJournal::entries()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, priority);
    TAlert alert = sampleAlert();
    alert.Kind = kind;
    // One entry per device, each repeating the summary in MESSAGE followed by that device's
    // address, its MAC with colons and its name if any.
    const QList<QList<QByteArray>> entries = TAlertJournal::Entries(alert);
    QCOMPARE(entries.size(), 2);
    const QByteArray event = "KESTRONE_EVENT=" + kind.toUtf8();
    QCOMPARE(entries[0],
             (QList<QByteArray>{
                 "MESSAGE=Kestrone has found 2 unrecognised devices! 10.0.0.5 52:54:00:0A:0B:0C drucker.lan",
                 "PRIORITY=" + priority, "SYSLOG_IDENTIFIER=kestrone", event, "KESTRONE_MAC=5254000A0B0C",
                 "KESTRONE_IP=10.0.0.5", "KESTRONE_NAME=drucker.lan"}));
    // The device without a name still carries an empty KESTRONE_NAME field, and its MESSAGE ends
    // after the MAC.
    QCOMPARE(entries[1], (QList<QByteArray>{
                             "MESSAGE=Kestrone has found 2 unrecognised devices! 10.0.0.17 02:00:00:00:00:11",
                             "PRIORITY=" + priority, "SYSLOG_IDENTIFIER=kestrone", event,
                             "KESTRONE_MAC=020000000011", "KESTRONE_IP=10.0.0.17", "KESTRONE_NAME="}));
}

int TestAlertJournal::sendInNamespace(const QString &journal)
{
    // A tmpfs over /run hides the host's journal socket; exit codes 90 and 91 tell which mount
    // failed, apart from the program's own 0.
    QString script = QStringLiteral("mount -t tmpfs kestrone-test /run || exit 90; ");
    if (!journal.isEmpty())
        script += QStringLiteral(
            "mkdir -p /run/systemd/journal && mount --bind \"$1\" /run/systemd/journal || exit 91; ");
    // exec makes the child's exit code the program's own; inside sh -c, $0 is this test binary and
    // $1 the journal directory.
    script += QStringLiteral("exec \"$0\" --send");
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Private propagation keeps both mounts inside the new namespace, so the host's /run is
    // untouched.
    child.start(QStringLiteral("unshare"),
                {QStringLiteral("--mount"), QStringLiteral("--propagation"), QStringLiteral("private"),
                 QStringLiteral("sh"), QStringLiteral("-c"), script, QCoreApplication::applicationFilePath(),
                 journal});
    // A run over ten seconds, a crash or a signal all give -1, which no expected exit code
    // matches.
    if (!child.waitForFinished(10000) || child.exitStatus() != QProcess::NormalExit)
        return -1;
    return child.exitCode();
}

void TestAlertJournal::reachesTheJournalSocket()
{
    if (::geteuid() != 0)
        QSKIP("needs root for a mount namespace of its own");
    QTemporaryDir dir;
    // The socket file sits in the temporary directory; that directory is later bound at
    // /run/systemd/journal, so the child finds the sink there as the journal's socket.
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("socket")));
    const int sink = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    QVERIFY(sink >= 0);
    const auto closeSink = qScopeGuard([sink] { ::close(sink); });
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // address is zero-filled, so a path shorter than sun_path keeps its terminating zero.
    QVERIFY(size_t(path.size()) < sizeof address.sun_path);
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    QCOMPARE(::bind(sink, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);

    QCOMPARE(sendInNamespace(dir.path()), 0);
    QList<Fields> received;
    pollfd ready{sink, POLLIN, 0};
    // Waits up to 2 s for each datagram and stops at two, so a missing entry ends the loop instead
    // of hanging.
    while (::poll(&ready, 1, 2000) > 0) {
        // A fresh 64 KiB buffer per datagram, cut to the size recv reports.
        QByteArray datagram(65536, '\0');
        const ssize_t n = ::recv(sink, datagram.data(), size_t(datagram.size()), MSG_DONTWAIT);
        if (n <= 0)
            break;
        datagram.truncate(n);
        received.append(parseEntry(datagram));
        if (received.size() == 2)
            break;
    }
    QCOMPARE(received.size(), 2);
    QCOMPARE(received[0].value("KESTRONE_EVENT"), QByteArray("unknown"));
    QCOMPARE(received[0].value("KESTRONE_MAC"), QByteArray("5254000A0B0C"));
    QCOMPARE(received[0].value("KESTRONE_IP"), QByteArray("10.0.0.5"));
    QCOMPARE(received[0].value("KESTRONE_NAME"), QByteArray("drucker.lan"));
    QCOMPARE(received[0].value("MESSAGE"),
             QByteArray("Kestrone has found 2 unrecognised devices! 10.0.0.5 52:54:00:0A:0B:0C drucker.lan"));
    QCOMPARE(received[1].value("KESTRONE_MAC"), QByteArray("020000000011"));
    QCOMPARE(received[1].value("KESTRONE_IP"), QByteArray("10.0.0.17"));
    // Presence rather than a value: the nameless device's field exists but is empty.
    QVERIFY(received[1].contains("KESTRONE_NAME"));
    QCOMPARE(received[1].value("SYSLOG_IDENTIFIER"), QByteArray("kestrone"));
}

void TestAlertJournal::withoutAJournalNothingBreaks()
{
    if (::geteuid() != 0)
        QSKIP("needs root for a mount namespace of its own");
    // No socket at all: the program goes on and ends normally.
    QCOMPARE(sendInNamespace(QString()), 0);
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The child started by sendInNamespace runs this branch: it writes sampleAlert's entries and
    // exits 0, so any other code comes from the mounts or a crash.
    if (argc > 1 && std::strcmp(argv[1], "--send") == 0) {
        TAlertJournal::Write(sampleAlert());
        return 0;
    }
    TestAlertJournal test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_alertjournal.moc"
