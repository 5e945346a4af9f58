#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>
#include <atomic>

// libcurl's global state, set up once for the whole process: while the process still has one
// thread (a static object of this unit calls it before main()), and again safely by any user of
// libcurl that may run before static initialisation reached this unit.
void EnsureCurl();

// What one request may cost at most.  A body beyond MaxBodyBytes is cut there; a connection not
// made within ConnectTimeoutMs, one that brings less than a byte a second for IdleTimeoutMs
// (whole seconds), and a transfer still going after TotalTimeoutMs are given up.
struct THttpLimits
{
    qint64 MaxBodyBytes = 2 * 1024 * 1024;
    int ConnectTimeoutMs = 20'000;
    int IdleTimeoutMs = 90'000;
    int TotalTimeoutMs = 120'000;
};

// One request (a GET, or a POST with Body): where to, under which limits and rules.
struct THttpRequest
{
    enum class TVersion
    {
        Http10,
        Http11
    };

    QString Url;
    THttpLimits Limits;
    TVersion Version = TVersion::Http11;
    // The URL schemes allowed ("http", "https" or "http,https"); a redirect is never followed.
    QByteArray Schemes = "https";
    // https: check the server's certificate and name against the system's trust store, or
    // against CaFile alone when it is set (tests).  Off only for peers that cannot be checked.
    bool VerifyTls = true;
    QString CaFile;
    // Accept a reply without a status line (HTTP/0.9); Status is then 0.
    bool AllowHttp09 = false;
    // Keep what arrived of a body that was cut at MaxBodyBytes or ended early (a connection
    // reset, fewer bytes than announced) instead of giving up.
    bool KeepPartialBody = false;
    // Answer with any status; otherwise only 200 counts as a response.
    bool AnyStatus = false;
    // Header lines sent besides the client's own ("Name: value"); a POST's body and its type.
    QList<QByteArray> Headers;
    QByteArray Body;
    // Set from another thread to give the request up (within about a second, also while it
    // connects or waits for the server); the call then fails.  Must outlive the call.
    const std::atomic<bool> *Cancel = nullptr;
};

// What came back.
struct THttpResponse
{
    long Status = 0;       // 0 for an HTTP/0.9 reply
    QByteArray Body;       // at most Limits.MaxBodyBytes
    bool Complete = false; // the whole body arrived
    // Why no response the rules accept came (libcurl's reason, or the status): for the user's
    // message.  Names the host at most, never a header or the URL's path.
    QString Error;
};

// HTTP(S) GET and POST over libcurl, safe on any thread (each call has its own handle; no signals, no
// proxy from the environment).
class THttpClient
{
public:
    // True when a response that the request's rules accept came; `response` holds it.  On
    // false the body is empty.
    static bool Get(const THttpRequest &request, THttpResponse &response);
    // The same for a POST of request.Body with request.Headers.
    static bool Post(const THttpRequest &request, THttpResponse &response);

private:
    static bool perform(const THttpRequest &request, bool post, THttpResponse &response);
};
