/*
 * Asks the name sources about a scan's devices on a thread of its own and remembers, per MAC and
 * per source, how long a silent device is left out. Start builds one request per device from the
 * sources that are not silenced for its MAC and hands a copy to the thread. The thread posts its
 * replies back to finished, which joins it, renews or clears the silence times unless stopped,
 * then calls onDone.
 */
#include "NameStage.h"

#include "types/DateTime.h"

TNameStage::TNameStage(const TProbeFactory &probes, QObject *parent) : QObject(parent), m_probes(probes) {}

TNameStage::~TNameStage()
{
    // Setting the flag before the join lets a running query end early instead of waiting out its
    // time limit.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

bool TNameStage::IsSilent(const THWAddr &mac, int source) const
{
    const auto it = m_silentUntil.constFind(mac);
    // No entry, or a cleared (invalid) time, means not silent. Example: silent until 10:00 and now
    // 9:30 gives true; at 10:01 it gives false.
    return it != m_silentUntil.constEnd() && (*it)[size_t(source)].isValid() &&
           Clock::now() < (*it)[size_t(source)];
}

bool TNameStage::Start(const TIfItem &adapter, const QList<TDevice> &devices, const TSources &sources,
                       TDone onDone)
{
    if (m_running || !sources.Any())
        return false;
    std::unique_ptr<TPlatformNameQuery> query = m_probes.CreateNameQuery();
    if (!query)
        return false;
    m_requests.clear();
    m_macOf.clear();
    for (const TDevice &device : devices) {
        TNameRequest request;
        request.Address = device.Address;
        // Source indexes 0, 1, 2 follow the order of the arrays in finished.
        request.Mdns = sources.Mdns && !IsSilent(device.HWAddr, 0);
        request.NetBios = sources.NetBios && !IsSilent(device.HWAddr, 1);
        request.Upnp = sources.Upnp && !IsSilent(device.HWAddr, 2);
        // A device silenced for every source on is left out of both m_requests and m_macOf, so
        // finished leaves its silence times as they are.
        if (request.Mdns || request.NetBios || request.Upnp) {
            m_requests.append(request);
            m_macOf.insert(device.Address, device.HWAddr);
        }
    }
    if (m_requests.isEmpty())
        return false;
    // Assigning to a std::thread that is still joinable would call std::terminate.
    if (m_thread.joinable())
        m_thread.join();
    m_stop = false;
    m_running = true;
    m_onDone = std::move(onDone);
    // The thread is joined before this object goes, so its queued call finds it alive or is
    // dropped with it.
    m_thread = std::thread(
        [this, query = std::move(query), adapter, requests = m_requests, timeoutMs = m_timeoutMs]() mutable {
            QList<TNameReply> replies;
            try {
                replies = query->Query(adapter, requests, timeoutMs, m_stop);
            } catch (...) {
                // No names this time; the scan ends as usual.
            }
            QMetaObject::invokeMethod(
                this, [this, replies] { finished(replies); }, Qt::QueuedConnection);
        });
    return true;
}

void TNameStage::finished(const QList<TNameReply> &replies)
{
    m_running = false;
    if (m_thread.joinable())
        m_thread.join();
    // A stopped query proves nothing about the silent ones.
    if (!m_stop) {
        QHash<uint32_t, const TNameReply *> byAddress;
        for (const TNameReply &reply : replies)
            byAddress.insert(reply.Address, &reply);
        // Example: with SilentMinutes at 60, a source that stays silent at 9:00 is skipped until
        // 10:00.
        const QDateTime until = Clock::now().addSecs(qint64(SilentMinutes) * 60);
        for (const TNameRequest &request : std::as_const(m_requests)) {
            const TNameReply *reply = byAddress.value(request.Address);
            const THWAddr mac = m_macOf.value(request.Address);
            std::array<QDateTime, 3> &silent = m_silentUntil[mac];
            const bool asked[3] = {request.Mdns, request.NetBios, request.Upnp};
            const bool answered[3] = {reply && reply->MdnsAnswered, reply && reply->NetBiosAnswered,
                                      reply && reply->UpnpAnswered};
            for (size_t s = 0; s < 3; ++s) {
                // An answer clears the time, so that source asks again next scan; sources not
                // asked keep their earlier time.
                if (asked[s])
                    silent[s] = answered[s] ? QDateTime() : until;
            }
        }
    }
    // Runs after a Stop too, with whatever replies came back.
    if (m_onDone)
        m_onDone(replies);
}
