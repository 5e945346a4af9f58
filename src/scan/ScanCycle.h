#pragma once

#include "config/Settings.h"
#include "net/NetPlatform.h"
#include "scan/DeviceModel.h"
#include "scan/IPv4Queue.h"
#include "types/DateTime.h"
#include "types/DeviceList.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <functional>

class TFastSweep;
class TWorkerThread;
struct TScanResult;

// Carries out scans: finds the chosen adapter, queues the addresses of its subnet (or of the
// custom ranges), keeps up to MaxThreads scan workers busy, merges every worker's result into
// the device list and the device cache, and notices the end of the scan.  With FastSweep set
// (and probes that offer an echo sweep) the queue goes to one TFastSweep instead of workers;
// its results take the same merge.  Also decides when a
// scheduled scan is due.  Everything here runs on the thread that owns the object (the main
// thread); workers hand their results back to it one at a time.
//
// The end of a scan runs, in this order: progress reset, the idle look (signal
// scanStateChanged(false), sorting back on), SaveSettings, ReportUnknownDevices, then
// ScheduleNextScan.
class TScanCycle : public QObject
{
    Q_OBJECT

public:
    TScanCycle(TSettings &settings, TDeviceList &cache, TDeviceModel &model, const TProbeFactory &probes,
               QObject *parent = nullptr);
    ~TScanCycle() override;

    // The owner's settings: the cycle reads IfName, MaxThreads, RescanFreq, CustomRanges,
    // GetPageTitle, FastSweep and MACDelimiter, and reads and writes NextRescan.
    TSettings &Settings;

    // State.
    bool StopRequested = false;
    bool ScheduleAllowed = true; // false while a dialog of the main window is open
    bool Closing = false;        // the owner is going away: start nothing, end nothing
    TIfItem Adapter;             // the chosen adapter as found at the last scan start
    uint32_t Gateway = 0;        // network order
    bool GatewayKnown = false;
    TIPv4Queue ScanQueue;
    QList<TWorkerThread *> RunningWorkers;

    // Hooks of the owner.
    std::function<void()> SaveSettings;
    std::function<void()> ReportUnknownDevices;
    std::function<void(const QString &)> ShowError; // a message box for a manual scan that can't start

    // Starts a scan; false when it could not start (adapter missing: reported through ShowError
    // unless scheduled, or a scan is already running).
    bool StartScan(bool scheduled);
    // Starts one more worker, or ends the scan when none is left to start or wait for.
    void DispatchNext();
    // NextRescan := now + RescanFreq minutes, seconds zeroed, milliseconds kept.
    void ScheduleNextScan();
    // Queues one host-order address unless it ends in .0 or .255.
    void EnqueueAddress(uint32_t address);
    // Finds IfName among the current adapters (letter case ignored) and copies it to Adapter.
    bool ChooseAdapter();
    // The 500 ms timer's work: status bar, and a scheduled scan when due.
    void TimerTick();
    // "Scan Now": starts a scan, or asks the running one to stop.
    void ScanNowExecute();
    bool ScanNowEnabled() const { return !StopRequested; }

    // True from the first step of a scan until its end has been handled.
    bool IsScanning() const { return m_active; }
    bool IsScheduled() const;
    // The three status bar texts: state, next scan, adapter.
    QStringList StatusTexts() const;

    int ProgressMinimum() const { return 0; }
    int ProgressMaximum() const { return m_progressMaximum; }
    int ProgressPosition() const { return m_progressPosition; }

    // Merges one finished worker's result (the worker's hand-back).
    void WorkerDone(TWorkerThread *worker);
    // Merges the result of one probed address: progress, the device cache and a row.
    void MergeResult(const TScanResult &result);
    // Whether the running scan uses the fast sweep.
    bool IsFastSweep() const;

    TDeviceList &DeviceCache() { return m_cache; }
    TDeviceModel &Model() { return m_model; }
    const TProbeFactory &Probes() const { return m_probes; }

Q_SIGNALS:
    void statusChanged();
    void progressChanged();
    // true: scanning look ("Stop Now"); false: idle look ("Scan Now").
    void scanStateChanged(bool scanning);
    void scanFinished();

private:
    void rampStep();
    bool startFastSweep();
    void endScan();

    TDeviceList &m_cache;
    TDeviceModel &m_model;
    const TProbeFactory &m_probes;
    bool m_active = false;
    int m_rampRemaining = 0;
    QTimer m_rampTimer;
    int m_progressMaximum = 0;
    int m_progressPosition = 0;
    TFastSweep *m_fastSweep = nullptr; // a child; null until the first fast scan
};
