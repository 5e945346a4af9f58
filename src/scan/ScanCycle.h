#pragma once

#include "config/Settings.h"
#include "net/NetPlatform.h"
#include "scan/AddressResult.h"
#include "scan/DeviceModel.h"
#include "scan/IPv4Queue.h"
#include "types/DateTime.h"
#include "types/DeviceList.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <QTimer>

class TFastSweep;
class TNameStage;
class TWorkerThread;

// Carries out scans: finds the chosen adapter, queues the addresses of its subnet (but its
// network and broadcast address where these end in .0 or .255) or those of the custom ranges
// (but every address ending in .0 or .255), keeps up to MaxThreads scan workers busy, merges
// every worker's result into the device list and the device cache, and notices the end of the
// scan.  With FastSweep set
// (and probes that offer an echo sweep) the queue goes to one TFastSweep instead of workers;
// its results take the same merge and count in the progress alike.  Also decides when a
// scheduled scan is due.  Everything here runs on the thread that owns the object (the main
// thread); workers hand their results back to it one at a time.
//
// The cycle reports only through its signals.  The end of a scan runs, in this order: progress
// reset (progressChanged), the idle look (scanStateChanged(false), sorting back on), scanEnded
// (the owner saves, then alerts), ScheduleNextScan, then statusChanged and scanFinished.
class TScanCycle : public QObject
{
    Q_OBJECT

public:
    // Workers at the same time at most (the settings dialog's maximum), whatever MaxThreads the
    // file holds: each one costs a thread and file descriptors.
    static constexpr int MaxWorkers = 32;

    TScanCycle(TSettings &settings, TDeviceList &cache, TDeviceModel &model, const TProbeFactory &probes,
               QObject *parent = nullptr);
    ~TScanCycle() override;

    // The owner's settings: the cycle reads IfName, MaxThreads, RescanFreq, CustomRanges,
    // GetPageTitle, FastSweep, the name sources, MACDelimiter and PrivateUnknown (the merge passes
    // ignored private addresses by), and reads and writes NextRescan.
    TSettings &Settings;

    // Starts a scan; false when it could not start (adapter missing: reported through
    // startFailed unless scheduled, or a scan is already running).
    bool StartScan(bool scheduled);
    // NextRescan := now + RescanFreq minutes, seconds zeroed, milliseconds kept.
    void ScheduleNextScan();
    // The 500 ms timer's work: status bar, and a scheduled scan when due.
    void TimerTick();
    // "Scan Now": starts a scan, or asks the running one to stop.
    void ScanNowExecute();
    bool ScanNowEnabled() const { return !m_stopRequested; }
    // The owner is going away: nothing starts or ends any more; workers still running end on
    // their own.
    void Close();

    // Merges the result of one probed address into the list and the device cache: the row of a
    // device that answered (with its ball and Info from the cache), the automatic comments, the
    // last-seen time; nothing for an unknown private address the settings ignore
    // (IsIgnoredDevice).
    void MergeResult(const TAddressResult &result);
    // Adds a row of the current scan: kept in FoundRows and appended to the list.
    void AppendRow(const TDeviceModel::Row &row);
    // The rows of the current (or last) scan in the order they arrived, as values: the list
    // shows them, but may have been re-sorted or re-texted since.  The names of the other
    // sources come into them at the scan's end, before scanEnded.
    const QList<TDeviceModel::Row> &FoundRows() const { return m_found; }

    // Whether the current (or last) scan probed an address (host order): it was queued at the
    // scan's start.
    bool Covers(uint32_t address) const { return m_covered.Contains(address); }
    // The last scan was stopped before it had probed everything.
    bool LastScanStopped() const { return m_lastStopped; }
    // The default gateway found at the last scan's start (host order), or 0.
    uint32_t GatewayAddress() const;

    // True from the first step of a scan until its end has been handled.
    bool IsScanning() const { return m_active; }
    bool IsStopRequested() const { return m_stopRequested; }
    bool IsScheduled() const;
    // False while a TScheduleHold lives (a dialog of the main window is open).
    bool ScheduleAllowed() const { return m_scheduleHolds == 0; }
    // The three status bar texts: state, next scan, adapter.
    QStringList StatusTexts() const;
    // Addresses still waiting for a worker, and workers running.
    quint64 QueuedCount() const { return m_queue.Count(); }
    int RunningCount() const { return int(m_running.size()); }
    // The name stage, made on first use (tests set its time limit).
    TNameStage &NameStage();

    int ProgressMinimum() const { return 0; }
    int ProgressMaximum() const { return m_progressMaximum; }
    int ProgressPosition() const { return m_progressPosition; }

Q_SIGNALS:
    void statusChanged();
    void progressChanged();
    // true: scanning look ("Stop Now"); false: idle look ("Scan Now").
    void scanStateChanged(bool scanning);
    // A manual scan could not start; the message says why.
    void startFailed(const QString &message);
    // A scan has ended (finished or stopped) and the list holds its rows: the owner saves and
    // gives the alert.  The next scan is scheduled after this returns.
    void scanEnded();
    // The end of a scan has been handled completely.
    void scanFinished();

private:
    friend class TScheduleHold;

    bool chooseAdapter();
    void dispatchNext();
    void workerDone(TWorkerThread *worker);
    void rampStep();
    void endScan();
    bool isScanDue() const;
    // Hands the queue to the fast sweep; false when the probes offer no echo sweep.
    bool startFastSweep();
    bool fastSweepRunning() const;
    // Asks the name sources about the rows found, once the sweep is over; false when there is
    // nothing to ask (the scan then ends at once).
    bool startNameStage();
    void namesDone(const QList<TNameReply> &replies);

    TDeviceList &m_cache;
    TDeviceModel &m_model;
    QList<TDeviceModel::Row> m_found;
    const TProbeFactory &m_probes;
    int m_scheduleHolds = 0;
    bool m_active = false;
    bool m_stopRequested = false;
    bool m_closing = false;
    bool m_ending = false;               // scanEnded is being handled
    bool m_startFailureReported = false; // said once per run
    TIfItem m_adapter;                   // the chosen adapter as found at the last scan start
    uint32_t m_gateway = 0;              // network order
    bool m_gatewayKnown = false;
    TIPv4Queue m_queue;
    TIPv4Queue m_covered; // the queue as the scan started
    bool m_lastStopped = false;
    QList<TWorkerThread *> m_running;
    int m_rampRemaining = 0;
    QTimer m_rampTimer;
    int m_progressMaximum = 0;
    int m_progressPosition = 0;
    QDateTime m_nextScanAt;            // the moment NextRescan was scheduled for, UTC
    TDateTime m_nextScanReading = -1;  // the NextRescan value that moment belongs to
    TFastSweep *m_fastSweep = nullptr; // a child, made for the first fast scan
    TNameStage *m_nameStage = nullptr; // a child, made for the first scan that asks for names
    bool m_namesAsked = false;         // the name stage of this scan has started or was skipped
};

// Holds back scheduled scans while it lives: a scan that falls due meanwhile is dropped and
// scheduled a whole interval later.  Holds nest; the schedule is free again when the last one
// ends.  Taken (through the watch session) by the windows that change what a scan reads or
// writes (the settings, a device's properties, the device manager).
class TScheduleHold
{
public:
    explicit TScheduleHold(TScanCycle &cycle) : m_cycle(cycle) { ++m_cycle.m_scheduleHolds; }
    ~TScheduleHold() { --m_cycle.m_scheduleHolds; }
    TScheduleHold(const TScheduleHold &) = delete;
    TScheduleHold &operator=(const TScheduleHold &) = delete;

private:
    TScanCycle &m_cycle;
};
