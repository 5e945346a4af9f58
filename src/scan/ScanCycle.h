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

class TWorkerThread;

// Carries out scans: finds the chosen adapter, queues the addresses of its subnet (or of the
// custom ranges), keeps up to MaxThreads scan workers busy, merges every worker's result into
// the device list and the device cache, and notices the end of the scan.  Also decides when a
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
    // GetPageTitle and MACDelimiter, and reads and writes NextRescan.
    TSettings &Settings;

    // State.
    bool StopRequested = false;
    bool Closing = false; // the owner is going away: start nothing, end nothing
    TIfItem Adapter;      // the chosen adapter as found at the last scan start
    uint32_t Gateway = 0; // network order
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

    // False while a TScheduleHold lives (a dialog of the main window is open).
    bool ScheduleAllowed() const { return m_scheduleHolds == 0; }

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
    void endScan();

    TDeviceList &m_cache;
    TDeviceModel &m_model;
    const TProbeFactory &m_probes;
    friend class TScheduleHold;
    int m_scheduleHolds = 0;
    bool m_active = false;
    int m_rampRemaining = 0;
    QTimer m_rampTimer;
    int m_progressMaximum = 0;
    int m_progressPosition = 0;
};

// Holds back scheduled scans while it lives: a scan that falls due meanwhile is dropped and
// scheduled a whole interval later.  Holds nest; the schedule is free again when the last one
// ends.  Taken by the windows that change what a scan reads or writes (the settings, a
// device's properties, the device manager).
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
