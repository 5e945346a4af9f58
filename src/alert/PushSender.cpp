/*
 * Turns an alert into one HTTP POST per push service that is switched on, and sends them in turn.
 * Services picks the services from the settings in a fixed order: ntfy, Gotify, webhook. Request
 * builds each one's URL, headers and body, using MessageText for plain text and WebhookJson for
 * the webhook's document. Send posts the requests one after another under a single shared time
 * budget and collects a "service: reason" entry for each one that fails, without stopping at the
 * first.
 */
#include "PushSender.h"

#include "config/StoredDateTime.h"
#include "lang/LangClass.h"
#include "net/HttpClient.h"
#include "types/DateTime.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

#include <algorithm>

namespace {

// A request is tried only when at least this many milliseconds of the overall limit are still
// left.
constexpr qint64 MinRequestMs = 250;

// Trims the URL and drops every trailing slash, so "<server>//" and "<server>" both give
// "<server>/message" once a path is appended.
QString withoutTrailingSlash(QString url)
{
    url = url.trimmed();
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    return url;
}

// A header value as ntfy reads it: ASCII as it is, anything else as an RFC 2047 encoded word.
QByteArray headerText(const QString &text)
{
    QString flat = text;
    // Line breaks become spaces first, because a CR or LF inside a header value would end the
    // header line.
    flat.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    // Example: a plain ASCII summary goes out unchanged, while a summary with a single accented
    // letter is sent whole as base64 of its UTF-8 bytes between "=?UTF-8?B?" and "?=".
    const bool ascii = std::all_of(flat.cbegin(), flat.cend(), [](QChar c) { return c.unicode() < 128; });
    if (ascii)
        return flat.toLatin1();
    return "=?UTF-8?B?" + flat.toUtf8().toBase64() + "?=";
}

// Alerts about devices that should not be there (unknown, another MAC at an address) ring
// louder than a watched device coming and going.
bool urgent(const TAlert &alert)
{
    // Only these three kinds count as urgent; every other kind, "test" included, gets the normal
    // priority.
    return alert.Kind == QLatin1String("unknown") || alert.Kind == QLatin1String("new") ||
           alert.Kind == QLatin1String("mac-changed");
}

QString timeText(const QDateTime &time)
{
    // An alert without a valid time is stamped with the current time, and either time is converted
    // to local time before formatting.
    return FormatStoredDateTime(DateTimeFromQt((time.isValid() ? time : Clock::now()).toLocalTime()));
}

} // namespace

QString TPushSender::ServiceName(TPushService service)
{
    // Webhook breaks out to the return after the switch, so it, and any value outside the three
    // names, gives "webhook".
    switch (service) {
    case TPushService::Ntfy:
        return QStringLiteral("ntfy");
    case TPushService::Gotify:
        return QStringLiteral("Gotify");
    case TPushService::Webhook:
        break;
    }
    return QStringLiteral("webhook");
}

QList<TPushService> TPushSender::Services(const TSettings &settings)
{
    // A blank or whitespace-only server, or ntfy topic, leaves that service out even when it is
    // switched on; the order of these checks is the order Send posts in.
    QList<TPushService> services;
    if (settings.NtfyEnabled && !settings.NtfyServer.trimmed().isEmpty() &&
        !settings.NtfyTopic.trimmed().isEmpty())
        services << TPushService::Ntfy;
    if (settings.GotifyEnabled && !settings.GotifyServer.trimmed().isEmpty())
        services << TPushService::Gotify;
    if (settings.WebhookEnabled && !settings.WebhookURL.trimmed().isEmpty())
        services << TPushService::Webhook;
    return services;
}

QString TPushSender::MessageText(const TAlert &alert)
{
    QStringList lines = alert.Lines;
    // Without event sentences, each device gives one line of address, MAC text and name separated
    // by two spaces, with the name left out when empty; with neither lines nor devices, the
    // summary alone is the message.
    if (lines.isEmpty()) {
        for (const TAlertEntry &device : alert.Devices) {
            QStringList fields = {device.IPAddress, device.MACText};
            if (!device.Name.isEmpty())
                fields << device.Name;
            lines << fields.join(QStringLiteral("  "));
        }
    }
    return lines.isEmpty() ? alert.Summary : lines.join(QLatin1Char('\n'));
}

QJsonObject TPushSender::WebhookJson(const TAlert &alert)
{
    QJsonArray devices;
    for (qsizetype i = 0; i < alert.Devices.size(); ++i) {
        const TAlertEntry &device = alert.Devices[i];
        devices.append(QJsonObject{{QStringLiteral("address"), device.IPAddress},
                                   {QStringLiteral("comment"), device.Comment},
                                   {QStringLiteral("event"), alert.KindOf(i)},
                                   {QStringLiteral("known"), device.Known},
                                   {QStringLiteral("mac"), FormatHWAddr(device.HWAddr)},
                                   {QStringLiteral("name"), device.Name},
                                   {QStringLiteral("vendor"), device.Vendor}});
    }
    return {{QStringLiteral("devices"), devices},
            {QStringLiteral("event"), alert.Kind},
            {QStringLiteral("format"), 1},
            {QStringLiteral("message"), MessageText(alert)},
            {QStringLiteral("program"), QStringLiteral("Kestrone")},
            {QStringLiteral("summary"), alert.Summary},
            {QStringLiteral("time"), timeText(alert.Time)},
            {QStringLiteral("version"), QStringLiteral(KESTRONE_VERSION)}};
}

TPushRequest TPushSender::Request(TPushService service, const TSettings &settings, const TAlert &alert)
{
    TPushRequest request;
    request.Service = service;
    switch (service) {
    case TPushService::Ntfy: {
        // The topic is trimmed and percent-encoded, so a slash or space in it stays inside the
        // single path segment after the server.
        request.Url = withoutTrailingSlash(settings.NtfyServer) + QLatin1Char('/') +
                      QString::fromLatin1(QUrl::toPercentEncoding(settings.NtfyTopic.trimmed()));
        // The priority is 4 for urgent kinds and 3 otherwise; the tag list is "warning" followed
        // by the alert's kind.
        request.Headers << "Content-Type: text/plain; charset=utf-8"
                        << "Title: " + headerText(alert.Summary)
                        << QByteArray("Tags: warning,") + alert.Kind.toLatin1()
                        << QByteArray("Priority: ") + (urgent(alert) ? "4" : "3");
        if (!settings.NtfyToken.isEmpty())
            request.Headers << "Authorization: Bearer " + settings.NtfyToken.toUtf8();
        request.Body = MessageText(alert).toUtf8();
        break;
    }
    case TPushService::Gotify:
        request.Url = withoutTrailingSlash(settings.GotifyServer) + QStringLiteral("/message");
        // The application token header is sent even when the token is empty; Gotify's priority is
        // 8 for urgent kinds and 5 otherwise.
        request.Headers << "Content-Type: application/json"
                        << "X-Gotify-Key: " + settings.GotifyToken.toUtf8();
        request.Body = QJsonDocument(QJsonObject{{QStringLiteral("message"), MessageText(alert)},
                                                 {QStringLiteral("priority"), urgent(alert) ? 8 : 5},
                                                 {QStringLiteral("title"), alert.Summary}})
                           .toJson(QJsonDocument::Compact);
        break;
    case TPushService::Webhook:
        // The webhook URL is used as written, only trimmed; unlike the other two services, no path
        // is appended to it.
        request.Url = settings.WebhookURL.trimmed();
        request.Headers << "Content-Type: application/json";
        request.Body = QJsonDocument(WebhookJson(alert)).toJson(QJsonDocument::Compact);
        break;
    }
    return request;
}

QList<TPushRequest> TPushSender::Requests(const TSettings &settings, const TAlert &alert)
{
    QList<TPushRequest> requests;
    for (const TPushService service : Services(settings))
        requests << Request(service, settings, alert);
    return requests;
}

QString TPushSender::Send(const TSettings &settings, const TAlert &alert, const TPushOptions &options)
{
    return Send(Requests(settings, alert), options);
}

QString TPushSender::Send(const QList<TPushRequest> &requests, const TPushOptions &options)
{
    QElapsedTimer clock;
    clock.start();
    QStringList failures;
    for (const TPushRequest &push : requests) {
        const QString name = ServiceName(push.Service);
        // Example: with the default 30,000 ms limit and 29,800 ms already spent on earlier
        // services, left is 200, which is below MinRequestMs, so this service is skipped with the
        // time-limit message.
        const qint64 left = options.TimeLimitMs - clock.elapsed();
        // Once the cancel flag is set, this request and every later one is reported as cancelled
        // without being sent.
        if (options.Cancel && options.Cancel->load()) {
            failures << name + QStringLiteral(": cancelled");
            continue;
        }
        // Too little left to make a connection is as good as none.
        if (left < MinRequestMs) {
            failures << name + QStringLiteral(": the time limit ran out before it was tried");
            continue;
        }
        THttpRequest request;
        request.Url = push.Url;
        request.Headers = push.Headers;
        request.Body = push.Body;
        request.Schemes = "http,https";
        request.VerifyTls = true;
        request.CaFile = options.CaFile;
        request.AnyStatus = true;
        request.KeepPartialBody = true; // the answer's body is not needed
        request.Cancel = options.Cancel;
        request.Limits.MaxBodyBytes = 64 * 1024;
        // The total timeout is what remains of the shared limit (at least 250 ms here, since
        // smaller values were skipped above); the connect timeout is capped by it and the idle
        // timeout equals it.
        request.Limits.TotalTimeoutMs = int(std::max<qint64>(left, 1));
        request.Limits.ConnectTimeoutMs = std::min(options.ConnectTimeoutMs, request.Limits.TotalTimeoutMs);
        request.Limits.IdleTimeoutMs = request.Limits.TotalTimeoutMs;
        THttpResponse response;
        if (!THttpClient::Post(request, response)) {
            failures << name + QStringLiteral(": ") + response.Error;
            continue;
        }
        // 401 and 403 get their own message naming the token; any other status outside 200 to 299
        // is a plain failure.
        if (response.Status == 401 || response.Status == 403) {
            failures << name + QStringLiteral(": the server refused the access token (status %1)")
                                   .arg(response.Status);
        } else if (response.Status < 200 || response.Status > 299) {
            failures << name + QStringLiteral(": the server answered with status %1").arg(response.Status);
        }
    }
    // The result is empty when every request got a 2xx status, and also when there were no
    // requests at all.
    return failures.join(QStringLiteral("; "));
}

TAlert TPushSender::TestAlert()
{
    TAlert alert;
    alert.Kind = QStringLiteral("test");
    // Translate makes the summary follow the language in use when the alert is built.
    alert.Summary = Translate(QStringLiteral("Test message from Kestrone"));
    alert.Time = Clock::now();
    return alert;
}
