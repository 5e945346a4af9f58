#include "ScanCycle.h"

#include "lang/LangClass.h"
#include "net/IPv4.h"
#include "net/VendorTable.h"
#include "scan/FastSweep.h"
#include "scan/ThreadPool.h"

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

TScanCycle::~TScanCycle()
{
    // Workers still running hand back to this object; once it is gone their hand-backs are
    // dropped and they end on their own.
    Closing = true;
}

bool TScanCycle::IsScheduled() const
{
    return DateOf(Settings.NextRescan) != 0 && Settings.RescanFreq > 0;
}

bool TScanCycle::ChooseAdapter()
{
    TIfList list;
    m_probes.CreateInetConfig()->GetInterfaces(list);
    for (const TIfItem &item : list) {
        if (item.Name.compare(Settings.IfName, Qt::CaseInsensitive) == 0) {
            Adapter = item;
            return true;
        }
    }
    return false;
}

void TScanCycle::EnqueueAddress(uint32_t address)
{
    if (!TIPv4Queue::IsEdgeAddress(address))
        ScanQueue.Push(address);
}

bool TScanCycle::StartScan(bool scheduled)
{
    if (m_active)
        return false;
    m_model.Clear();

    // An adapter without an IPv4 address has no subnet to sweep; it counts as unavailable.
    if (!ChooseAdapter() || Adapter.Address == 0) {
        if (!scheduled && ShowError) {
            if (!Settings.IfName.isEmpty())
                ShowError(FormatText(Translate(QStringLiteral("Selected network adapter is unavailable: %s")),
                                     {AdapterDisplayName(Settings.IfName)}));
            else
                ShowError(Translate(QStringLiteral("No network adapter is chosen")));
        }
        return false;
    }

    // From here on the scan counts as running, so nothing starts a second one meanwhile.
    m_active = true;
    StopRequested = false;
    m_model.SetSortingEnabled(false);
    Q_EMIT scanStateChanged(true);

    if (!m_cache.Contains(Adapter.HWAddr)) {
        m_cache.SetKnown(Adapter.HWAddr, true);
        m_cache.SetComment(Adapter.HWAddr, Translate(QStringLiteral("This computer")));
    }

    GatewayKnown = m_probes.CreateInetConfig()->GetDefaultGateway(Gateway);

    const int maskBits = std::popcount(Adapter.Mask);
    const uint64_t blockSize = uint64_t(1) << (32 - maskBits);
    const uint32_t blockFirst = SwapIPv4(Adapter.Address & Adapter.Mask);
    const uint32_t blockLast = uint32_t(blockFirst + blockSize - 1);

    m_progressMaximum = int(qMin<uint64_t>(blockSize, INT_MAX));
    m_progressPosition = 0;
    Q_EMIT progressChanged();

    ScanQueue.Clear();
    if (!Settings.CustomRanges.IsEmpty()) {
        for (const TIPv4PairItem &range : Settings.CustomRanges)
            ScanQueue.PushHosts(range.First, range.Last);
    } else {
        ScanQueue.PushHosts(blockFirst, blockLast);
    }
    Q_EMIT statusChanged();

    if (Settings.FastSweep && startFastSweep())
        return true;

    // Start the workers one by one over about a second, without blocking the event loop.
    // A hand-edited MaxThreads below 1 still starts one worker, so the scan can end.
    m_rampRemaining = qMax(1, Settings.MaxThreads);
    m_rampTimer.setInterval(1000 / m_rampRemaining);
    m_rampTimer.start();
    return true;
}

bool TScanCycle::startFastSweep()
{
    if (!TFastSweep::Available(m_probes))
        return false;
    if (!m_fastSweep)
        m_fastSweep = new TFastSweep(m_probes, this);
    TIPv4Queue queue;
    std::swap(queue, ScanQueue);
    return m_fastSweep->Start(
        std::move(queue), Settings.IfName, Settings.GetPageTitle, Settings.MaxThreads,
        [this](const TScanResult &result) {
            if (!Closing)
                MergeResult(result);
        },
        [this] { DispatchNext(); });
}

bool TScanCycle::IsFastSweep() const
{
    return m_fastSweep && m_fastSweep->IsRunning();
}

void TScanCycle::rampStep()
{
    if (!m_active || Closing)
        return;
    DispatchNext();
    if (--m_rampRemaining > 0 && m_active)
        m_rampTimer.start();
}

void TScanCycle::DispatchNext()
{
    if (Closing)
        return;
    if (ScanQueue.Count() > 0 && !StopRequested) {
        const uint32_t address = ScanQueue.Pop();
        auto *worker = new TWorkerThread(address, Settings.GetPageTitle, m_probes);
        worker->SetIfName(Settings.IfName);
        worker->SetHandBack(this, [this](TWorkerThread *done) { WorkerDone(done); });
        RunningWorkers.append(worker);
        worker->start();
        return;
    }
    if (!RunningWorkers.isEmpty() || IsFastSweep() || !m_active)
        return;
    endScan();
}

void TScanCycle::endScan()
{
    m_active = false;
    m_rampTimer.stop();
    StopRequested = false;
    m_progressPosition = 0;
    Q_EMIT progressChanged();
    // The idle look: sorting back on (which sorts the rows), then the save.
    m_model.SetSortingEnabled(true);
    Q_EMIT scanStateChanged(false);
    if (SaveSettings)
        SaveSettings();
    if (ReportUnknownDevices)
        ReportUnknownDevices();
    ScheduleNextScan();
    Q_EMIT statusChanged();
    Q_EMIT scanFinished();
}

void TScanCycle::ScheduleNextScan()
{
    QDateTime next = Clock::now().addSecs(qint64(Settings.RescanFreq) * 60);
    const QTime time = next.time();
    next.setTime(QTime(time.hour(), time.minute(), 0, time.msec()));
    Settings.NextRescan = DateTimeFromQt(next);
}

void TScanCycle::TimerTick()
{
    Q_EMIT statusChanged();
    if (IsScheduled() && Now() > Settings.NextRescan) {
        if (ScheduleAllowed && !IsScanning()) {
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
        StopRequested = true;
        if (IsFastSweep())
            m_fastSweep->Stop();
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
        state =
            Translate(StopRequested ? QStringLiteral("Stopping...") : QStringLiteral("Scanning network..."));
    } else {
        state = Translate(QStringLiteral("Idle"));
        if (IsScheduled())
            next = FormatText(
                Translate(QStringLiteral("Next scan at %s")),
                {QLocale::system().toString(DateTimeToQt(Settings.NextRescan).time(), QLocale::ShortFormat)});
        else
            next = Translate(QStringLiteral("Not scheduled"));
    }
    return {state, next, AdapterDisplayName(Settings.IfName)};
}

void TScanCycle::WorkerDone(TWorkerThread *worker)
{
    MergeResult(worker->Result());
    RunningWorkers.removeOne(worker);
    DispatchNext();
}

void TScanCycle::MergeResult(const TScanResult &result)
{
    ++m_progressPosition;
    Q_EMIT progressChanged();

    const bool own = result.IPAddr == SwapIPv4(Adapter.Address);
    const bool device =
        own || (result.ResultFlags != 0 && !IsNullHWAddr(result.HWAddr) && !IsBroadcastHWAddr(result.HWAddr));
    if (!device)
        return;
    TDeviceModel::Row row;
    row.Entry.HWAddr = own ? Adapter.HWAddr : result.HWAddr;
    const THWAddr &mac = row.Entry.HWAddr;

    if (m_cache.IndexOf(mac) < 0 && GatewayKnown && result.IPAddr == SwapIPv4(Gateway)) {
        m_cache.SetKnown(mac, true);
        m_cache.SetComment(mac, Translate(QStringLiteral("Internet gateway")));
    }
    if ((result.ResultFlags & rfPageTitle) && !m_cache.IsKnown(mac) && m_cache.GetComment(mac).isEmpty())
        m_cache.SetComment(mac, result.PageTitle);
    m_cache.SetLastSeen(mac, Now());

    row.Texts[TDeviceModel::ColIPAddress] = FormatIPv4(result.IPAddr);
    row.Texts[TDeviceModel::ColMACAddress] = FormatHWAddr(mac, Settings.MACDelimiter);
    row.Texts[TDeviceModel::ColRTT] =
        (result.ResultFlags & rfEchoReply)
            ? QString::number(result.RTT) + QLatin1Char(' ') + Translate(QStringLiteral("ms"))
            : QStringLiteral("---");
    row.Texts[TDeviceModel::ColName] = result.HostName;
    row.ImageIndex = m_cache.IsKnown(mac) ? TDeviceModel::ImageKnown : TDeviceModel::ImageUnknown;
    row.Texts[TDeviceModel::ColInfo] = m_cache.GetComment(mac);
    row.Texts[TDeviceModel::ColVendor] = VendorOf(mac);
    m_model.AppendRow(row);
}
