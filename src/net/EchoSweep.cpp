/*
 * Sends ICMP echo requests to a stream of addresses over several sockets and reports, per batch,
 * which addresses replied, their round-trip times and any hardware address from the neighbour
 * table. Sweep's loop sends a round every RoundMs through sendRound, with as many addresses as the
 * neighbour-table budget allows. It hands each batch whose echo timeout has passed to finishBatch,
 * which reads the neighbour table and calls batchDone. In between, it polls the sockets for
 * replies, which receive matches to probes through bySequence. Those pointers stay valid because a
 * batch's probes stay in place in the deque until the batch is finished.
 */
#include "EchoSweep.h"

#include "net/IcmpSocket.h"
#include "net/NetLinux.h"

#include <QFile>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <linux/errqueue.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <unistd.h>
#include <vector>

using namespace IcmpSocket;

namespace {

// Requests queued for an unresolved neighbour stay charged to the socket's send buffer until
// the neighbour resolves or fails, so one socket holds only a few hundred of them; the sweep
// spreads its requests over several.
constexpr int SocketCount = 4;

// One request: `sequence` indexes bySequence, and receive sets `replied` and `rtt` until the
// batch's deadline.
struct TProbe
{
    uint32_t address = 0;
    uint16_t sequence = 0;
    TSendTime sent;
    bool replied = false;
    uint32_t rtt = 0;
};

// The probes sent in one round; `deadline` is the end of that round plus the echo timeout.
struct TBatch
{
    SteadyClock::time_point deadline;
    std::vector<TProbe> probes;
};

// Drops timestamps older than `age` from the front of a queue; the number that remain.
int Recent(std::deque<SteadyClock::time_point> &stamps, SteadyClock::time_point now,
           std::chrono::milliseconds age)
{
    // Stamps are pushed in time order, so popping stops at the first one still younger than `age`.
    while (!stamps.empty() && now - stamps.front() >= age)
        stamps.pop_front();
    return int(stamps.size());
}

} // namespace

TEchoSweep::TEchoSweep(TSocketKind kind) : m_echo(kind) {}

int TEchoSweep::KernelTableLimit()
{
    QFile file(QStringLiteral("/proc/sys/net/ipv4/neigh/default/gc_thresh3"));
    if (file.open(QIODevice::ReadOnly)) {
        bool ok = false;
        const int limit = file.readAll().trimmed().toInt(&ok);
        if (ok && limit > 0)
            return limit;
    }
    return 1024;
}

bool TEchoSweep::Sweep(const TNextAddress &next, uint32_t timeoutMs, const std::atomic<bool> &stop,
                       const TBatchDone &batchDone)
{
    const bool raw = m_echo.Kind == TSocketKind::RawSocket;

    // The first socket was opened by the constructor (so the kind is known early); the others
    // of the same kind here.
    std::vector<int> sockets;
    // If the constructor's socket failed, `sockets` stays empty: no send is tried, every probe is
    // recorded as unanswered, and Sweep returns false.
    if (m_echo.Fd >= 0) {
        sockets.push_back(m_echo.Fd);
        for (int i = 1; i < SocketCount; ++i) {
            const int fd = raw ? OpenRawSocket() : OpenPingSocket();
            if (fd >= 0)
                sockets.push_back(fd);
        }
    }
    for (size_t i = 1; i < sockets.size(); ++i)
        Prepare(sockets[i], raw);
    for (const int fd : sockets) {
        // Non-blocking, so a full buffer gives EAGAIN and the address is deferred instead of
        // stalling the loop.
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        const int wanted = 4 * 1024 * 1024;
        setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &wanted, sizeof wanted);
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &wanted, sizeof wanted);
    }
    // Closes the extra sockets on every return path but keeps m_echo.Fd, which the object keeps
    // for later sweeps.
    struct TCloser
    {
        std::vector<int> &fds;
        int keep;
        ~TCloser()
        {
            for (const int fd : fds) {
                if (fd != keep)
                    close(fd);
            }
        }
    } closer{sockets, m_echo.Fd};

    // With the default pacing and a gc_thresh3 of 1024, the limit is 1024 - 128 = 896.
    const int limit = (m_pacing.TableLimit > 0 ? m_pacing.TableLimit : KernelTableLimit()) - m_pacing.Reserve;
    const auto resolveWindow = std::chrono::milliseconds(m_pacing.ResolveWindowMs);
    const auto resolvedHold = std::chrono::milliseconds(m_pacing.ResolvedHoldMs);
    const auto round = std::chrono::milliseconds(qMax(1, m_pacing.RoundMs));
    const auto timeout = std::chrono::milliseconds(timeoutMs);

    std::deque<SteadyClock::time_point> requested; // sends of the last resolve window
    std::deque<SteadyClock::time_point> resolved;  // neighbours found lately
    std::deque<TBatch> batches;
    std::vector<TProbe *> bySequence(65536, nullptr);
    std::vector<uint32_t> deferred; // sends the socket could not take yet
    bool exhausted = false;
    bool anySent = false;
    size_t socketTurn = 0;
    SteadyClock::time_point nextRound = SteadyClock::now();

    const auto sendRound = [&](SteadyClock::time_point now) {
        // For example, 896 minus 300 sends in the last 3.2 s minus 100 neighbours found in the
        // last 60 s leaves 496 requests for this round.
        int budget =
            qMax(1, limit) - Recent(requested, now, resolveWindow) - Recent(resolved, now, resolvedHold);
        if (budget <= 0)
            return;
        TBatch batch;
        std::vector<uint32_t> retry;
        retry.swap(deferred);
        size_t retryAt = 0;
        while (budget > 0 && !stop.load(std::memory_order_relaxed)) {
            uint32_t address = 0;
            if (retryAt < retry.size())
                address = retry[retryAt++];
            else if (exhausted || !next(address)) {
                exhausted = true;
                break;
            }
            TProbe probe;
            probe.address = address;
            // The sequence wraps at 65536, which is exactly the size of bySequence.
            probe.sequence = ++m_echo.Sequence;
            uint8_t packet[EchoRequestSize];
            BuildEchoRequest(packet, raw, m_echo.Identifier, probe.sequence);
            sockaddr_in target{};
            target.sin_family = AF_INET;
            target.sin_addr.s_addr = htonl(address);
            bool sent = false;
            bool full = false;
            // Tries the sockets round-robin from `socketTurn`. A full buffer moves on to the next
            // socket; any other error gives up, and the probe is then kept unsent so it reports no
            // reply.
            for (size_t tried = 0; !sent && tried < sockets.size(); ++tried) {
                const int fd = sockets[socketTurn++ % sockets.size()];
                probe.sent = SendTimeNow();
                if (sendto(fd, packet, sizeof packet, 0, reinterpret_cast<sockaddr *>(&target),
                           sizeof target) >= 0)
                    sent = true;
                else if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOBUFS)
                    full = true;
                else
                    break; // no route and the like: no reply can come
            }
            if (!sent && full) {
                deferred.push_back(address); // the sockets' buffers are full: next round
                continue;
            }
            anySent = anySent || sent;
            // Only requests that went out count against the resolve window, though unsent probes
            // still use up budget.
            if (sent)
                requested.push_back(probe.sent.steady);
            batch.probes.push_back(probe);
            --budget;
        }
        // Retries the budget did not reach wait for the next round, in their order.
        deferred.insert(deferred.begin(), retry.begin() + qsizetype(retryAt), retry.end());
        if (batch.probes.empty())
            return;
        batch.deadline = SteadyClock::now() + timeout;
        batches.push_back(std::move(batch));
        // Safe to take addresses here: push_back on a deque does not move existing batches, and a
        // batch's vector is not touched again until finishBatch.
        for (TProbe &probe : batches.back().probes)
            bySequence[probe.sequence] = &probe;
    };

    const auto receive = [&](int fd, bool errorQueue) {
        for (;;) {
            const TReceived got = ReceiveOne(fd, raw, errorQueue);
            if (got.Kind == TReceived::Nothing)
                return;
            // An error report: the address simply gives no reply.
            if (got.Kind != TReceived::EchoReply || (raw && got.Identifier != m_echo.Identifier))
                continue;
            TProbe *probe = bySequence[got.Sequence];
            // Ignores replies whose sequence belongs to a finished batch or has no probe,
            // duplicates, and replies from an address other than the one asked.
            if (!probe || probe->replied || got.From != probe->address)
                continue;
            probe->replied = true;
            probe->rtt = ElapsedMs(probe->sent, got);
        }
    };

    const auto finishBatch = [&](TBatch &batch) {
        QList<TNeighRow> rows;
        // Read once per batch, after its timeout, so resolved entries are there to pick from.
        TPing::ReadNeighbourTable(rows);
        QList<TEchoResult> results;
        results.reserve(qsizetype(batch.probes.size()));
        const auto now = SteadyClock::now();
        for (TProbe &probe : batch.probes) {
            // Clears the slot so that late replies, or a wrapped sequence number, find no probe.
            bySequence[probe.sequence] = nullptr;
            TEchoResult result;
            result.Address = probe.address;
            result.EchoReply = probe.replied;
            result.RTT = probe.rtt;
            result.HasHWAddr = TPing::PickNeighbour(rows, probe.address, result.HWAddr);
            // Each neighbour found is held against the budget for ResolvedHoldMs.
            if (result.HasHWAddr)
                resolved.push_back(now);
            results.append(result);
        }
        batchDone(results);
    };

    std::vector<pollfd> polls(sockets.size());
    for (;;) {
        auto now = SteadyClock::now();
        const bool sending = !stop.load(std::memory_order_relaxed) && (!exhausted || !deferred.empty());
        if (sending && now >= nextRound) {
            sendRound(now);
            nextRound = now + round;
        }
        while (!batches.empty() && SteadyClock::now() >= batches.front().deadline) {
            finishBatch(batches.front());
            batches.pop_front();
        }
        const bool stillSending = !stop.load(std::memory_order_relaxed) && (!exhausted || !deferred.empty());
        if (batches.empty() && !stillSending)
            break;
        // After a stop, deferred addresses are dropped, so the loop ends as soon as the pending
        // batches reach their deadlines.
        if (stop.load(std::memory_order_relaxed))
            deferred.clear();

        // Wait for replies until the next round or the next batch's deadline.
        now = SteadyClock::now();
        SteadyClock::time_point wake = SteadyClock::time_point::max();
        if (stillSending)
            wake = nextRound;
        if (!batches.empty())
            wake = std::min(wake, batches.front().deadline);
        // duration_cast truncates, so the extra millisecond keeps poll from waking just before the
        // deadline and spinning.
        const auto waitMs = std::chrono::duration_cast<std::chrono::milliseconds>(wake - now).count() + 1;
        for (size_t i = 0; i < sockets.size(); ++i)
            polls[i] = pollfd{sockets[i], POLLIN, 0};
        // A stop request is noticed within a round even while nothing arrives.
        const int ready = poll(polls.data(), nfds_t(polls.size()),
                               int(std::clamp<int64_t>(waitMs, 0, qMax(1, m_pacing.RoundMs))));
        // On a timeout or a poll error, the loop goes back to check rounds and deadlines.
        if (ready <= 0)
            continue;
        for (const pollfd &p : polls) {
            // Queued error reports are drained as well; receive skips them, since such an address
            // simply gives no reply.
            if (p.revents & POLLERR)
                receive(p.fd, true);
            if (p.revents & POLLIN)
                receive(p.fd, false);
        }
    }
    // True only when at least one request actually went out.
    return anySent;
}
