#include "history/HistoryStore.h"
#include "net/IPv4.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <barrier>
#include <thread>

namespace {

THWAddr mac(char letter)
{
    return ParseHWAddr(QStringLiteral("00000000000") + QLatin1Char(letter));
}

uint32_t address(int lastOctet)
{
    return ParseIPv4(QStringLiteral("10.0.0.") + QString::number(lastOctet));
}

const QDateTime start(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);

// A finished scan of all of 10.0.0.x at start + minutes that found the given letters at
// 10.0.0.(10 + letter's index), the gateway 10.0.0.1.
THistoryScan scan(int minutes, const QByteArray &letters)
{
    THistoryScan s;
    s.Time = start.addSecs(60LL * minutes);
    s.Gateway = address(1);
    s.Covers = [](uint32_t a) {
        return (a >> 8) == (address(0) >> 8);
    };
    for (char letter : letters)
        s.Rows.append(
            {mac(letter), address(10 + letter - 'A'), QStringLiteral("host-") + QLatin1Char(letter)});
    return s;
}

QStringList kinds(const QList<THistoryEvent> &events)
{
    QStringList texts;
    for (const THistoryEvent &e : events)
        texts << HistoryEventKindText(e.Kind) + QLatin1Char(' ') + FormatHWAddr(e.HWAddr).right(1);
    return texts;
}

} // namespace

class TestHistoryStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void recordsAndReadsBack();
    void onlyChangesAddRows();
    void twoWritersRecordEachChangeOnce();
    void damagedDatabaseIsSetAside();
    void unopenableDatabaseStopsNothing();
    void pruningByAge();
    void pathBesideTheSettingsFile();
    void namesKeptPerSourceAndMigrated();

private:
    QTemporaryDir m_dir;
};

void TestHistoryStore::recordsAndReadsBack()
{
    THistoryStore store(m_dir.filePath("read.db"));
    store.SetGoneAfter(1);
    QCOMPARE(kinds(store.Record(scan(0, "AB"), {mac('A')})), QStringList({"new A", "new B"}));
    QCOMPARE(kinds(store.Record(scan(15, "B"), {mac('A')})), QStringList({"gone A"}));
    QCOMPARE(kinds(store.Record(scan(30, "AB"), {mac('A')})), QStringList({"back A"}));
    QVERIFY(store.Problem().isEmpty());

    // Newest first, with a limit, by kind, since a time.
    QCOMPARE(kinds(store.Events()), QStringList({"back A", "gone A", "new B", "new A"}));
    QCOMPARE(kinds(store.Events({}, 2)), QStringList({"back A", "gone A"}));
    QCOMPARE(kinds(store.Events({}, -1, {THistoryEventKind::New})), QStringList({"new B", "new A"}));
    QCOMPARE(kinds(store.Events(start.addSecs(60 * 15))), QStringList({"back A", "gone A"}));
    QCOMPARE(kinds(store.DeviceEvents(mac('A'))), QStringList({"back A", "gone A", "new A"}));
    QCOMPARE(kinds(store.DeviceEvents(mac('A'), 1)), QStringList({"back A"}));

    const THistoryEvent gone = store.Events({}, -1, {THistoryEventKind::Gone}).value(0);
    QCOMPARE(gone.Time, start.addSecs(60 * 15));
    QCOMPARE(gone.Address, address(10));
    QCOMPARE(gone.Name, QStringLiteral("host-A"));

    QCOMPARE(store.FirstSeen(mac('A')), std::optional<QDateTime>(start));
    QCOMPARE(store.FirstSeen(mac('C')), std::nullopt);
    QCOMPARE(store.FirstSeenAll().size(), 2);
    // A: seen at 0, missing at 15, seen at 30: the last stretch is the one from 30.
    const THistoryPresence a{address(10), QStringLiteral("host-A"), start.addSecs(60 * 30),
                             start.addSecs(60 * 30)};
    QCOMPARE(store.LastPresence(mac('A')), std::optional<THistoryPresence>(a));
    const THistoryPresence b{address(11), QStringLiteral("host-B"), start, start.addSecs(60 * 30)};
    QCOMPARE(store.LastPresenceAll().value(mac('B')), b);

    // Another store on the file reads the same (what the windows and --events see).
    THistoryStore reader(m_dir.filePath("read.db"));
    QCOMPARE(kinds(reader.Events()), kinds(store.Events()));

    // The gateway answering with another MAC.
    THistoryScan router = scan(40, "AB");
    router.Rows.append({mac('E'), address(1), QStringLiteral("router")});
    store.Record(router, {});
    THistoryScan spoofed = scan(45, "AB");
    spoofed.Rows.append({mac('F'), address(1), QString()});
    const QList<THistoryEvent> events = store.Record(spoofed, {});
    QCOMPARE(store.Problem(), QString());
    QCOMPARE(kinds(events), QStringList({"mac-changed F", "new F"}));
    QVERIFY(events[0].Gateway);
    QCOMPARE(events[0].PreviousHWAddr, mac('E'));
    QCOMPARE(store.Events({}, 1, {THistoryEventKind::MacChanged}).value(0), events[0]);
}

void TestHistoryStore::onlyChangesAddRows()
{
    const QString file = m_dir.filePath("rows.db");
    THistoryStore store(file);
    for (int i = 0; i < 50; ++i)
        store.Record(scan(15 * i, "ABC"), {});
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("rows"));
    db.setDatabaseName(file);
    QVERIFY(db.open());
    auto count = [&](const char *table) {
        QSqlQuery q(db);
        q.exec(QStringLiteral("SELECT count(*) FROM ") + QLatin1String(table));
        q.next();
        return q.value(0).toInt();
    };
    QCOMPARE(count("presence"), 3);
    QCOMPARE(count("events"), 3);
    QCOMPARE(store.LastPresence(mac('C'))->To, start.addSecs(60 * 15 * 49));
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("rows"));
}

void TestHistoryStore::twoWritersRecordEachChangeOnce()
{
    // The window and a timer's --scan on one database, each recording the same network scan by
    // scan (a minute apart), while --events reads: every change is recorded once.
    const QString file = m_dir.filePath("shared.db");
    auto network = [](int step) -> QByteArray {
        QByteArray letters = "B";
        if (step < 20 || step >= 30)
            letters += 'A'; // A is away from step 20 to 29
        if (step >= 10)
            letters += 'D'; // D arrives at step 10
        return letters;
    };
    constexpr int Steps = 40;
    std::barrier sync(2);
    std::atomic<bool> writing{true};
    std::atomic<int> failures{0};
    QList<THistoryEvent> recorded[2];
    auto writer = [&](int which) {
        THistoryStore store(file);
        store.SetGoneAfter(2);
        for (int step = 0; step < Steps; ++step) {
            recorded[which] += store.Record(scan(15 * step + which, network(step)), {mac('A')});
            if (!store.Problem().isEmpty())
                ++failures;
            sync.arrive_and_wait();
        }
    };
    std::thread reader([&] {
        THistoryStore store(file);
        while (writing) {
            store.Events({}, 1000);
            if (store.IsOpen() && !store.Problem().isEmpty())
                ++failures;
        }
    });
    std::thread first(writer, 0), second(writer, 1);
    first.join();
    second.join();
    writing = false;
    reader.join();
    QCOMPARE(failures.load(), 0);

    THistoryStore store(file);
    QStringList all = kinds(store.Events());
    std::reverse(all.begin(), all.end());
    QCOMPARE(all, QStringList({"new B", "new A", "new D", "gone A", "back A"}));
    // What each writer returned adds up to the same: no event told twice, none lost.
    QCOMPARE(recorded[0].size() + recorded[1].size(), 5);
}

void TestHistoryStore::damagedDatabaseIsSetAside()
{
    const QString file = m_dir.filePath("damaged.db");
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(8192, 'x'));
    }
    THistoryStore store(file);
    // The scan is recorded into a fresh database, and the damaged one is kept aside.
    QCOMPARE(kinds(store.Record(scan(0, "A"), {})), QStringList({"new A"}));
    QCOMPARE(store.SetAsideFile(), file + ".bad");
    QVERIFY(store.Problem().contains(file + ".bad"));
    QCOMPARE(QFile(file + ".bad").size(), 8192);
    QVERIFY(store.IsOpen());
    // The next scan has nothing more to say.
    store.Record(scan(15, "A"), {});
    QVERIFY(store.Problem().isEmpty());
    QVERIFY(store.SetAsideFile().isEmpty());

    // A damaged file whose ".bad" name is taken goes to the next free one.
    const QString other = m_dir.filePath("damaged2.db");
    for (const QString &name : {other, other + ".bad"}) {
        QFile f(name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("SQLite format 3") + '\0' + QByteArray(4000, '\x7f'));
    }
    THistoryStore second(other);
    QVERIFY(second.Open());
    QCOMPARE(second.SetAsideFile(), other + ".bad.1");
}

void TestHistoryStore::unopenableDatabaseStopsNothing()
{
    // Its folder is a file: nothing can be opened, and every operation answers empty.
    QFile blocker(m_dir.filePath("not-a-folder"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    THistoryStore store(m_dir.filePath("not-a-folder/history.db"));
    QVERIFY(store.Record(scan(0, "A"), {}).isEmpty());
    QVERIFY(!store.IsOpen());
    QVERIFY(!store.Problem().isEmpty());
    QVERIFY(store.Events().isEmpty());
    QCOMPARE(store.FirstSeen(mac('A')), std::nullopt);
}

void TestHistoryStore::pruningByAge()
{
    THistoryStore store(m_dir.filePath("prune.db"));
    store.SetKeepDays(2);
    store.Record(scan(0, "AB"), {}); // day 0: new A, new B
    store.Record(scan(24 * 60, "A"), {});
    QCOMPARE(store.Events().size(), 2);
    // Day 3: what ended before day 1 goes: the two new events and B's presence.
    store.Record(scan(3 * 24 * 60, "AB"), {});
    QCOMPARE(kinds(store.Events()), QStringList({"back B"}));
    QCOMPARE(store.LastPresence(mac('B'))->From, start.addDays(3));
    QCOMPARE(store.LastPresence(mac('A'))->From, start); // still open: kept
    // First sightings stay: B is not new again.
    QCOMPARE(store.FirstSeen(mac('B')), std::optional<QDateTime>(start));
    // By hand: everything before day 4.
    QCOMPARE(store.Prune(start.addDays(4)), 3); // back B, and both presences
    QVERIFY(store.Events().isEmpty());
}

void TestHistoryStore::pathBesideTheSettingsFile()
{
    QCOMPARE(THistoryStore::PathFor("/srv/watch/office.cfg", true),
             QStringLiteral("/srv/watch/office-history.db"));
    qputenv("XDG_DATA_HOME", "/tmp/kestrone-data");
    QCOMPARE(THistoryStore::PathFor("/home/u/.config/Kestrone/Kestrone.cfg", false),
             QStringLiteral("/tmp/kestrone-data/Kestrone/history.db"));
}

void TestHistoryStore::namesKeptPerSourceAndMigrated()
{
    // A database from before the names were kept: its devices stay, it gains the table.
    const QString file = m_dir.filePath("names.db");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("old"));
        db.setDatabaseName(file);
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec("CREATE TABLE devices (mac TEXT PRIMARY KEY, address INTEGER, name TEXT, "
                       "first_seen INTEGER, missed INTEGER, gone_reported INTEGER, interval INTEGER)"));
        QVERIFY(q.exec(QStringLiteral("INSERT INTO devices VALUES ('%1', %2, 'old-a', %3, 0, 0, 0)")
                           .arg(FormatHWAddr(mac('A')))
                           .arg(address(10))
                           .arg(start.toMSecsSinceEpoch())));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("old"));

    THistoryStore store(file);
    QVERIFY(store.Open());
    QVERIFY(!store.Names(mac('A')));
    QCOMPARE(store.FirstSeen(mac('A')).value_or(QDateTime()), start);
    {
        // Counts the writes to the names table.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("count"));
        db.setDatabaseName(file);
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec("CREATE TABLE writes (n INTEGER)"));
        QVERIFY(
            q.exec("CREATE TRIGGER counted AFTER INSERT ON names BEGIN INSERT INTO writes VALUES (1); END"));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("count"));

    auto named = [](int minutes, const TDeviceNames &names) {
        THistoryScan s = scan(minutes, "A");
        s.Rows[0].Names = names;
        return s;
    };
    TDeviceNames first;
    first.Dns = QStringLiteral("a.lan");
    first.NetBios = QStringLiteral("ALPHA");
    first.UpnpModel = QStringLiteral("Box 7");
    store.Record(named(0, first), {});
    store.Record(named(15, first), {});
    // A source silent in a scan keeps its name; one that names the device anew replaces it.
    TDeviceNames second;
    second.Mdns = QStringLiteral("alpha.local");
    second.NetBios = QStringLiteral("ALPHA2");
    store.Record(named(30, second), {});
    store.Record(named(45, {}), {});
    store.Record(named(60, second), {});

    TDeviceNames expected = first;
    expected.Mdns = second.Mdns;
    expected.NetBios = second.NetBios;
    QVERIFY(store.Names(mac('A')));
    QVERIFY(*store.Names(mac('A')) == expected);
    QVERIFY(store.NamesAll() == (QHash<THWAddr, TDeviceNames>{{mac('A'), expected}}));
    QVERIFY(!store.Names(mac('B')));

    // What lists of devices read back, whether online or not.
    store.Record(scan(75, "B"), {});
    const QHash<THWAddr, THistoryDeviceRecord> remembered = store.Remembered();
    QCOMPARE(remembered.size(), 2);
    const THistoryDeviceRecord a = remembered.value(mac('A'));
    QCOMPARE(a.FirstSeen, start);
    QCOMPARE(a.LastSeen, start.addSecs(60 * 60));
    QCOMPARE(a.Address, address(10));
    QCOMPARE(a.LastName(), QStringLiteral("host-A"));
    QVERIFY(a.Names == expected);
    QVERIFY(remembered.value(mac('B')).Names.IsEmpty());
    QCOMPARE(remembered.value(mac('B')).FirstSeen, start.addSecs(75 * 60));

    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("count"));
    db.setDatabaseName(file);
    QVERIFY(db.open());
    {
        QSqlQuery q(db);
        QVERIFY(q.exec("SELECT count(*) FROM writes") && q.next());
        QCOMPARE(q.value(0).toInt(), 2); // five scans, two changes
    }
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("count"));
}

QTEST_GUILESS_MAIN(TestHistoryStore)
#include "tst_historystore.moc"
