#pragma once

#include "alert/Alert.h"
#include "config/Settings.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <atomic>

// The push services an alert goes to besides the e-mail, each switched on by itself.
enum class TPushService
{
    Ntfy,
    Gotify,
    Webhook
};

// One POST to one service.
struct TPushRequest
{
    TPushService Service = TPushService::Ntfy;
    QString Url;
    QList<QByteArray> Headers; // "Name: value"
    QByteArray Body;
};

// How a send is bounded and what it trusts.
struct TPushOptions
{
    // All the services of one alert together; each request gets what is left of it.
    int TimeLimitMs = 30'000;
    int ConnectTimeoutMs = 10'000;
    // https: the system's trust store, or this authority alone when set (tests).
    QString CaFile;
    // Set from another thread to give the send up (within about a second).
    const std::atomic<bool> *Cancel = nullptr;
};

// Sends an alert to the push services switched on in the settings, over http or https (the
// server's certificate checked against the system's trust store, as the update check does; a
// redirect is never followed):
//  - ntfy: POST <server>/<topic> with the alert's lines as the body and its summary in the
//    Title header; the access token, when there is one, as "Authorization: Bearer".
//  - Gotify: POST <server>/message with {"message", "priority", "title"}; the application token
//    goes in the X-Gotify-Key header, never in the URL.
//  - the webhook: POST <URL> with the alert as JSON (WebhookJson).
// Any 2xx status counts as delivered.
class TPushSender
{
public:
    // "ntfy", "Gotify", "webhook": how messages name a service.
    static QString ServiceName(TPushService service);
    // The services switched on with a server (and, for ntfy, a topic).
    static QList<TPushService> Services(const TSettings &settings);
    static bool Configured(const TSettings &settings) { return !Services(settings).isEmpty(); }

    // The requests for the alert, one per service of Services.
    static QList<TPushRequest> Requests(const TSettings &settings, const TAlert &alert);
    static TPushRequest Request(TPushService service, const TSettings &settings, const TAlert &alert);
    // The webhook's body: {"devices": [{"address", "comment", "event", "known", "mac", "name",
    // "vendor"}], "event", "format": 1, "message", "program", "summary", "time", "version"}.
    // "event" is "unknown" for the end of a scan, else the events' kind; each device's is its
    // own event's.  Times in ISO 8601 with the UTC offset, MACs as 12 hex digits.
    static QJsonObject WebhookJson(const TAlert &alert);
    // The alert as lines of text: the events' sentences, else each device's address, MAC and name.
    static QString MessageText(const TAlert &alert);

    // Sends to every service of Services, one after the other within the time limit.  Empty when
    // each took the alert, else why not, one "service: reason" per failed one joined by "; "
    // (English, from the HTTP client; never a token).
    static QString Send(const TSettings &settings, const TAlert &alert, const TPushOptions &options = {});
    // The same for chosen requests.
    static QString Send(const QList<TPushRequest> &requests, const TPushOptions &options = {});

    // The alert the settings dialog's Test button sends: no device, the kind "test".
    static TAlert TestAlert();
};
