/*
 * Implements the watch session. The constructor builds TParts, which owns the settings file, the
 * scan cycle, the updater, the schedule holds and a history store opened lazily. It also relays
 * the cycle's and updater's signals. When the cycle reports scanEnded, the session forgets aged
 * devices and saves through write, which swaps the run's overrides out around the file write. It
 * then records the scan in the history and emits the history, alert and unknown-device signals.
 * When the cycle later reports scanFinished, scanFinishedHere first reports any held-back save
 * failure and then emits scanFinished. Settings and DeviceCache are public and are handed to the
 * cycle and updater at construction; TParts keeps the failure and history-notice flags shared by
 * save and scan end.
 */
#include "WatchSession.h"

#include "config/SettingsFile.h"
#include "lang/KesError.h"
#include "lang/LangClass.h"
#include "scan/DeviceMark.h"
#include "scan/ScanCycle.h"
#include "session/RememberedRows.h"
#include "session/SameDevice.h"
#include "update/Updater.h"

#include <QFile>
#include <algorithm>
#include <utility>
#include <vector>

// The bound that SettingValues puts on MaxThreads must equal the cycle's real worker limit.
static_assert(TWatchSession::MaxWorkers == TScanCycle::MaxWorkers);

struct TWatchSession::TParts
{
    // Settings and DeviceCache are declared before d, so both are already constructed when they
    // are passed to the cycle and updater. The members here initialise in declaration order.
    TParts(TWatchSession &session, TDeviceModel &list, const TProbeFactory &probes, TPasswordStore *passwords)
        : List(list), Probes(probes), File(passwords),
          Cycle(session.Settings, session.DeviceCache, list, probes), Updater(session.Settings)
    {}

    TDeviceModel &List;
    const TProbeFactory &Probes;
    TSettingsFile File;
    TScanCycle Cycle;
    TUpdater Updater;
    // A stack: each TSessionHold pushes a TScheduleHold on the cycle, and its destructor pops the
    // newest one.
    std::vector<std::unique_ptr<TScheduleHold>> Holds;
    // The values of this run's overrides not in Settings now: the stored ones while the run's
    // are in effect, the run's while a save writes the stored ones.
    TRunOverrides Aside;
    // The failure of the last save at a scan's end, to be told after the schedule.
    QString PendingFailure;
    // The driver has heard of the last failed save; cleared by a save that succeeds.
    bool FailureTold = false;
    // Made on first use, for the settings file in use then.
    std::unique_ptr<THistoryStore> History;
    // The driver has heard that the history cannot be used; cleared when it works again.
    bool HistoryProblemTold = false;
};

// Every cycle report is forwarded as the session's own signal, so drivers connect to the session
// only.
TWatchSession::TWatchSession(TDeviceModel &list, const TProbeFactory &probes, TPasswordStore *passwords,
                             QObject *parent)
    : QObject(parent), d(std::make_unique<TParts>(*this, list, probes, passwords))
{
    TScanCycle *cycle = &d->Cycle;
    connect(cycle, &TScanCycle::statusChanged, this, &TWatchSession::statusChanged);
    connect(cycle, &TScanCycle::progressChanged, this, &TWatchSession::progressChanged);
    connect(cycle, &TScanCycle::scanStateChanged, this, &TWatchSession::scanStateChanged);
    connect(cycle, &TScanCycle::startFailed, this, &TWatchSession::startFailed);
    connect(cycle, &TScanCycle::scanEnded, this, &TWatchSession::scanEnded);
    // scanFinished goes to scanFinishedHere rather than being relayed directly, so a pending save
    // failure is emitted before it.
    connect(cycle, &TScanCycle::scanFinished, this, &TWatchSession::scanFinishedHere);
    connect(&d->Updater, &TUpdater::updateFound, this, &TWatchSession::updateFound);
}

TWatchSession::~TWatchSession() = default;

// Static: changes the process-wide path, affecting every session from now on.
void TWatchSession::SetSettingsFile(const QString &path)
{
    SetSettingsFilePath(path);
}

QString TWatchSession::SettingsFile()
{
    return SettingsFilePath();
}

// Aged devices are forgotten in memory only. The change reaches the file at the next save.
TSessionLoad TWatchSession::Load(TAging aging)
{
    const TLoadResult loaded = d->File.LoadSettings(Settings, DeviceCache);
    if (aging == TAging::ForgetAged)
        ForgetAgedDevices();
    TSessionLoad result;
    result.Warnings = loaded.Warnings;
    result.BrokenFileError = loaded.BrokenFileError;
    result.LanguageChoiceNeeded = loaded.LanguageChoiceNeeded;
    // Warnings are emitted and also returned, so a driver may use either.
    if (!result.Warnings.isEmpty())
        Q_EMIT loadWarnings(result.Warnings);
    return result;
}

// ForgetPrivateDays applies to a private address and ForgetUnknownDays to any other; 0 disables
// forgetting. Known or watched devices, and devices with no readable last-seen time, always stay.
// The TDateTime difference is compared with the day count directly.
QList<THWAddr> TWatchSession::ForgetAgedDevices()
{
    const TDateTime now = Now();
    QList<THWAddr> aged;
    for (const TDeviceItem &item : std::as_const(DeviceCache)) {
        const int days = item.HWAddr.IsPrivate() ? Settings.ForgetPrivateDays : Settings.ForgetUnknownDays;
        const std::optional<TDateTime> seen = item.SeenAt();
        if (days > 0 && !item.Known && !item.Watch && seen && now - *seen >= days)
            aged.append(item.HWAddr);
    }
    // The devices are collected first and removed afterwards, so the cache is not modified while
    // it is iterated.
    ForgetDevices(DeviceCache, aged);
    return aged;
}

bool TWatchSession::PasswordInFile() const
{
    return d->File.PasswordInFile();
}

void TWatchSession::KeepMalformedFileInPlace()
{
    d->File.KeepMalformedFileInPlace();
}

// Normally Settings holds the run's values and Aside holds the stored ones. The first swap puts
// the stored values back into Settings. Aside is then replaced, and the second swap installs the
// new overrides. Example: stored A, old override B, new override C. Swap one gives Settings A;
// Aside becomes C; swap two gives Settings C with A aside. A field with no new override keeps its
// stored value.
void TWatchSession::SetRunOverrides(const TRunOverrides &overrides)
{
    swapRunValues(); // the stored values back in place
    d->Aside = overrides;
    swapRunValues();
}

// A fresh inet config is created on each call, so the list reflects the adapters at that moment.
TAdapterChoice TWatchSession::Adapters() const
{
    TAdapterChoice choice;
    auto config = d->Probes.CreateInetConfig();
    config->GetInterfaces(choice.Adapters);
    uint32_t gateway = 0;
    const bool hasGateway = config->GetDefaultGateway(gateway);
    int withAddress = 0;
    int lastWithAddress = -1;
    for (int i = 0; i < choice.Adapters.size(); ++i) {
        const TIfItem &item = choice.Adapters[i];
        const bool routes =
            hasGateway && item.Address != 0 && (item.Address & item.Mask) == (gateway & item.Mask);
        choice.DefaultRoute.append(routes);
        // The first adapter that routes becomes the default.
        if (routes && choice.Default < 0)
            choice.Default = i;
        if (item.Address != 0) {
            ++withAddress;
            lastWithAddress = i;
        }
    }
    // With no routing adapter, the adapter with an address becomes the default only when exactly
    // one has one. With two, Default stays -1.
    if (choice.Default < 0 && withAddress == 1)
        choice.Default = lastWithAddress;
    return choice;
}

// Only fields with an override are swapped, and swapping twice restores the original state. Every
// caller therefore pairs its calls.
void TWatchSession::swapRunValues()
{
    // Exchanges the overridden fields of Settings with the values aside: before a save the
    // stored ones go in (and come back joined), after it the run's.
    const auto swapOne = [](auto &field, auto &aside) {
        if (aside)
            std::swap(field, *aside);
    };
    swapOne(Settings.IfName, d->Aside.IfName);
    swapOne(Settings.FastSweep, d->Aside.FastSweep);
    swapOne(Settings.SortColumn, d->Aside.SortColumn);
    swapOne(Settings.SortDesc, d->Aside.SortDesc);
}

QString TWatchSession::write()
{
    // Emitted first, so the driver's values are already in Settings when the run values are
    // swapped and the file is written.
    Q_EMIT aboutToSave();
    // A join may change the MAC delimiter. The value before the save is kept so the list is
    // updated only when it differs.
    const QChar shownMACForm = Settings.MACDelimiter;
    QString problem;
    // The stored values go in for the write. The swap after the try restores the run's values,
    // even when SaveSettings threw, because the error is caught.
    swapRunValues();
    try {
        d->File.SaveSettings(Settings, DeviceCache);
        // Success ends a run of failures, so the next failure at a scan's end will be reported
        // again.
        d->FailureTold = false;
    } catch (const KesError &e) {
        problem = e.message();
    }
    swapRunValues();
    // The notice is taken and emitted whether the save succeeded or failed.
    if (const QString notice = d->File.TakeSaveNotice(); !notice.isEmpty())
        Q_EMIT saveNotice(notice);
    // The join happens before the file is written, so it holds also when writing failed.
    if (d->File.LastSaveJoined()) {
        RefreshRows();
        if (Settings.MACDelimiter != shownMACForm)
            d->List.SetMACDelimiter(Settings.MACDelimiter);
        Q_EMIT devicesJoined();
        Q_EMIT settingsChanged();
    }
    return problem;
}

// Every failure is reported. Setting FailureTold keeps the next scan-end failure quiet until a
// save succeeds.
bool TWatchSession::Save()
{
    const QString problem = write();
    if (problem.isEmpty())
        return true;
    d->FailureTold = true;
    Q_EMIT saveFailed(problem, false);
    return false;
}

// Forgetting runs before the write so the save already lacks aged devices. The history runs after
// the save and the alerts after the history.
void TWatchSession::scanEnded()
{
    // A failed save must hold back neither the alert nor the next scan: it is told afterwards,
    // and only the first of a run of failures (a file that cannot be written stays so from scan
    // to scan).
    ForgetAgedDevices();
    const QString problem = write();
    // Only the first failure of a run is held. scanFinishedHere emits it after the rest of the
    // scan end.
    if (!problem.isEmpty() && !d->FailureTold) {
        d->FailureTold = true;
        d->PendingFailure = problem;
    }
    const QList<THistoryEvent> events = recordHistory();
    if (!events.isEmpty())
        Q_EMIT historyEvents(events);
    const QList<THistoryEvent> alerts = AlertEvents(events);
    if (!alerts.isEmpty())
        Q_EMIT eventsAlert(alerts);

    // Only the unknown devices that are new or back, where the settings say so and the history
    // could tell (without it every scan alerts, so that nothing goes unsaid).
    QSet<THWAddr> arrived;
    // Filtering to arrivals needs both the setting and an open history. Otherwise every unknown
    // device of the scan is reported.
    const bool onlyArrived = Settings.UnknownAlert == TSettings::UnknownAlertNewOrBack && History().IsOpen();
    for (const THistoryEvent &e : events) {
        if (e.Kind == THistoryEventKind::New || e.Kind == THistoryEventKind::Back)
            arrived.insert(e.HWAddr);
    }
    const QList<TAlertEntry> entries = unknownDevices(onlyArrived ? &arrived : nullptr);
    if (!entries.isEmpty())
        Q_EMIT unknownDevicesFound(entries);
}

// GoneAfter and KeepDays are applied before each scan, so changed settings take effect at the next
// scan. The scan is stamped with the current UTC time.
QList<THistoryEvent> TWatchSession::recordHistory()
{
    THistoryStore &store = History();
    store.SetGoneAfter(Settings.GoneAfter);
    store.SetKeepDays(Settings.KeepDays);
    const TScanCycle &cycle = d->Cycle;
    THistoryScan scan;
    scan.Time = QDateTime::currentDateTimeUtc();
    scan.Stopped = cycle.LastScanStopped();
    scan.Gateway = cycle.GatewayAddress();
    // The lambda captures the cycle by reference, so it asks the cycle directly when Record calls
    // it.
    scan.Covers = [&cycle](uint32_t address) {
        return cycle.Covers(address);
    };
    for (const TDeviceModel::Row &row : cycle.FoundRows())
        scan.Rows.append({row.Entry.HWAddr, row.IPAddr, row.Name, row.Names});
    QList<THWAddr> watched;
    for (const TDeviceItem &item : DeviceCache) {
        if (item.Watch)
            watched.append(item.HWAddr);
    }
    const QList<THistoryEvent> events = store.Record(scan, watched);
    const QString problem = store.Problem();
    // A set-aside database is always reported. Any other problem is reported once and reported
    // again only after a scan without problems resets the flag.
    if (!store.SetAsideFile().isEmpty()) {
        Q_EMIT historyNotice(problem);
    } else if (!problem.isEmpty() && !d->HistoryProblemTold) {
        d->HistoryProblemTold = true;
        Q_EMIT historyNotice(problem);
    } else if (problem.isEmpty()) {
        d->HistoryProblemTold = false;
    }
    return events;
}

// The path is fixed from the settings path at first use; a later SetSettingsFile does not move it.
// The second argument is true when that path is not the default.
THistoryStore &TWatchSession::History()
{
    if (!d->History) {
        const QString settings = SettingsFilePath();
        d->History = std::make_unique<THistoryStore>(
            THistoryStore::PathFor(settings, settings != DefaultSettingsFilePath()));
    }
    return *d->History;
}

QList<THistoryEvent> TWatchSession::AlertEvents(const QList<THistoryEvent> &events) const
{
    QList<THistoryEvent> alerts;
    for (const THistoryEvent &e : events) {
        const TDeviceItem *item = DeviceCache.Find(e.HWAddr);
        // A device missing from the cache counts as not watched.
        const bool watched = item && item->Watch;
        // Gone and Back alert only for watched devices. A MAC change alerts only at the gateway's
        // address, watched or not.
        if (((e.Kind == THistoryEventKind::Gone || e.Kind == THistoryEventKind::Back) && watched) ||
            (e.Kind == THistoryEventKind::MacChanged && e.Gateway))
            alerts.append(e);
    }
    return alerts;
}

void TWatchSession::scanFinishedHere()
{
    if (!d->PendingFailure.isEmpty())
        Q_EMIT saveFailed(std::exchange(d->PendingFailure, QString()), true);
    Q_EMIT scanFinished();
}

void TWatchSession::AppendRow(const TDeviceModel::Row &row)
{
    d->Cycle.AppendRow(row);
}

void TWatchSession::RefreshRows()
{
    for (int row = 0; row < d->List.Count(); ++row)
        ApplyDeviceMark(d->List, row, std::as_const(DeviceCache).Find(d->List.RowAt(row).Entry.HWAddr));
}

bool TWatchSession::ShowRememberedRows()
{
    // Remembered rows must never replace real rows or interfere with a running scan.
    if (IsScanning() || d->List.Count() > 0)
        return false;
    // Reading must not create a history where none is yet.
    const QString settings = SettingsFilePath();
    // History() would create the store. If none is open yet and no history file exists, this
    // returns before calling it.
    if (!d->History &&
        !QFile::exists(THistoryStore::PathFor(settings, settings != DefaultSettingsFilePath())))
        return false;
    QList<TDeviceModel::Row> rows = RememberedRows(DeviceCache, History().Remembered());
    if (rows.isEmpty())
        return false;
    d->List.ResetRows(std::move(rows));
    // The rows are sorted only when the list has sorting enabled; otherwise they stay in
    // RememberedRows order.
    if (d->List.SortingEnabled())
        d->List.sort(d->List.SortColumn(), d->List.SortOrder());
    return true;
}

bool TWatchSession::MarkKnown(const QList<THWAddr> &macs)
{
    // MACs not in the cache are skipped. The save happens even when none matched.
    for (const THWAddr &mac : macs) {
        const qsizetype index = DeviceCache.IndexOf(mac);
        if (index >= 0)
            DeviceCache[index].Known = true;
    }
    RefreshRows();
    return Save();
}

std::optional<THWAddr> TWatchSession::SameDeviceAs(const THWAddr &mac)
{
    // Only a private address is matched against other devices.
    if (!mac.IsPrivate())
        return std::nullopt;
    QStringList names;
    QSet<THWAddr> present;
    // Every MAC of the last scan goes into present. Names are collected only from this MAC's rows:
    // the display name and each resolver's name.
    for (const TDeviceModel::Row &row : d->Cycle.FoundRows()) {
        present.insert(row.Entry.HWAddr);
        if (row.Entry.HWAddr == mac)
            names << row.Name << row.Names.Dns << row.Names.Mdns << row.Names.NetBios << row.Names.Upnp;
    }
    const QHash<THWAddr, THistoryDeviceRecord> remembered = History().Remembered();
    if (const auto own = remembered.constFind(mac); own != remembered.cend())
        names << own->Name << own->Names.Dns << own->Names.Mdns << own->Names.NetBios << own->Names.Upnp;
    return SameDeviceCandidate(mac, names, DeviceCache, remembered, present);
}

bool TWatchSession::Adopt(const THWAddr &newMac, const THWAddr &oldMac)
{
    // The snapshot is taken before AdoptDevice changes the cache. Later it supplies newMac's
    // address and last name for the event.
    const QHash<THWAddr, THistoryDeviceRecord> remembered = History().Remembered();
    if (!AdoptDevice(DeviceCache, newMac, oldMac))
        return false;
    RefreshRows();
    // The history event is recorded only after the cache change has been saved.
    if (!Save())
        return false;
    THistoryEvent event;
    event.Time = Clock::now().toUTC();
    event.Kind = THistoryEventKind::Adopted;
    event.HWAddr = newMac;
    event.PreviousHWAddr = oldMac;
    const auto record = remembered.constFind(newMac);
    if (record != remembered.cend()) {
        event.Address = record->Address;
        event.Name = record->LastName();
    }
    // A failed history write is reported, but the adoption still returns true because the cache
    // and file already hold it.
    if (!History().RecordEvent(event))
        Q_EMIT historyNotice(History().Problem());
    return true;
}

QList<TAlertEntry> TWatchSession::UnknownDevices() const
{
    return unknownDevices(nullptr);
}

QList<TAlertEntry> TWatchSession::unknownDevices(const QSet<THWAddr> *only) const
{
    // The scan's rows as the list shows them now: marks from the cache, sorted by the list's
    // rules from the order they arrived in.
    QList<TDeviceModel::Row> rows = d->Cycle.FoundRows();
    // When only is given, rows outside that set are removed first.
    if (only)
        rows.removeIf([only](const TDeviceModel::Row &row) { return !only->contains(row.Entry.HWAddr); });
    // Unknown private addresses the settings list without an alert count as none.
    rows.removeIf([this](const TDeviceModel::Row &row) {
        // Unknown private devices that the settings mark silent are removed before marking and
        // sorting.
        return IsSilentDevice(Settings, row.Entry.HWAddr, DeviceCache.Find(row.Entry.HWAddr));
    });
    for (TDeviceModel::Row &row : rows)
        ApplyDeviceMark(row, DeviceCache.Find(row.Entry.HWAddr));
    const int column = Settings.SortColumn;
    const bool descending = Settings.SortDesc;
    // The sort uses Settings' column and direction, not the model's. Because it is stable, rows
    // that compare equal keep their arrival order. CompareRows is used as a three-way result whose
    // sign is flipped for descending.
    std::stable_sort(rows.begin(), rows.end(), [&](const TDeviceModel::Row &a, const TDeviceModel::Row &b) {
        const int c = TDeviceModel::CompareRows(a, b, column);
        return descending ? c > 0 : c < 0;
    });
    return CollectUnknownDevices(rows, DeviceCache, Settings.MACDelimiter);
}

bool TWatchSession::StartScan(bool scheduled)
{
    return d->Cycle.StartScan(scheduled);
}

void TWatchSession::ScanNow()
{
    d->Cycle.ScanNowExecute();
}

bool TWatchSession::ScanNowEnabled() const
{
    return d->Cycle.ScanNowEnabled();
}

bool TWatchSession::IsScanning() const
{
    return d->Cycle.IsScanning();
}

void TWatchSession::TimerTick()
{
    d->Cycle.TimerTick();
}

void TWatchSession::ScheduleNextScan()
{
    d->Cycle.ScheduleNextScan();
}

bool TWatchSession::ScheduleAllowed() const
{
    return d->Cycle.ScheduleAllowed();
}

QStringList TWatchSession::StatusTexts() const
{
    return d->Cycle.StatusTexts();
}

QString TWatchSession::TrayToolTip() const
{
    const QStringList status = StatusTexts();
    // value() returns an empty text when StatusTexts has fewer lines, so the second line appears
    // only when it is not empty.
    QStringList lines{QStringLiteral("Kestrone"), status.value(0)};
    if (!status.value(1).isEmpty())
        lines.append(status.value(1));
    int unknown = 0;
    for (const TDeviceModel::Row &row : d->Cycle.FoundRows()) {
        const TDeviceItem *item = DeviceCache.Find(row.Entry.HWAddr);
        // A row whose MAC is not in the cache counts as unknown, as does one not marked known.
        if (!item || !item->Known)
            ++unknown;
    }
    // The line is added only when at least one row is unknown.
    if (unknown > 0)
        lines.append(
            FormatText(Translate(QStringLiteral("Unknown devices: %d")), {QString::number(unknown)}));
    return lines.join(QLatin1Char('\n'));
}

int TWatchSession::ProgressMinimum() const
{
    return d->Cycle.ProgressMinimum();
}

int TWatchSession::ProgressMaximum() const
{
    return d->Cycle.ProgressMaximum();
}

int TWatchSession::ProgressPosition() const
{
    return d->Cycle.ProgressPosition();
}

void TWatchSession::CheckForUpdateIfDue()
{
    d->Updater.CheckIfDue();
}

TUpdater *TWatchSession::Updater() const
{
    return &d->Updater;
}

// The order matters: the updater is shut first so a finishing check stamps nothing, then the save,
// and only then is the cycle closed.
void TWatchSession::Close()
{
    // A check still waiting is given up: it stamps nothing into what is saved now.
    d->Updater.Shutdown();
    Save();
    d->Cycle.Close();
}

TSessionHold::TSessionHold(TWatchSession &session) : m_session(session)
{
    // Holds are counted on the session's stack, and each one lives as its own TScheduleHold on the
    // cycle.
    m_session.d->Holds.push_back(std::make_unique<TScheduleHold>(m_session.d->Cycle));
}

TSessionHold::~TSessionHold()
{
    // The newest entry is removed, whichever TSessionHold ends, so the number of live holds stays
    // equal to the number of live TSessionHold objects.
    m_session.d->Holds.pop_back();
}
