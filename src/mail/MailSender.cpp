#include "mail/MailSender.h"

#include "mail/MailMessage.h"
#include "net/HttpClient.h"
#include "types/DateTime.h"

#include <QElapsedTimer>
#include <QFile>

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

constexpr std::chrono::milliseconds DefaultStepTimeout{60000};
constexpr std::chrono::milliseconds DefaultOverallTimeout{120000};

QString g_caFile;
std::chrono::milliseconds g_stepTimeout = DefaultStepTimeout;
std::chrono::milliseconds g_overallTimeout = DefaultOverallTimeout;

struct EasyDeleter
{
    void operator()(CURL *handle) const { curl_easy_cleanup(handle); }
};
struct UrlDeleter
{
    void operator()(CURLU *url) const { curl_url_cleanup(url); }
};
struct ListDeleter
{
    void operator()(curl_slist *list) const { curl_slist_free_all(list); }
};

// The message handed to libcurl piece by piece; libcurl does the dot-stuffing and adds the
// final dot line.
struct Upload
{
    QByteArray data;
    qsizetype offset = 0;
};

size_t ReadMessage(char *buffer, size_t size, size_t count, void *userData)
{
    auto *upload = static_cast<Upload *>(userData);
    const size_t left = static_cast<size_t>(upload->data.size() - upload->offset);
    const size_t n = std::min(size * count, left);
    std::memcpy(buffer, upload->data.constData() + upload->offset, n);
    upload->offset += static_cast<qsizetype>(n);
    return n;
}

// What one connection's transcript tells: the server's last refusing reply ("4xx ..." or
// "5xx ..."), the reason a failure gives (replies after it, the goodbye to QUIT, do not replace
// it), and the mechanism of the log-in the sender tried.
struct Transcript
{
    QByteArray lastRefusal;
    QByteArray authMechanism;
};

int ReadTranscript(CURL *, curl_infotype type, char *data, size_t size, void *userData)
{
    auto *transcript = static_cast<Transcript *>(userData);
    const QByteArray line = QByteArray(data, static_cast<qsizetype>(size)).trimmed();
    if (type == CURLINFO_HEADER_IN) {
        if (line.size() >= 3 && (line.at(0) == '4' || line.at(0) == '5'))
            transcript->lastRefusal = line;
    } else if (type == CURLINFO_HEADER_OUT && line.startsWith("AUTH ")) {
        transcript->authMechanism = line.mid(5).split(' ').value(0).toUpper();
    }
    return 0;
}

// Why a send failed: a refusal's reply ("550 ..."), else the transfer library's account.
QString FailureReason(CURLcode status, const QByteArray &lastRefusal, const QByteArray &errorText)
{
    if (!lastRefusal.isEmpty())
        return QString::fromUtf8(lastRefusal);
    if (!errorText.isEmpty())
        return QString::fromUtf8(errorText).trimmed();
    return QString::fromUtf8(curl_easy_strerror(status));
}

bool HasLineBreak(const QString &text)
{
    return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'));
}

// The smtp:// or smtps:// address of the server, or nothing when the host or port is not
// usable (libcurl checks both).
std::unique_ptr<CURLU, UrlDeleter> ServerUrl(const QString &server, bool implicitTls)
{
    const MailServerTarget target = ParseMailServer(server);
    std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
    if (!url || target.host.isEmpty())
        return nullptr;
    if (curl_url_set(url.get(), CURLUPART_SCHEME, implicitTls ? "smtps" : "smtp", 0) != CURLUE_OK ||
        curl_url_set(url.get(), CURLUPART_HOST, target.host.toUtf8().constData(), 0) != CURLUE_OK ||
        curl_url_set(url.get(), CURLUPART_PORT, target.port.toUtf8().constData(), 0) != CURLUE_OK)
        return nullptr;
    return url;
}

struct Attempt
{
    CURLcode status = CURLE_OK;
    Transcript transcript;
    QByteArray errorText;
};

// Ends the transfer once the flag is set; libcurl asks about once a second, also while it waits.
int CancelCheck(void *flag, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const auto *cancel = static_cast<const std::atomic<bool> *>(flag);
    return cancel && cancel->load() ? 1 : 0;
}

// One message on one connection of its own.
struct Delivery
{
    CURLU *url = nullptr;
    curl_slist *rcptList = nullptr;
    int connType = 0;
    QByteArray message;
    QByteArray sender;
    QByteArray user;
    QByteArray password;
    const std::atomic<bool> *cancel = nullptr;

    // Logs in with the first of `mechanisms` the server offers (none: no log-in) and sends the
    // message, all within `timeLeft`.
    Attempt send(const QList<QByteArray> &mechanisms, std::chrono::milliseconds timeLeft) const
    {
        Attempt attempt;
        std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
        if (!curl) {
            attempt.status = CURLE_OUT_OF_MEMORY;
            return attempt;
        }
        Upload upload{message};
        const QByteArray caFile = QFile::encodeName(g_caFile);
        QByteArray loginOptions;
        for (const QByteArray &mechanism : mechanisms)
            loginOptions += (loginOptions.isEmpty() ? "AUTH=" : ";AUTH=") + mechanism;
        const long stepMs = static_cast<long>(g_stepTimeout.count());
        const long stepSeconds = std::max(1L, (stepMs + 999) / 1000);

        // Every option must take: a refused one (say, the certificate checks) fails the send.
        CURL *h = curl.get();
        CURLcode &status = attempt.status;
        const auto set = [h, &status](CURLoption option, auto value) {
            if (status == CURLE_OK)
                status = curl_easy_setopt(h, option, value);
        };
        char errorText[CURL_ERROR_SIZE] = {};
        set(CURLOPT_ERRORBUFFER, errorText);
        set(CURLOPT_DEBUGFUNCTION, &ReadTranscript);
        set(CURLOPT_DEBUGDATA, &attempt.transcript);
        set(CURLOPT_VERBOSE, 1L); // feeds the transcript to ReadTranscript only
        set(CURLOPT_CURLU, url);
        set(CURLOPT_PROTOCOLS_STR, "smtp,smtps");
        set(CURLOPT_PROXY, ""); // always straight to the server, whatever the environment says
        set(CURLOPT_NOSIGNAL, 1L);
        if (cancel) {
            set(CURLOPT_XFERINFOFUNCTION, &CancelCheck);
            set(CURLOPT_XFERINFODATA, const_cast<std::atomic<bool> *>(cancel));
            set(CURLOPT_NOPROGRESS, 0L);
        }
        if (connType == 1)
            set(CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
        set(CURLOPT_SSL_VERIFYPEER, 1L);
        set(CURLOPT_SSL_VERIFYHOST, 2L);
        if (!caFile.isEmpty()) {
            set(CURLOPT_CAINFO, caFile.constData());
            set(CURLOPT_CAPATH, static_cast<char *>(nullptr));
        }
        if (!mechanisms.isEmpty()) {
            set(CURLOPT_USERNAME, user.constData());
            set(CURLOPT_PASSWORD, password.constData());
            set(CURLOPT_LOGIN_OPTIONS, loginOptions.constData());
        }

        set(CURLOPT_CONNECTTIMEOUT_MS, stepMs);
        set(CURLOPT_SERVER_RESPONSE_TIMEOUT, stepSeconds);
        set(CURLOPT_LOW_SPEED_LIMIT, 1L);
        set(CURLOPT_LOW_SPEED_TIME, stepSeconds);
        // However the steps go, the whole exchange ends within this.
        set(CURLOPT_TIMEOUT_MS, static_cast<long>(timeLeft.count()));

        set(CURLOPT_MAIL_FROM, sender.constData());
        set(CURLOPT_MAIL_RCPT, rcptList);
        set(CURLOPT_UPLOAD, 1L);
        set(CURLOPT_READFUNCTION, &ReadMessage);
        set(CURLOPT_READDATA, &upload);
        set(CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(upload.data.size()));

        if (status == CURLE_OK)
            status = curl_easy_perform(h);
        curl.reset(); // closes the connection (QUIT after a delivery) before the options' data goes
        attempt.errorText = QByteArray(errorText);
        return attempt;
    }
};

} // namespace

bool SendAlertMail(const QStringList &lines, const QString &subject, const QString &recipients,
                   const QString &server, const QString &userName, const QString &password, int connType,
                   QString *failure, const std::atomic<bool> *cancel)
{
    const auto fail = [failure](const QString &reason) {
        if (failure)
            *failure = reason;
        return false;
    };
    // Every address is known before connecting: a recipient text without a first address
    // sends nothing, and a line break in an address would smuggle commands into the dialogue.
    const QStringList addresses = RecipientAddresses(recipients);
    if (addresses.isEmpty())
        return fail(QStringLiteral("no recipient address"));
    for (const QString &address : addresses) {
        if (HasLineBreak(address))
            return fail(QStringLiteral("a line break in a recipient address"));
    }
    const QString &sender = addresses.first(); // the first element's address
    // A damaged or hand-made settings file may hold any number: never fall back to a plain
    // connection that the user did not choose.
    if (connType < 0 || connType > 2) {
        qWarning("unknown connection type %d", connType);
        return false;
    }

    EnsureCurl();
    const bool implicitTls = connType == 2;
    std::unique_ptr<CURLU, UrlDeleter> url = ServerUrl(server, implicitTls);
    if (!url)
        return fail(QStringLiteral("bad server address: ") + server);

    std::unique_ptr<curl_slist, ListDeleter> rcptList;
    for (const QString &address : addresses) {
        curl_slist *grown = curl_slist_append(rcptList.get(), address.toUtf8().constData());
        if (!grown)
            return fail(QString::fromUtf8(curl_easy_strerror(CURLE_OUT_OF_MEMORY)));
        rcptList.release();
        rcptList.reset(grown);
    }

    Delivery delivery;
    delivery.url = url.get();
    delivery.rcptList = rcptList.get();
    delivery.connType = connType;
    delivery.message = ComposeAlertMail(lines, subject, recipients, Clock::now());
    delivery.sender = sender.toUtf8();
    delivery.user = userName.toUtf8();
    delivery.password = password.toUtf8();
    delivery.cancel = cancel;

    // The log-in mechanisms still to try, in the order the sender prefers them.  libcurl logs in
    // with the first of them that the server offers, and a refused log-in ends its connection:
    // the next one is tried on a new connection.  When the server refused them all or offers
    // none of them, the mail goes without a log-in (the server may still take it).
    QList<QByteArray> mechanisms;
    if (!userName.isEmpty() || !password.isEmpty())
        mechanisms = {"CRAM-MD5", "PLAIN", "LOGIN"};
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        const auto left = g_overallTimeout - std::chrono::milliseconds(clock.elapsed());
        if (left.count() <= 0)
            return fail(QString::fromUtf8(curl_easy_strerror(CURLE_OPERATION_TIMEDOUT)));
        if (cancel && cancel->load())
            return fail(QString::fromUtf8(curl_easy_strerror(CURLE_ABORTED_BY_CALLBACK)));
        const Attempt attempt = delivery.send(mechanisms, left);
        if (attempt.status == CURLE_LOGIN_DENIED && !mechanisms.isEmpty()) {
            if (mechanisms.contains(attempt.transcript.authMechanism))
                mechanisms.removeAll(attempt.transcript.authMechanism);
            else
                mechanisms.clear(); // none of them offered: no AUTH was sent
            continue;
        }
        if (attempt.status != CURLE_OK)
            return fail(FailureReason(attempt.status, attempt.transcript.lastRefusal, attempt.errorText));
        return true;
    }
}

bool IsSecureMailAvailable()
{
    EnsureCurl();
    const curl_version_info_data *info = curl_version_info(CURLVERSION_NOW);
    return info && (info->features & CURL_VERSION_SSL) != 0;
}

namespace MailSenderTesting {

void setCaFile(const QString &path)
{
    g_caFile = path;
}

void setStepTimeout(std::chrono::milliseconds timeout)
{
    g_stepTimeout = timeout;
}

void setOverallTimeout(std::chrono::milliseconds timeout)
{
    g_overallTimeout = timeout;
}

void reset()
{
    g_caFile.clear();
    g_stepTimeout = DefaultStepTimeout;
    g_overallTimeout = DefaultOverallTimeout;
}

} // namespace MailSenderTesting
