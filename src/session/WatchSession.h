#pragma once

#include "config/Settings.h"
#include "history/HistoryStore.h"
#include "mail/AlertReport.h"
#include "net/NetPlatform.h"
#include "scan/DeviceModel.h"
#include "types/DeviceList.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class TPasswordStore;
class TUpdater;

// The machine's adapters as a command lists them: each with its IPv4 address (none: 0) and
// whether the default route leaves through it.
struct TAdapterChoice
{
    TIfList Adapters;
    QList<bool> DefaultRoute; // per adapter
    // The adapter a scan takes when none is chosen: the one of the default route, else the only
    // one with an IPv4 address; -1 when there is no such one.
    int Default = -1;
};

// What loading the settings file met (see TWatchSession::Load).
struct TSessionLoad
{
    // One translated sentence per problem (also sent through loadWarnings).
    QStringList Warnings;
    // The reader's message when the file was broken; the session then runs on the defaults.
    QString BrokenFileError;
    // The file names no language: the first-run language choice is due.
    bool LanguageChoiceNeeded = false;
};

// Values in effect for one run only and never saved: a command's adapter and fast sweep, and the
// order its list is shown in.
struct TRunOverrides
{
    std::optional<QString> IfName;
    std::optional<bool> FastSweep;
    std::optional<int> SortColumn;
    std::optional<bool> SortDesc;
};

// One watch over the network, whoever drives it: the window, `--scan` or a device command.  The
// session owns the settings, the device cache, the settings file (with its lock and the join of
// another writer's changes), the scan cycle and the update check, and holds the rules around
// them:
//
// - the load, and a save wherever the user's work or a scan's end calls for one;
// - the end of a scan, in this order: the unknown devices that aged forgotten, the save, the scan recorded in
// the history and its events
//   reported (historyEvents, and eventsAlert for those that call for the alert), the unknown
//   devices collected from the scan's rows (in the list's order, Settings.SortColumn and
//   SortDesc) and reported through unknownDevicesFound (every scan, or only when one of them is
//   new or back, Settings.UnknownAlert), the next scan scheduled, then a failed save reported
//   (saveFailed);
// - a save at the end of a scan that fails is reported once, until a save succeeds again; a save
//   the user asked for (Save) reports every failure;
// - a save that joined another writer's changes refreshes the list's marks, comments and MAC
//   form from the joined state and says so (devicesJoined, settingsChanged).
//
// The driver shows or prints what the signals say.  Everything runs on the thread that owns the
// session.
class TWatchSession : public QObject
{
    Q_OBJECT

public:
    // Scan workers at the same time at most, whatever MaxThreads the file holds.
    static constexpr int MaxWorkers = 32;

    // list: where the scans put their rows (the main list's model, or a command's).  probes: the
    // network probes of the scans.  passwords: the secret store for the e-mail password (not
    // owned; null: the desktop's).
    TWatchSession(TDeviceModel &list, const TProbeFactory &probes, TPasswordStore *passwords = nullptr,
                  QObject *parent = nullptr);
    // Workers and a check still running are not waited for; their hand-backs are dropped.
    ~TWatchSession() override;

    // The settings file every session uses from now on (the --config option); empty: the default.
    static void SetSettingsFile(const QString &path);
    // The settings file every session uses: the one set above, else the default.
    static QString SettingsFile();

    TSettings Settings;
    TDeviceList DeviceCache;

    // Whether a load forgets the devices that aged (ForgetAgedDevices): the drivers that watch do;
    // the commands that only show or change the file keep it as it is.
    enum class TAging
    {
        ForgetAged,
        KeepAll
    };
    // Reads the settings file into Settings and DeviceCache.  Warnings also go out through
    // loadWarnings; nothing is shown or printed here.
    TSessionLoad Load(TAging aging = TAging::ForgetAged);
    // Forgets the unknown devices (neither known nor watched) whose last sighting is at least
    // ForgetUnknownDays ago, or ForgetPrivateDays for a private address (0: never), by the
    // pinnable clock; a device whose last-seen time could not be read never ages.  The history
    // keeps their events.  Done at the load and at the end of every scan, before its save.
    // Returns the MACs forgotten, in cache order.
    QList<THWAddr> ForgetAgedDevices();
    // A save the user's work calls for (a dialog closed with OK, the device manager closed, the
    // window closing, a device command): every failure is reported through saveFailed.  True when
    // written.
    bool Save();
    // The e-mail password stays in the settings file because no secret store took it.
    bool PasswordInFile() const;
    // For a driver that only reads or must not replace a broken file (the device commands): a
    // malformed settings file is reported by Load but never moved aside.
    void KeepMalformedFileInPlace();
    // Values for this run only; see TRunOverrides.
    void SetRunOverrides(const TRunOverrides &overrides);
    // The adapters as the probes see them now, and the one to scan when none is chosen.
    TAdapterChoice Adapters() const;

    // Scans.
    bool StartScan(bool scheduled);
    // "Scan Now": starts a scan, or asks the running one to stop.
    void ScanNow();
    bool ScanNowEnabled() const;
    bool IsScanning() const;
    // The 500 ms tick: status, and a scheduled scan when due.
    void TimerTick();
    // The schedule after the settings changed: NextRescan RescanFreq minutes from now.
    void ScheduleNextScan();
    // False while a TSessionHold lives.
    bool ScheduleAllowed() const;
    QStringList StatusTexts() const;
    // The notification-area icon's tool tip, one line each: the product name, the scan state,
    // the next scan (while idle), and how many devices of the last scan are not marked known
    // (when there are any).
    QString TrayToolTip() const;
    int ProgressMinimum() const;
    int ProgressMaximum() const;
    int ProgressPosition() const;

    // Adds a row to the current scan's rows and the list, as the merge of a result does.
    void AppendRow(const TDeviceModel::Row &row);
    // The ball and Info of every row of the list again from the cache, without adding to it.
    void RefreshRows();
    // After a start, while the list is empty and no scan runs: the list shows the devices of the
    // last scan as the history remembers them (RememberedRows), marked as not seen since the
    // start, in the list's order; the first scan replaces them.  False when there were none.
    bool ShowRememberedRows();
    // Marks the devices known (those the cache has; a forgotten one is not brought back), shows it
    // in the list and saves as Save does.  True when saved.
    bool MarkKnown(const QList<THWAddr> &macs);
    // The rows of the last scan whose device is not marked known, in the list's order.
    QList<TAlertEntry> UnknownDevices() const;

    // "Same device?": the remembered device that the device under mac, a private address not
    // marked known, may be (SameDeviceCandidate over its names in the last scan's rows and in the
    // history, the history's last names and the last scan's rows).
    std::optional<THWAddr> SameDeviceAs(const THWAddr &mac);
    // The user says the device under newMac is the one remembered under oldMac: it takes over
    // the known mark, the comment and the watch mark, oldMac is forgotten (AdoptDevice), the list
    // shows it, the file is saved as Save does and the history records an "adopted" event.  False
    // when either is not remembered (nothing changes) or the save failed.
    bool Adopt(const THWAddr &newMac, const THWAddr &oldMac);

    // The history of the network, in the database that belongs to the settings file (opened on
    // first use).  Its readers serve the windows; scans are recorded by the session.
    THistoryStore &History();
    // The events of a scan that call for the alert: gone or back of a device with the watch mark,
    // another MAC at the gateway's address.
    QList<THistoryEvent> AlertEvents(const QList<THistoryEvent> &events) const;

    // The update check: starts one when it is due.
    void CheckForUpdateIfDue();
    TUpdater *Updater() const;

    // The session ends: a waiting update check is given up, the settings are saved (as Save),
    // and nothing starts or ends any more; running workers end on their own.
    void Close();

Q_SIGNALS:
    // Just before every save: the driver stores what it keeps itself (window geometry, the
    // list's sort, the MAC form) in Settings.  Connect directly.
    void aboutToSave();
    // A save joined another writer's changes into Settings (the MAC form, the tray, the
    // schedule may differ now).
    void settingsChanged();
    // A save joined another writer's changes into DeviceCache; the list's rows show them already.
    void devicesJoined();
    // The end of a scan: these listed devices are not marked known (never empty).
    void unknownDevicesFound(const QList<TAlertEntry> &entries);
    // The end of a scan: the events the history derived from it, in the order they happened
    // (never empty).
    void historyEvents(const QList<THistoryEvent> &events);
    // The end of a scan, before unknownDevicesFound: the events that call for the alert (see
    // AlertEvents; never empty).
    void eventsAlert(const QList<THistoryEvent> &events);
    // The history database cannot be used (said once until it works again; scans go on without
    // it), or a damaged one was set aside; one translated sentence.
    void historyNotice(const QString &message);
    // A save failed and the rules say to tell: scanEnd when it was the save at a scan's end.
    void saveFailed(const QString &message, bool scanEnd);
    // Loading met problems; one translated sentence each.
    void loadWarnings(const QStringList &warnings);
    // A save did something the user should hear about once (a settings file that had become
    // malformed on disk was set aside); one translated sentence.
    void saveNotice(const QString &message);
    // The update check found another version.
    void updateFound(const QString &version);

    // The scan cycle's reports.
    void statusChanged();
    void progressChanged();
    void scanStateChanged(bool scanning);
    void startFailed(const QString &message);
    // The end of a scan has been handled completely (save, alert, schedule, failure report).
    void scanFinished();

private:
    friend class TSessionHold;
    struct TParts;

    void scanEnded();
    // Records the last scan in the history; its events.
    QList<THistoryEvent> recordHistory();
    // The unknown devices of the last scan, of those in only where given.
    QList<TAlertEntry> unknownDevices(const QSet<THWAddr> *only) const;
    void scanFinishedHere();
    // Writes the file; the problem, or empty when written.  Refreshes the list after a join.
    QString write();
    void swapRunValues();

    std::unique_ptr<TParts> d;
};

// Holds back scheduled scans while it lives (a dialog that changes what a scan reads or writes
// is open): a scan that falls due meanwhile is scheduled a whole interval later.  Holds nest.
class TSessionHold
{
public:
    explicit TSessionHold(TWatchSession &session);
    ~TSessionHold();
    TSessionHold(const TSessionHold &) = delete;
    TSessionHold &operator=(const TSessionHold &) = delete;

private:
    TWatchSession &m_session;
};
