#include "HttpClient.h"

#include <curl/curl.h>
#include <mutex>

namespace {
std::once_flag curlOnce;
} // namespace

void EnsureCurl()
{
    std::call_once(curlOnce, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

namespace {

// No curl_global_cleanup at exit: scan workers are not waited for when the program ends, and
// one of them may still be inside a fetch then.
struct TCurlGlobalInit
{
    TCurlGlobalInit() { EnsureCurl(); }
};
const TCurlGlobalInit curlGlobalInit;

struct TBodySink
{
    QByteArray *body;
    qint64 maxBytes;
    bool cut = false;
};

size_t WriteBody(char *data, size_t size, size_t count, void *user)
{
    auto *sink = static_cast<TBodySink *>(user);
    const qint64 bytes = qint64(size * count);
    const qint64 room = sink->maxBytes - sink->body->size();
    if (bytes <= room) {
        sink->body->append(data, bytes);
        return size * count;
    }
    // Keep what fits and stop the transfer: returning less than was offered ends it.
    if (room > 0)
        sink->body->append(data, room);
    sink->cut = true;
    return 0;
}

// The transfer ended before the body was whole, but what came is a real part of it.
bool EndedEarly(CURLcode result)
{
    return result == CURLE_PARTIAL_FILE || result == CURLE_RECV_ERROR;
}

// Progress callback: a non-zero return gives the transfer up.  libcurl calls it at least about
// once a second, also while it waits.
int CheckCancel(void *user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<const std::atomic<bool> *>(user)->load() ? 1 : 0;
}

// A header list for one transfer, freed with it.
struct TCurlHeaders
{
    curl_slist *list = nullptr;
    void append(const QByteArray &line)
    {
        if (curl_slist *longer = curl_slist_append(list, line.constData()))
            list = longer;
    }
    ~TCurlHeaders() { curl_slist_free_all(list); }
};

struct TCurlHandle
{
    CURL *curl = curl_easy_init();
    ~TCurlHandle()
    {
        if (curl)
            curl_easy_cleanup(curl);
    }
};

} // namespace

bool THttpClient::Get(const THttpRequest &request, THttpResponse &response)
{
    return perform(request, false, response);
}

bool THttpClient::Post(const THttpRequest &request, THttpResponse &response)
{
    return perform(request, true, response);
}

bool THttpClient::perform(const THttpRequest &request, bool post, THttpResponse &response)
{
    EnsureCurl();
    response = THttpResponse();
    TCurlHandle handle;
    CURL *curl = handle.curl;
    if (!curl) {
        response.Error = QStringLiteral("no HTTP client could be made");
        return false;
    }

    TBodySink sink{&response.Body, request.Limits.MaxBodyBytes};
    const QByteArray url = request.Url.toUtf8();
    const QByteArray caFile = request.CaFile.toLocal8Bit();
    const THttpLimits &limits = request.Limits;

    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, request.Schemes.constData());
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION,
                     long(request.Version == THttpRequest::TVersion::Http10 ? CURL_HTTP_VERSION_1_0
                                                                            : CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(curl, CURLOPT_HTTP09_ALLOWED, request.AllowHttp09 ? 1L : 0L);
    TCurlHeaders headers;
    if (post) {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.Body.constData());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.Body.size()));
        // The body goes at once: no "Expect: 100-continue" round trip first.
        headers.append("Expect:");
    } else {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    }
    for (const QByteArray &header : request.Headers)
        headers.append(header);
    if (headers.list)
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.list);
    char errorText[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    // The server itself is asked, never a proxy named in the environment.
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    // Any thread: no signals for timeouts.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "Kestrone/" KESTRONE_VERSION);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, request.VerifyTls ? 1L : 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, request.VerifyTls ? 2L : 0L);
    if (!caFile.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.constData());
        curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
    }
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(limits.ConnectTimeoutMs));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(limits.TotalTimeoutMs));
    // Idle limit: less than one byte a second for this long ends the transfer.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, long((limits.IdleTimeoutMs + 999) / 1000));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    if (request.Cancel) {
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, CheckCancel);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool> *>(request.Cancel));
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    }

    const CURLcode result = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.Status);

    bool ok = result == CURLE_OK;
    if (!ok && request.KeepPartialBody)
        ok = (result == CURLE_WRITE_ERROR && sink.cut) || (EndedEarly(result) && !response.Body.isEmpty());
    QString error;
    if (!ok)
        error = QString::fromUtf8(errorText[0] ? errorText : curl_easy_strerror(result));
    if (ok && !request.AnyStatus && response.Status != 200) {
        ok = false;
        error = QStringLiteral("the server answered with status %1").arg(response.Status);
    }
    if (!ok) {
        response = THttpResponse();
        response.Error = error;
        return false;
    }
    response.Complete = result == CURLE_OK;
    return true;
}
