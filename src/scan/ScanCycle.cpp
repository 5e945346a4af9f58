#include "ScanCycle.h"

#include "lang/LangClass.h"
#include "net/IPv4.h"
#include "net/VendorTable.h"
#include "scan/DeviceMark.h"
#include "scan/FastSweep.h"
#include "scan/NameStage.h"
#include "scan/WorkerThread.h"
#include "types/PlainText.h"

#include <QLocale>
#include <bit>
#include <climits>

TScanCycle::TScanCycle(TSettings &settings, TDeviceList &cache, TDeviceModel &model,
                       const TProbeFactory &probes, QObject *parent)
    : QObject(parent), Settings(settings), m_cache(cache), m_model(model), m_probes(probes)
{
    m_rampTimer.setSingleShot(true);
    m_rampTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_rampTimer, &QTimer::timeout, this, &TScanCycle::rampStep);
}

// Workers still running hand back to this object; once it is gone their hand-backs are dropped
// and they end on their own.
TScanCycle::~TScanCycle() = default;

void TScanCycle::Close()
{
    m_closing = true;
    m_rampTimer.stop();
    if (m_fastSweep)
        m_fastSweep->Stop();
    if (m_nameStage)
        m_nameStage->Stop();
}

bool TScanCycle::IsScheduled() const
{
    return DateOf(Settings.NextRescan) != 0 && Settings.RescanFreq > 0;
}

bool TScanCycle::chooseAdapter()
{
    TIfList list;
    m_probes.CreateInetConfig()->GetInterfaces(list);
    for (const TIfItem &item : list) {
        if (item.Name.compare(Settings.IfName, Qt::CaseInsensitive) == 0) {
            m_adapter = item;
            return true;
        }
    }
    return false;
}

bool TScanCycle::StartScan(bool scheduled)
{
    // Not while a scan runs, nor while the owner handles the end of one (a save may wait for
    // the keychain or show a message, with the event loop running meanwhile).
    if (m_active || m_ending)
        return false;
    m_model.Clear();
    m_found.clear();
    m_covered.Clear();

    // An adapter without an IPv4 address has no subnet to sweep; it counts as unavailable.
    if (!chooseAdapter() || m_adapter.Address == 0) {
        if (!scheduled) {
            if (!Settings.IfName.isEmpty())
                Q_EMIT startFailed(
                    FormatText(Translate(QStringLiteral("Selected network adapter is unavailable: %s")),
                               {AdapterDisplayName(Settings.IfName)}));
            else
                Q_EMIT startFailed(Translate(QStringLiteral("No network adapter is chosen")));
        }
        return false;
    }

    // From here on the scan counts as running, so nothing starts a second one meanwhile.
    m_active = true;
    m_stopRequested = false;
    m_namesAsked = false;
    m_model.SetSortingEnabled(false);
    Q_EMIT scanStateChanged(true);

    if (!m_cache.Contains(m_adapter.HWAddr)) {
        m_cache.SetKnown(m_adapter.HWAddr, true);
        m_cache.SetComment(m_adapter.HWAddr, Translate(QStringLiteral("This computer")));
    }

    m_gatewayKnown = m_probes.CreateInetConfig()->GetDefaultGateway(m_gateway);

    const int maskBits = std::popcount(m_adapter.Mask);
    const uint64_t blockSize = uint64_t(1) << (32 - maskBits);
    const uint32_t blockFirst = SwapIPv4(m_adapter.Address & m_adapter.Mask);
    const uint32_t blockLast = uint32_t(blockFirst + blockSize - 1);

    m_progressMaximum = int(qMin<uint64_t>(blockSize, INT_MAX));
    m_progressPosition = 0;
    Q_EMIT progressChanged();

    m_queue.Clear();
    if (!Settings.CustomRanges.IsEmpty()) {
        for (const TIPv4PairItem &range : Settings.CustomRanges)
            m_queue.PushHosts(range.First, range.Last);
    } else {
        m_queue.PushSubnet(blockFirst, blockLast);
    }
    m_covered = m_queue;
    Q_EMIT statusChanged();

    if (Settings.FastSweep && startFastSweep())
        return true;

    // Start the workers one by one over about a second, without blocking the event loop.
    // A hand-edited MaxThreads below 1 still starts one worker, so the scan can end; one above
    // the dialog's maximum starts no more than that (the stored value stays as it is).
    m_rampRemaining = qBound(1, Settings.MaxThreads, MaxWorkers);
    m_rampTimer.setInterval(1000 / m_rampRemaining);
    m_rampTimer.start();
    return true;
}

bool TScanCycle::startFastSweep()
{
    if (!m_fastSweep)
        m_fastSweep = new TFastSweep(m_probes, this);
    return m_fastSweep->Start(
        m_queue, m_adapter, Settings.ArpRate, Settings.GetPageTitle,
        qBound(1, Settings.MaxThreads, MaxWorkers),
        [this](const TAddressResult &result) {
            if (m_closing)
                return;
            ++m_progressPosition;
            Q_EMIT progressChanged();
            MergeResult(result);
        },
        [this] { dispatchNext(); });
}

bool TScanCycle::fastSweepRunning() const
{
    return m_fastSweep && m_fastSweep->IsRunning();
}

void TScanCycle::rampStep()
{
    if (!m_active || m_closing)
        return;
    dispatchNext();
    if (--m_rampRemaining > 0 && m_active)
        m_rampTimer.start();
}

void TScanCycle::dispatchNext()
{
    if (m_closing)
        return;
    while (m_queue.Count() > 0 && !m_stopRequested) {
        const uint32_t address = m_queue.Pop();
        auto *worker = new TWorkerThread(address, Settings.GetPageTitle, m_probes);
        worker->SetIfName(Settings.IfName);
        worker->SetHandBack(this, [this](TWorkerThread *done) { workerDone(done); });
        if (worker->Start()) {
            m_running.append(worker);
            return;
        }
        // The system refused the thread (thread or memory limits): the address counts as
        // probed, so the scan still ends.  While other workers run this slot retires; their
        // ends start the next ones.
        delete worker;
        if (!m_startFailureReported) {
            m_startFailureReported = true;
            qWarning("A scan thread could not be started; its address is skipped (thread or memory limits)");
        }
        ++m_progressPosition;
        Q_EMIT progressChanged();
        if (!m_running.isEmpty())
            return;
    }
    if (!m_running.isEmpty() || fastSweepRunning() || (m_nameStage && m_nameStage->IsRunning()) || !m_active)
        return;
    if (!m_namesAsked) {
        m_namesAsked = true;
        if (startNameStage())
            return;
    }
    endScan();
}

TNameStage &TScanCycle::NameStage()
{
    if (!m_nameStage)
        m_nameStage = new TNameStage(m_probes, this);
    return *m_nameStage;
}

bool TScanCycle::startNameStage()
{
    TNameStage::TSources sources;
    sources.Mdns = Settings.MdnsNames;
    sources.NetBios = Settings.NetBiosNames;
    sources.Upnp = Settings.UpnpNames;
    if (m_stopRequested || m_found.isEmpty() || !sources.Any())
        return false;
    QList<TNameStage::TDevice> devices;
    for (const TDeviceModel::Row &row : std::as_const(m_found))
        devices.append({row.IPAddr, row.Entry.HWAddr});
    return NameStage().Start(m_adapter, devices, sources,
                             [this](const QList<TNameReply> &replies) { namesDone(replies); });
}

void TScanCycle::namesDone(const QList<TNameReply> &replies)
{
    if (m_closing)
        return;
    for (const TNameReply &reply : replies) {
        for (qsizetype i = 0; i < m_found.size(); ++i) {
            TDeviceModel::Row &found = m_found[i];
            if (found.IPAddr != reply.Address)
                continue;
            TDeviceNames names = reply.Names;
            names.Dns = found.Names.Dns;
            found.Names = names;
            found.Name = names.Best();
            // The list keeps its arrival order while a scan runs, but look the row up anyway.
            for (int row = 0; row < m_model.rowCount(); ++row) {
                const TDeviceModel::Row &shown = m_model.RowAt(row);
                if (shown.IPAddr == found.IPAddr && shown.Entry.HWAddr == found.Entry.HWAddr) {
                    m_model.SetNames(row, names);
                    break;
                }
            }
        }
    }
    dispatchNext();
}

void TScanCycle::endScan()
{
    m_active = false;
    m_rampTimer.stop();
    m_lastStopped = m_stopRequested;
    m_stopRequested = false;
    m_progressPosition = 0;
    Q_EMIT progressChanged();
    // The idle look: sorting back on (which sorts the rows), then the save and the alert.
    m_model.SetSortingEnabled(true);
    Q_EMIT scanStateChanged(false);
    m_ending = true;
    Q_EMIT scanEnded();
    m_ending = false;
    ScheduleNextScan();
    Q_EMIT statusChanged();
    Q_EMIT scanFinished();
}

uint32_t TScanCycle::GatewayAddress() const
{
    return m_gatewayKnown ? SwapIPv4(m_gateway) : 0;
}

void TScanCycle::ScheduleNextScan()
{
    // Real elapsed time, whatever the clocks do meanwhile: the moment is kept as such, and
    // NextRescan holds its local clock reading (for the file and the status bar).  Zeroing the
    // seconds by subtraction keeps the moment's offset from UTC, which matters in the hour
    // that repeats when the clocks go back.
    QDateTime next = Clock::now().addSecs(qint64(Settings.RescanFreq) * 60);
    next = next.addSecs(-next.time().second());
    Settings.NextRescan = DateTimeFromQt(next);
    m_nextScanAt = next.toUTC();
    m_nextScanReading = Settings.NextRescan;
}

bool TScanCycle::isScanDue() const
{
    // A reading stored by someone else (the settings file, a dialog) is read as local time.
    const QDateTime at = Settings.NextRescan == m_nextScanReading && m_nextScanAt.isValid()
                             ? m_nextScanAt
                             : DateTimeToQt(Settings.NextRescan);
    return Clock::now() > at;
}

void TScanCycle::TimerTick()
{
    Q_EMIT statusChanged();
    if (m_ending)
        return; // the end of the last scan schedules the next one
    if (IsScheduled() && isScanDue()) {
        if (ScheduleAllowed() && !IsScanning()) {
            StartScan(true);
        } else {
            ScheduleNextScan();
            Q_EMIT statusChanged();
        }
    }
}

void TScanCycle::ScanNowExecute()
{
    if (IsScanning()) {
        m_stopRequested = true;
        if (fastSweepRunning())
            m_fastSweep->Stop();
        if (m_nameStage)
            m_nameStage->Stop();
        Q_EMIT statusChanged();
    } else {
        StartScan(false);
    }
}

QStringList TScanCycle::StatusTexts() const
{
    QString state;
    QString next;
    if (IsScanning()) {
        state = Translate(m_stopRequested ? QStringLiteral("Stopping...")
                                          : QStringLiteral("Scanning network..."));
    } else {
        state = Translate(QStringLiteral("Idle"));
        if (IsScheduled())
            next = FormatText(Translate(QStringLiteral("Next scan at %s")),
                              {LatinDigits(QLocale::system().toString(
                                  DateTimeToQt(Settings.NextRescan).time(), QLocale::ShortFormat))});
        else
            next = Translate(QStringLiteral("Not scheduled"));
    }
    return {state, next, AdapterDisplayName(Settings.IfName)};
}

void TScanCycle::workerDone(TWorkerThread *worker)
{
    ++m_progressPosition;
    Q_EMIT progressChanged();
    MergeResult(worker->Result);
    m_running.removeOne(worker);
    dispatchNext();
}

void TScanCycle::MergeResult(const TAddressResult &result)
{
    const bool own = result.IPAddr == SwapIPv4(m_adapter.Address);
    const bool device =
        own || (result.ResultFlags != 0 && !IsNullHWAddr(result.HWAddr) && !IsBroadcastHWAddr(result.HWAddr));
    if (!device)
        return;
    TDeviceModel::Row row;
    row.Entry.HWAddr = own ? m_adapter.HWAddr : result.HWAddr;
    const THWAddr &mac = row.Entry.HWAddr;

    if (m_cache.IndexOf(mac) < 0 && m_gatewayKnown && result.IPAddr == SwapIPv4(m_gateway)) {
        m_cache.SetKnown(mac, true);
        m_cache.SetComment(mac, Translate(QStringLiteral("Internet gateway")));
    }
    // An unknown private address the settings say to ignore leaves no trace.
    if (!own && IsIgnoredDevice(Settings, mac, std::as_const(m_cache).Find(mac)))
        return;
    if ((result.ResultFlags & rfPageTitle) && !m_cache.IsKnown(mac) && m_cache.GetComment(mac).isEmpty())
        m_cache.SetComment(mac, VisibleText(result.PageTitle));
    m_cache.SetLastSeen(mac, Now());

    row.IPAddr = result.IPAddr;
    if (result.ResultFlags & rfEchoReply)
        row.RTT = result.RTT;
    row.Names.Dns = VisibleText(result.HostName);
    row.Name = row.Names.Best();
    ApplyDeviceMark(row, std::as_const(m_cache).Find(mac));
    row.Vendor = VendorOf(mac);
    // The list shows MACs in the form the settings hold (the window changes both together).
    m_model.SetMACDelimiter(Settings.MACDelimiter);
    AppendRow(row);
}

void TScanCycle::AppendRow(const TDeviceModel::Row &row)
{
    m_found.append(row);
    m_model.AppendRow(row);
}
