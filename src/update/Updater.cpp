/*
 * Runs the periodic version check. CheckIfDue asks IsDue, and StartCheck gives a TUpdaterThread a
 * copy of VersionRequest. The thread's Execute calls FetchVersion away from the owning thread, and
 * HandBack brings the outcome to CheckEnded on the owning thread. m_checking is true from a
 * successful Start until CheckEnded, which keeps checks to one at a time. The cancel flag is a
 * shared atomic that the thread's request points at, so Shutdown can give up a waiting GET even
 * after the checker is gone. Only a successful check stamps AutoUpdateChecked.
 */
#include "Updater.h"

#include "config/WebSite.h"
#include "thread/HandBackThread.h"
#include "types/PlainText.h"

#include <cmath>

namespace {

const QString OwnVersion = QStringLiteral(KESTRONE_VERSION);

} // namespace

// One check: the GET on its own thread, the outcome handed back to the checker.
class TUpdater::TUpdaterThread : public THandBackThread
{
public:
    TUpdaterThread(TUpdater *updater, std::shared_ptr<std::atomic<bool>> cancel)
        : Updater(updater), m_request(updater->VersionRequest()), m_cancel(std::move(cancel))
    {
        // The request holds only a raw pointer to the flag; m_cancel keeps the flag alive for as
        // long as this thread exists.
        m_request.Cancel = m_cancel.get();
        setStackSize(StackSizeBytes);
        SetHandBackReceiver(updater);
    }

    TUpdater *Updater; // not owned; the hand-back is skipped when it is gone
    QString Version;
    bool Succeeded = false;

protected:
    void Execute() override
    {
        Version.clear();
        Succeeded = FetchVersion(m_request, Version);
    }
    void HandBack() override { Updater->CheckEnded(Succeeded, Version); }

private:
    THttpRequest m_request;
    std::shared_ptr<std::atomic<bool>> m_cancel; // outlives the checker when it goes first
};

TUpdater::TUpdater(TSettings &settings, QObject *parent) : QObject(parent), m_settings(settings) {}

TUpdater::~TUpdater()
{
    Shutdown();
}

bool TUpdater::Enabled() const
{
    return m_settings.AutoUpdateEnabled;
}

TDateTime TUpdater::LastCheck() const
{
    return m_settings.AutoUpdateChecked;
}

void TUpdater::CheckIfDue()
{
    if (!m_checking && IsDue())
        StartCheck();
}

bool TUpdater::IsDue() const
{
    if (!Enabled())
        return false;
    const TDateTime last = LastCheck();
    // A stamp of 0 means never checked; a NaN or infinite stamp is treated the same, so a damaged
    // setting leads to a check rather than none.
    if (last == 0 || !std::isfinite(last))
        return true;
    // Whole days, half a millisecond given so that a moment stored in whole milliseconds
    // counts exactly.
    const double days = std::trunc(std::abs(Now() - last) + 0.5 / MSecsPerDay);
    // Example: 7.9 days away truncates to 7, which is not more than 7, so no check is due; 8.0
    // days gives 8, so one is due.
    return days > DaysBetweenChecks;
}

void TUpdater::StartCheck()
{
    if (m_checking || m_shutDown)
        return;
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    auto *thread = new TUpdaterThread(this, cancel);
    // A refused thread leaves m_checking false, so the next CheckIfDue tries again.
    if (!thread->Start()) {
        delete thread;
        return;
    }
    m_checking = true;
    m_cancel = std::move(cancel);
}

void TUpdater::Shutdown()
{
    m_shutDown = true;
    if (m_cancel)
        *m_cancel = true;
}

THttpRequest TUpdater::VersionRequest() const
{
    THttpRequest request;
    request.Url = VendorVersionFileUrl();
    request.Version = THttpRequest::TVersion::Http10;
    request.Schemes = "https";
    request.VerifyTls = true;
    request.CaFile = CaFile;
    request.Limits.MaxBodyBytes = MaxBodyBytes;
    // A longer body is read no further; what came is the version text, cut.
    request.KeepPartialBody = true;
    return request;
}

bool TUpdater::FetchVersion(const THttpRequest &request, QString &version)
{
    try {
        THttpResponse response;
        if (!THttpClient::Get(request, response) || response.Status != 200)
            return false;
        version = VersionFromBody(response.Body);
        return true;
    } catch (...) {
        return false;
    }
}

QString TUpdater::VersionFromBody(const QByteArray &body)
{
    qsizetype begin = 0;
    qsizetype end = body.size();
    while (begin < end && uchar(body.at(begin)) <= ' ')
        ++begin;
    while (end > begin && uchar(body.at(end - 1)) <= ' ')
        --end;
    QString text = PlainTextField(QString::fromUtf8(body.constData() + begin, end - begin));
    if (text.size() > MaxVersionChars) {
        qsizetype cut = MaxVersionChars - 1;
        // Example: 100 characters become the first 63 plus the ellipsis, 64 in all; when the 63rd
        // is a high surrogate only 62 are kept, so no surrogate pair is split.
        if (text.at(cut - 1).isHighSurrogate())
            --cut;
        text = text.left(cut) + QChar(0x2026);
    }
    return text;
}

void TUpdater::CheckEnded(bool succeeded, const QString &version)
{
    m_checking = false;
    m_cancel.reset();
    if (m_shutDown || !succeeded)
        return;
    m_settings.AutoUpdateChecked = Now();
    if (version.compare(OwnVersion, Qt::CaseInsensitive) != 0)
        Q_EMIT updateFound(version);
}
