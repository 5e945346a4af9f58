/*
 * Keeps the device history in an SQLite file through Qt SQL. It opens the file, replacing a
 * damaged one once and keeping the old copy aside, records scans, and reads back events, presence,
 * first sightings and names. Record loads devices and address owners into a THistoryState and lets
 * DeriveHistory produce the events and the new state. It then writes only the changed rows,
 * presence intervals, names and events in one IMMEDIATE transaction, pruning old rows at most once
 * a day. Readers and Record open the store on demand; a failure leaves Problem text, and a damage
 * error closes the connection so the next call reopens the file and sets it aside.
 */
#include "HistoryStore.h"

#include "config/SettingsFile.h"
#include "history/HistoryRules.h"
#include "lang/LangClass.h"

#include <QAtomicInt>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTimeZone>
#include <QVariant>

namespace {

// Each store opens a connection of its own, so several stores (and threads) never share one.
QString newConnectionName()
{
    // fetchAndAddRelaxed returns the value before the increment, so connection numbers count up
    // from 0 across the process.
    static QAtomicInt counter;
    return QStringLiteral("KestroneHistory%1").arg(counter.fetchAndAddRelaxed(1));
}

constexpr int BusyTimeoutMs = 10000;
constexpr qint64 PruneEveryMs = 24LL * 60 * 60 * 1000;

// Times are stored as milliseconds since the epoch; fromMs reads them back as UTC.
qint64 toMs(const QDateTime &time)
{
    return time.toMSecsSinceEpoch();
}

QDateTime fromMs(const QVariant &value)
{
    // A NULL value reads as 0, which is the epoch.
    return QDateTime::fromMSecsSinceEpoch(value.toLongLong(), Qt::UTC);
}

QString macText(const THWAddr &mac)
{
    return FormatHWAddr(mac);
}

// SQLite's result codes for a file that is not a database or is damaged.
bool isDamage(const QSqlError &error)
{
    // SQLite extended result codes carry the primary code in the low byte, so only that byte is
    // compared.
    const int code = error.nativeErrorCode().toInt();
    return (code & 0xFF) == 11 /* SQLITE_CORRUPT */ || (code & 0xFF) == 26 /* SQLITE_NOTADB */;
}

const char *const Schema[] = {
    "CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value TEXT)",
    // Each device's state between scans: its last address and name, when it was first seen,
    // how many covering scans missed it, whether its gone was told, its open presence interval.
    "CREATE TABLE IF NOT EXISTS devices (mac TEXT PRIMARY KEY, address INTEGER, name TEXT, "
    "first_seen INTEGER, missed INTEGER, gone_reported INTEGER, interval INTEGER)",
    // The MAC each address answered with the last time it answered.
    "CREATE TABLE IF NOT EXISTS addresses (address INTEGER PRIMARY KEY, mac TEXT)",
    "CREATE TABLE IF NOT EXISTS presence (id INTEGER PRIMARY KEY, mac TEXT, since INTEGER, "
    "until INTEGER, address INTEGER, name TEXT)",
    "CREATE INDEX IF NOT EXISTS presence_mac ON presence (mac, until)",
    "CREATE INDEX IF NOT EXISTS presence_until ON presence (until)",
    "CREATE TABLE IF NOT EXISTS events (id INTEGER PRIMARY KEY, time INTEGER, kind TEXT, mac TEXT, "
    "address INTEGER, name TEXT, gateway INTEGER, previous_mac TEXT)",
    "CREATE INDEX IF NOT EXISTS events_time ON events (time)",
    "CREATE INDEX IF NOT EXISTS events_mac ON events (mac, time)",
    // The last name each source gave a device (added later: a database made before gains the
    // table when it is next opened).
    "CREATE TABLE IF NOT EXISTS names (mac TEXT PRIMARY KEY, dns TEXT, mdns TEXT, netbios TEXT, "
    "upnp TEXT, upnp_model TEXT, upnp_maker TEXT)",
};

// mac is always column 0 and the six names are columns 1 to 6, the layout readNames expects; the
// Remembered query keeps the same order.
const char *const NameColumns = "mac, dns, mdns, netbios, upnp, upnp_model, upnp_maker";

TDeviceNames readNames(const QSqlQuery &q)
{
    TDeviceNames n;
    n.Dns = q.value(1).toString();
    n.Mdns = q.value(2).toString();
    n.NetBios = q.value(3).toString();
    n.Upnp = q.value(4).toString();
    n.UpnpModel = q.value(5).toString();
    n.UpnpMaker = q.value(6).toString();
    return n;
}

// The stored names updated by a scan's: each source that gave a name replaces its own.
TDeviceNames mergedNames(TDeviceNames stored, const TDeviceNames &seen)
{
    // Each field is handled through a pointer to member, and an empty scan name never erases a
    // stored one. Example: stored Dns "a" and Mdns "b", seen Dns "" and Mdns "c", give Dns "a" and
    // Mdns "c".
    for (auto field : {&TDeviceNames::Dns, &TDeviceNames::Mdns, &TDeviceNames::NetBios, &TDeviceNames::Upnp,
                       &TDeviceNames::UpnpModel, &TDeviceNames::UpnpMaker}) {
        if (!(seen.*field).isEmpty())
            stored.*field = seen.*field;
    }
    return stored;
}

THistoryEvent readEvent(const QSqlQuery &q)
{
    THistoryEvent e;
    e.Time = fromMs(q.value(0));
    // A kind text that no longer parses reads as New instead of dropping the row.
    e.Kind = ParseHistoryEventKind(q.value(1).toString()).value_or(THistoryEventKind::New);
    e.HWAddr = ParseHWAddr(q.value(2).toString());
    // Addresses are stored as 64-bit integers and cast back to the 32-bit host-order value here.
    e.Address = uint32_t(q.value(3).toLongLong());
    e.Name = q.value(4).toString();
    e.Gateway = q.value(5).toBool();
    // A NULL previous_mac leaves PreviousHWAddr all zero, as for kinds that have none.
    if (!q.value(6).isNull())
        e.PreviousHWAddr = ParseHWAddr(q.value(6).toString());
    return e;
}

// Runs a prepared query of events; none when it fails.
QList<THistoryEvent> readEvents(QSqlQuery &q)
{
    QList<THistoryEvent> events;
    if (!q.exec())
        return events;
    while (q.next())
        events.append(readEvent(q));
    return events;
}

const char *const EventColumns = "time, kind, mac, address, name, gateway, previous_mac";

// The insert of one event, in the order of EventColumns; bindEvent gives it an event's values.
QSqlQuery prepareEventInsert(const QSqlDatabase &db)
{
    QSqlQuery add(db);
    add.prepare(QStringLiteral("INSERT INTO events (%1) VALUES (?, ?, ?, ?, ?, ?, ?)")
                    .arg(QLatin1String(EventColumns)));
    return add;
}

void bindEvent(QSqlQuery &add, const THistoryEvent &e)
{
    add.addBindValue(toMs(e.Time));
    add.addBindValue(HistoryEventKindText(e.Kind));
    add.addBindValue(macText(e.HWAddr));
    // Widening to qint64 keeps addresses of 2^31 and above non-negative in SQLite's signed integer
    // column.
    add.addBindValue(qint64(e.Address));
    add.addBindValue(e.Name);
    add.addBindValue(e.Gateway);
    // A typed null QString binds SQL NULL for kinds without a previous MAC, which readEvent reads
    // back as none.
    add.addBindValue(HasPreviousHWAddr(e.Kind) ? QVariant(macText(e.PreviousHWAddr))
                                               : QVariant(QMetaType(QMetaType::QString)));
}

} // namespace

struct THistoryStore::TParts
{
    QString fileName;
    // The connection name is taken once per store, so each close and reopen reuses it.
    QString connection = newConnectionName();
    bool open = false;
    QString problem;
    QString setAside;
    // By default a device goes gone after 2 covering misses and rows are kept 365 days; a keepDays
    // of 0 or below turns off the daily pruning in Record.
    int goneAfter = 2;
    int keepDays = 365;

    // false: the lookup does not open the connection, and after removeDatabase it gives an invalid
    // handle.
    QSqlDatabase db() const { return QSqlDatabase::database(connection, false); }
    void close();
    bool open_();
    // Opens the connection and makes the tables; the error, and whether it says the file is damaged.
    QSqlError connect(bool &damaged);
    bool fail(const QString &what, const QSqlError &error);
    bool exec(QSqlQuery &q) const { return q.exec(); }
    bool run(const QString &sql) const
    {
        QSqlQuery q(db());
        return q.exec(sql);
    }
};

void THistoryStore::TParts::close()
{
    if (QSqlDatabase::contains(connection)) {
        {
            // The handle lives in its own scope so it is destroyed before removeDatabase, which Qt
            // warns about while a QSqlDatabase copy of the connection is still alive.
            QSqlDatabase database = db();
            database.close();
        }
        QSqlDatabase::removeDatabase(connection);
    }
    open = false;
}

bool THistoryStore::TParts::fail(const QString &what, const QSqlError &error)
{
    problem = FormatText(Translate(QStringLiteral("The history database %s cannot be used: %s")),
                         {fileName, what.isEmpty() ? error.text() : what});
    return false;
}

bool THistoryStore::TParts::open_()
{
    if (open)
        return true;
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE")))
        return fail(Translate(QStringLiteral("the SQLite driver of Qt is not installed")), {});
    const QFileInfo info(fileName);
    // A directory or other non-file at the path fails before any connection is made; a missing
    // file is created by SQLite.
    if (info.exists() && !info.isFile())
        return fail(Translate(QStringLiteral("not a regular file")), {});
    // The parent folder is made so that SQLite can create a new file there.
    QDir().mkpath(info.absolutePath());

    // There are at most two attempts: the first on the existing file, the second on a fresh file
    // after the damaged one was moved aside.
    for (int attempt = 0; attempt < 2; ++attempt) {
        close();
        bool damaged = false;
        const QSqlError error = connect(damaged);
        if (error.type() == QSqlError::NoError) {
            open = true;
            return true;
        }
        close();
        // Errors that are not damage, and any failure on the fresh file, end the open with the
        // error as Problem.
        if (!damaged || attempt > 0)
            return fail({}, error);
        // Damaged: kept aside with its journal, and a fresh database started in its place.
        const QString aside = AsideFileName(fileName);
        // If the damaged file cannot be moved, the store stays closed instead of starting over on
        // top of it.
        if (!QFile::rename(fileName, aside))
            return fail({}, error);
        // The WAL and shared-memory files go with the main file, so the aside copy keeps its last
        // committed writes and the fresh database does not pick them up.
        for (const char *suffix : {"-wal", "-shm"}) {
            if (QFile::exists(fileName + QLatin1String(suffix)))
                QFile::rename(fileName + QLatin1String(suffix), aside + QLatin1String(suffix));
        }
        setAside = aside;
        // Open keeps this notice, because setAside is not empty, so the caller can show it after
        // the fresh database opened.
        problem = FormatText(Translate(QStringLiteral("The history database %s was damaged; it was kept as "
                                                      "%s and a new one was started.")),
                             {fileName, aside});
    }
    return false;
}

QSqlError THistoryStore::TParts::connect(bool &damaged)
{
    // open_ calls close first, so this name is free and the connection is new.
    QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
    database.setDatabaseName(fileName);
    // Writers wait up to BusyTimeoutMs for another connection's lock instead of failing at once.
    database.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(BusyTimeoutMs));
    if (!database.open())
        return database.lastError();
    QSqlQuery q(database);
    // The write-ahead log lets other connections read while a scan is being written.
    if (!q.exec(QStringLiteral("PRAGMA journal_mode=WAL"))) {
        damaged = isDamage(q.lastError());
        return q.lastError();
    }
    // quick_check returns a single row "ok" when it finds nothing. No row, or an error, counts as
    // damage, with a named error when SQLite gave none.
    if (!q.exec(QStringLiteral("PRAGMA quick_check")) || !q.next()) {
        damaged = true;
        return q.lastError().type() == QSqlError::NoError ? QSqlError(QStringLiteral("quick_check"))
                                                          : q.lastError();
    }
    // Otherwise the first row describes the first problem found and becomes the error text.
    if (q.value(0).toString() != QStringLiteral("ok")) {
        damaged = true;
        return QSqlError(q.value(0).toString());
    }
    // With the write-ahead log this never damages the file; a power cut may lose the last scan.
    q.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
    // Every statement uses IF NOT EXISTS, so an existing database opens as it is and one lacking a
    // later table gains it.
    for (const char *statement : Schema) {
        if (!q.exec(QLatin1String(statement))) {
            damaged = isDamage(q.lastError());
            return q.lastError();
        }
    }
    return {};
}

QString THistoryStore::PathFor(const QString &settingsFile, bool settingsFileGiven)
{
    // A settings file given explicitly puts the history beside it: "/x/scan.conf" gives
    // "/x/scan-history.db". Otherwise the history goes in the shared data folder, or in the
    // settings file's folder when the system reports none.
    if (settingsFileGiven) {
        const QFileInfo info(settingsFile);
        return info.absolutePath() + QLatin1Char('/') + info.completeBaseName() +
               QStringLiteral("-history.db");
    }
    QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (folder.isEmpty())
        folder = QFileInfo(settingsFile).absolutePath();
    else
        folder += QStringLiteral("/Kestrone");
    return folder + QStringLiteral("/history.db");
}

// The constructor does not touch the file; it is opened by the first Open, Record or read.
THistoryStore::THistoryStore(const QString &fileName) : d(std::make_unique<TParts>())
{
    d->fileName = fileName;
}

THistoryStore::~THistoryStore()
{
    d->close();
}

QString THistoryStore::FileName() const
{
    return d->fileName;
}

bool THistoryStore::Open()
{
    // Cleared first so that a set-aside reported by an earlier open does not linger.
    d->setAside.clear();
    const bool opened = d->open_();
    // A successful open clears the old problem, unless this very open set a damaged file aside,
    // whose notice stays.
    if (opened && d->setAside.isEmpty())
        d->problem.clear();
    return opened;
}

bool THistoryStore::ready() const
{
    // Const readers open the store on demand through a const_cast; a failed open leaves Problem
    // set, and the reader returns its empty result.
    return d->open || const_cast<THistoryStore *>(this)->Open();
}

bool THistoryStore::IsOpen() const
{
    return d->open;
}

QString THistoryStore::Problem() const
{
    return d->problem;
}

QString THistoryStore::SetAsideFile() const
{
    return d->setAside;
}

void THistoryStore::SetGoneAfter(int scans)
{
    // Values below one are raised to one, as DeriveHistory does too.
    d->goneAfter = std::max(1, scans);
}

void THistoryStore::SetKeepDays(int days)
{
    d->keepDays = days;
}

bool THistoryStore::RecordEvent(const THistoryEvent &e)
{
    if (!ready())
        return false;
    // A single event is written in autocommit mode, outside any transaction, and the device state
    // is left as it is.
    QSqlQuery add = prepareEventInsert(d->db());
    bindEvent(add, e);
    if (!add.exec()) {
        d->fail({}, add.lastError());
        return false;
    }
    return true;
}

QList<THistoryEvent> THistoryStore::Record(const THistoryScan &scan, const QList<THWAddr> &watched)
{
    // Open clears setAside itself; when the store is already open, this drops a notice left by an
    // earlier open.
    if (d->open)
        d->setAside.clear();
    else if (!Open())
        return {};
    QSqlDatabase db = d->db();
    QSqlQuery q(db);
    // IMMEDIATE: the write lock is taken before the state is read, so another writer's scan is
    // either wholly before this one or wholly after it.
    if (!q.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
        const QSqlError error = q.lastError();
        if (isDamage(error))
            d->close(); // the next scan opens it again, setting a damaged file aside
        d->fail({}, error);
        return {};
    }
    // Every failure after BEGIN goes through here, so no part of the scan stays in the file. It
    // returns no events, so the caller gets none even though DeriveHistory produced some.
    auto rollback = [&](const QSqlError &error) {
        QSqlQuery r(db);
        r.exec(QStringLiteral("ROLLBACK"));
        if (isDamage(error))
            d->close();
        d->fail({}, error);
        return QList<THistoryEvent>();
    };

    THistoryState state;
    // LastSeen is not stored, so it stays invalid in the loaded state; the write check below
    // ignores it.
    if (!q.exec(QStringLiteral(
            "SELECT mac, address, name, first_seen, missed, gone_reported, interval FROM devices")))
        return rollback(q.lastError());
    while (q.next()) {
        THistoryDevice device;
        device.Address = uint32_t(q.value(1).toLongLong());
        device.Name = q.value(2).toString();
        device.FirstSeen = fromMs(q.value(3));
        device.Missed = q.value(4).toInt();
        device.GoneReported = q.value(5).toBool();
        device.Interval = q.value(6).toLongLong();
        state.Devices.insert(ParseHWAddr(q.value(0).toString()), device);
    }
    if (!q.exec(QStringLiteral("SELECT address, mac FROM addresses")))
        return rollback(q.lastError());
    while (q.next())
        state.AddressOwner.insert(uint32_t(q.value(0).toLongLong()), ParseHWAddr(q.value(1).toString()));

    // The state before the scan is kept so that only the devices and owners the scan changed are
    // written back.
    const THistoryState before = state;
    const QSet<THWAddr> watchedSet(watched.cbegin(), watched.cend());
    const QList<THistoryEvent> events = DeriveHistory(state, scan, d->goneAfter, watchedSet);
    const qint64 now = toMs(scan.Time);

    // Presence: an interval extended by each scan that sees the device where it was, a new one
    // where it was missing, moved or renamed.
    QSqlQuery extend(db), start(db);
    extend.prepare(QStringLiteral("UPDATE presence SET until = ? WHERE id = ?"));
    start.prepare(
        QStringLiteral("INSERT INTO presence (mac, since, until, address, name) VALUES (?, ?, ?, ?, ?)"));
    QSet<THWAddr> seen;
    // Presence follows DeriveHistory's rule of one row per device: the first non-null row for a
    // MAC counts.
    for (const THistorySighting &row : scan.Rows) {
        if (IsNullHWAddr(row.HWAddr) || seen.contains(row.HWAddr))
            continue;
        seen.insert(row.HWAddr);
        // The entry always exists, because DeriveHistory added or refreshed every non-null row's
        // MAC.
        THistoryDevice &device = state.Devices[row.HWAddr];
        // A nonzero Interval is the id of the presence row to extend, and its until becomes now.
        // Zero (a new device, back, moved, renamed or missed) starts a row whose id becomes the
        // new Interval.
        if (device.Interval != 0) {
            extend.addBindValue(now);
            extend.addBindValue(device.Interval);
            if (!extend.exec())
                return rollback(extend.lastError());
        } else {
            start.addBindValue(macText(row.HWAddr));
            start.addBindValue(now);
            start.addBindValue(now);
            start.addBindValue(qint64(device.Address));
            start.addBindValue(device.Name);
            if (!start.exec())
                return rollback(start.lastError());
            // Interval changes here, after DeriveHistory, so the devices write below stores the
            // new id.
            device.Interval = start.lastInsertId().toLongLong();
        }
    }

    QSqlQuery put(db);
    put.prepare(QStringLiteral("INSERT OR REPLACE INTO devices (mac, address, name, first_seen, missed, "
                               "gone_reported, interval) VALUES (?, ?, ?, ?, ?, ?, ?)"));
    for (auto it = state.Devices.cbegin(); it != state.Devices.cend(); ++it) {
        // value() on a missing key gives a default device, and contains rules that case out, so
        // new devices are always written.
        THistoryDevice was = before.Devices.value(it.key());
        // LastSeen is not stored, so it is copied over and a changed LastSeen alone causes no
        // write.
        was.LastSeen = it->LastSeen;
        if (before.Devices.contains(it.key()) && was == *it)
            continue;
        put.addBindValue(macText(it.key()));
        put.addBindValue(qint64(it->Address));
        put.addBindValue(it->Name);
        put.addBindValue(toMs(it->FirstSeen));
        put.addBindValue(it->Missed);
        put.addBindValue(it->GoneReported);
        put.addBindValue(it->Interval);
        if (!put.exec())
            return rollback(put.lastError());
    }
    QSqlQuery owner(db);
    owner.prepare(QStringLiteral("INSERT OR REPLACE INTO addresses (address, mac) VALUES (?, ?)"));
    for (auto it = state.AddressOwner.cbegin(); it != state.AddressOwner.cend(); ++it) {
        // Only new or changed owners are written; no address loses its owner here.
        if (before.AddressOwner.value(it.key()) == *it && before.AddressOwner.contains(it.key()))
            continue;
        owner.addBindValue(qint64(it.key()));
        owner.addBindValue(macText(*it));
        if (!owner.exec())
            return rollback(owner.lastError());
    }
    // Names: one write per device whose stored names the scan changed.
    QHash<THWAddr, TDeviceNames> names;
    // All stored names are read into memory on each scan, so changes can be found without a query
    // per row.
    if (!q.exec(QStringLiteral("SELECT %1 FROM names").arg(QLatin1String(NameColumns))))
        return rollback(q.lastError());
    while (q.next())
        names.insert(ParseHWAddr(q.value(0).toString()), readNames(q));
    QSqlQuery name(db);
    name.prepare(QStringLiteral("INSERT OR REPLACE INTO names (%1) VALUES (?, ?, ?, ?, ?, ?, ?)")
                     .arg(QLatin1String(NameColumns)));
    for (const THistorySighting &row : scan.Rows) {
        // Rows with no names leave the stored ones as they are.
        if (IsNullHWAddr(row.HWAddr) || row.Names.IsEmpty())
            continue;
        const auto stored = names.constFind(row.HWAddr);
        const TDeviceNames merged = mergedNames(stored == names.cend() ? TDeviceNames() : *stored, row.Names);
        // Because names is updated at once, a second row for the same MAC builds on the first
        // row's merge and is written only if it adds something.
        if (stored != names.cend() && *stored == merged)
            continue;
        names.insert(row.HWAddr, merged);
        name.addBindValue(macText(row.HWAddr));
        for (const QString &text :
             {merged.Dns, merged.Mdns, merged.NetBios, merged.Upnp, merged.UpnpModel, merged.UpnpMaker})
            name.addBindValue(text);
        if (!name.exec())
            return rollback(name.lastError());
    }

    // Events are written in the same transaction as the state, so both are stored or neither.
    QSqlQuery add = prepareEventInsert(db);
    for (const THistoryEvent &e : events) {
        bindEvent(add, e);
        if (!add.exec())
            return rollback(add.lastError());
    }

    // Pruning, at most once a day.
    if (d->keepDays > 0) {
        q.exec(QStringLiteral("SELECT value FROM meta WHERE key = 'pruned'"));
        // If no prune was stored yet, this reads as 0, so the first recorded scan prunes.
        const qint64 pruned = q.next() ? q.value(0).toLongLong() : 0;
        if (now - pruned >= PruneEveryMs) {
            // With keepDays 30, the cutoff is 30 × 86,400,000 = 2,592,000,000 ms before the scan's
            // end time.
            const qint64 cutoff = now - qint64(d->keepDays) * 24 * 60 * 60 * 1000;
            QSqlQuery p(db);
            p.prepare(QStringLiteral("DELETE FROM events WHERE time < ?"));
            p.addBindValue(cutoff);
            // Pruning results are not checked, and a failed prune does not undo the scan.
            p.exec();
            p.prepare(QStringLiteral("DELETE FROM presence WHERE until < ?"));
            p.addBindValue(cutoff);
            p.exec();
            p.prepare(QStringLiteral("INSERT OR REPLACE INTO meta (key, value) VALUES ('pruned', ?)"));
            p.addBindValue(QString::number(now));
            p.exec();
        }
    }

    // A failed commit is rolled back like any other step.
    if (!q.exec(QStringLiteral("COMMIT")))
        return rollback(q.lastError());
    // A recorded scan clears the last problem and keeps only a set-aside notice.
    if (d->setAside.isEmpty())
        d->problem.clear();
    return events;
}

QList<THistoryEvent> THistoryStore::Events(const QDateTime &since, int limit,
                                           const QList<THistoryEventKind> &kinds) const
{
    if (!ready())
        return {};
    QString sql = QStringLiteral("SELECT %1 FROM events WHERE time >= ?").arg(QLatin1String(EventColumns));
    // The kind texts are the fixed ones from HistoryEventKindText, quoted into an IN list; an
    // empty list applies no kind filter.
    if (!kinds.isEmpty()) {
        QStringList names;
        for (THistoryEventKind kind : kinds)
            names << QLatin1Char('\'') + HistoryEventKindText(kind) + QLatin1Char('\'');
        sql += QStringLiteral(" AND kind IN (%1)").arg(names.join(QLatin1Char(',')));
    }
    // Events of one scan share a time, so id DESC puts the last inserted first.
    sql += QStringLiteral(" ORDER BY time DESC, id DESC LIMIT ?");
    QSqlQuery q(d->db());
    q.prepare(sql);
    // An invalid since binds the smallest 64-bit value, so every event matches.
    q.addBindValue(since.isValid() ? toMs(since) : std::numeric_limits<qint64>::min());
    // SQLite treats a negative LIMIT as no limit, so any negative limit returns all rows.
    q.addBindValue(limit < 0 ? -1 : limit);
    return readEvents(q);
}

QList<THistoryEvent> THistoryStore::DeviceEvents(const THWAddr &mac, int limit) const
{
    if (!ready())
        return {};
    QSqlQuery q(d->db());
    // Matching previous_mac as well includes the events where this MAC was replaced at an address
    // or had its marks taken over.
    q.prepare(
        QStringLiteral("SELECT %1 FROM events WHERE mac = ? OR previous_mac = ? ORDER BY time DESC, id DESC "
                       "LIMIT ?")
            .arg(QLatin1String(EventColumns)));
    q.addBindValue(macText(mac));
    q.addBindValue(macText(mac));
    q.addBindValue(limit < 0 ? -1 : limit);
    return readEvents(q);
}

std::optional<QDateTime> THistoryStore::FirstSeen(const THWAddr &mac) const
{
    if (!ready())
        return std::nullopt;
    QSqlQuery q(d->db());
    q.prepare(QStringLiteral("SELECT first_seen FROM devices WHERE mac = ?"));
    q.addBindValue(macText(mac));
    // No row means the device was never recorded, or the store failed to read.
    if (!q.exec() || !q.next())
        return std::nullopt;
    return fromMs(q.value(0));
}

namespace {

// One value per device from a query whose first column is the MAC.
template <class T, class Read>
QHash<THWAddr, T> perDevice(const QSqlDatabase &db, const QString &sql, Read read)
{
    // A failing query gives an empty hash, the same as no rows; a MAC that appears twice keeps the
    // last row read.
    QHash<THWAddr, T> all;
    QSqlQuery q(db);
    if (!q.exec(sql))
        return all;
    while (q.next())
        all.insert(ParseHWAddr(q.value(0).toString()), read(q));
    return all;
}

THistoryPresence readPresence(const QSqlQuery &q, int first)
{
    THistoryPresence p;
    // first is the index of the address column, 0 for a query without mac and 1 after it.
    p.Address = uint32_t(q.value(first).toLongLong());
    p.Name = q.value(first + 1).toString();
    p.From = fromMs(q.value(first + 2));
    p.To = fromMs(q.value(first + 3));
    return p;
}

} // namespace

QHash<THWAddr, QDateTime> THistoryStore::FirstSeenAll() const
{
    if (!ready())
        return {};
    return perDevice<QDateTime>(d->db(), QStringLiteral("SELECT mac, first_seen FROM devices"),
                                [](const QSqlQuery &q) { return fromMs(q.value(1)); });
}

std::optional<THistoryPresence> THistoryStore::LastPresence(const THWAddr &mac) const
{
    if (!ready())
        return std::nullopt;
    QSqlQuery q(d->db());
    // until DESC picks the interval extended last, and id DESC settles a tie in favour of the
    // later row.
    q.prepare(QStringLiteral("SELECT address, name, since, until FROM presence WHERE mac = ? "
                             "ORDER BY until DESC, id DESC LIMIT 1"));
    q.addBindValue(macText(mac));
    if (!q.exec() || !q.next())
        return std::nullopt;
    return readPresence(q, 0);
}

QHash<THWAddr, THistoryPresence> THistoryStore::LastPresenceAll() const
{
    if (!ready())
        return {};
    // Per device the interval that ended last (SQLite takes the other columns from the row
    // where max() was found).
    return perDevice<THistoryPresence>(
        d->db(), QStringLiteral("SELECT mac, address, name, since, max(until) FROM presence GROUP BY mac"),
        [](const QSqlQuery &q) { return readPresence(q, 1); });
}

std::optional<TDeviceNames> THistoryStore::Names(const THWAddr &mac) const
{
    if (!ready())
        return std::nullopt;
    QSqlQuery q(d->db());
    q.prepare(QStringLiteral("SELECT %1 FROM names WHERE mac = ?").arg(QLatin1String(NameColumns)));
    q.addBindValue(macText(mac));
    if (!q.exec() || !q.next())
        return std::nullopt;
    return readNames(q);
}

QHash<THWAddr, TDeviceNames> THistoryStore::NamesAll() const
{
    if (!ready())
        return {};
    return perDevice<TDeviceNames>(
        d->db(), QStringLiteral("SELECT %1 FROM names").arg(QLatin1String(NameColumns)), readNames);
}

QHash<THWAddr, THistoryDeviceRecord> THistoryStore::Remembered() const
{
    if (!ready())
        return {};
    // Covers every device in devices, whether or not it has names. A device without a names row
    // gets empty texts, because NULL reads as an empty string, and its LastSeen is the latest end
    // of its presence rows.
    return perDevice<THistoryDeviceRecord>(
        d->db(),
        QStringLiteral(
            "SELECT d.mac, n.dns, n.mdns, n.netbios, n.upnp, n.upnp_model, n.upnp_maker, d.first_seen, "
            "d.address, d.name, (SELECT max(until) FROM presence p WHERE p.mac = d.mac) "
            "FROM devices d LEFT JOIN names n ON n.mac = d.mac"),
        [](const QSqlQuery &q) {
            THistoryDeviceRecord r;
            r.Names = readNames(q);
            r.FirstSeen = fromMs(q.value(7));
            r.Address = uint32_t(q.value(8).toLongLong());
            r.Name = q.value(9).toString();
            // No presence rows, for example after pruning, leaves LastSeen unset.
            if (!q.value(10).isNull())
                r.LastSeen = fromMs(q.value(10));
            return r;
        });
}

// Prunes on request, without the keepDays setting or the daily mark in meta. It returns the events
// and presence rows deleted, added together.
int THistoryStore::Prune(const QDateTime &cutoff)
{
    if (!d->open && !Open())
        return 0;
    QSqlQuery q(d->db());
    int dropped = 0;
    for (const char *sql : {"DELETE FROM events WHERE time < ?", "DELETE FROM presence WHERE until < ?"}) {
        q.prepare(QLatin1String(sql));
        q.addBindValue(toMs(cutoff));
        // A statement that fails adds nothing to the count and does not stop the other.
        if (q.exec())
            dropped += q.numRowsAffected();
    }
    return dropped;
}
