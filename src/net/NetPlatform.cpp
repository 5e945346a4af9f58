#include "NetPlatform.h"

#include "net/HttpClient.h"
#include "net/IPv4.h"
#include "types/PlainText.h"

#include <algorithm>
#include <atomic>

namespace {

// The limits are plain values read by every fetch; a test changes them before fetching.
std::atomic<qint64> limitMaxBody{THttpLimits().MaxBodyBytes};
std::atomic<int> limitConnectMs{THttpLimits().ConnectTimeoutMs};
std::atomic<int> limitIdleMs{THttpLimits().IdleTimeoutMs};
std::atomic<int> limitTotalMs{THttpLimits().TotalTimeoutMs};

bool IsBlankOrControl(char c)
{
    return static_cast<unsigned char>(c) <= 0x20;
}

char AsciiUpper(char c)
{
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

} // namespace

TPlatformPing::THttpLimits TPlatformPing::HttpLimits()
{
    THttpLimits limits;
    limits.MaxBodyBytes = limitMaxBody.load();
    limits.ConnectTimeoutMs = limitConnectMs.load();
    limits.IdleTimeoutMs = limitIdleMs.load();
    limits.TotalTimeoutMs = limitTotalMs.load();
    return limits;
}

void TPlatformPing::SetHttpLimitsForTest(const THttpLimits &limits)
{
    limitMaxBody = limits.MaxBodyBytes;
    limitConnectMs = limits.ConnectTimeoutMs;
    limitIdleMs = limits.IdleTimeoutMs;
    limitTotalMs = limits.TotalTimeoutMs;
}

bool TPlatformPing::FetchPageTitle(uint32_t address, QString &title)
{
    title.clear();
    try {
        QByteArray body;
        if (!HttpGet(QStringLiteral("http://") + FormatIPv4(address), body))
            return false;
        return ExtractPageTitle(body, title);
    } catch (...) {
        title.clear();
        return false;
    }
}

bool TPlatformPing::ExtractPageTitle(const QByteArray &body, QString &title)
{
    title.clear();

    // Both tags are searched from the start, letter case ignored: a closing tag before the
    // opening one gives an empty title.
    QByteArray upper(body.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < body.size(); ++i)
        upper[i] = AsciiUpper(body[i]);
    const qsizetype open = upper.indexOf("<TITLE>");
    const qsizetype close = upper.indexOf("</TITLE>");
    if (open < 0 || close < 0)
        return false;

    qsizetype first = open + 7;
    qsizetype last = close;
    while (first < last && IsBlankOrControl(body[first]))
        ++first;
    while (last > first && IsBlankOrControl(body[last - 1]))
        --last;

    // Line ends inside (CR LF, LF or a lone CR) become CR LF.  A page chooses its own title,
    // so only the first MaxTitleLength characters are kept, whatever the page holds.
    const qsizetype maxBytes = 4 * MaxTitleLength;
    QByteArray part;
    part.reserve(std::min<qsizetype>(last - first, maxBytes) + 2);
    for (qsizetype i = first; i < last && part.size() < maxBytes; ++i) {
        const char c = body[i];
        if (c == '\r' || c == '\n') {
            part.append("\r\n");
            if (c == '\r' && i + 1 < last && body[i + 1] == '\n')
                ++i;
        } else {
            part.append(c);
        }
    }
    if (part.size() > maxBytes) {
        // Never cut inside a UTF-8 sequence, which would make the title read as Latin-1.
        qsizetype cut = maxBytes;
        while (cut > 0 && (static_cast<unsigned char>(part[cut]) & 0xC0) == 0x80)
            --cut;
        part.truncate(cut);
    }
    title = TextFromDeviceBytes(part);
    if (title.size() > MaxTitleLength) {
        title.truncate(MaxTitleLength);
        if (title.back().isHighSurrogate())
            title.chop(1);
    }
    return true;
}

bool TPlatformPing::HttpGet(const QString &url, QByteArray &body)
{
    body.clear();
    THttpRequest request;
    request.Url = url;
    request.Limits = HttpLimits();
    request.Version = THttpRequest::TVersion::Http10;
    request.Schemes = "http";
    request.AnyStatus = true;
    // Cheap embedded servers answer without a status line or break off early: what came
    // is searched.
    request.AllowHttp09 = true;
    request.KeepPartialBody = true;
    THttpResponse response;
    if (!THttpClient::Get(request, response))
        return false;
    body = std::move(response.Body);
    return true;
}

void TPlatformIfNameMap::Reload()
{
    m_names.clear();
}

QString TPlatformIfNameMap::FriendlyName(const QString &ifName) const
{
    for (const auto &entry : m_names) {
        if (entry.first.compare(ifName, Qt::CaseInsensitive) == 0)
            return entry.second;
    }
    return {};
}

void TPlatformIfNameMap::SetFriendlyName(const QString &ifName, const QString &friendly)
{
    for (auto &entry : m_names) {
        if (entry.first.compare(ifName, Qt::CaseInsensitive) == 0) {
            entry.second = friendly;
            return;
        }
    }
    m_names.append({ifName, friendly});
}

QString AdapterDisplayName(const QString &ifName)
{
    const QString friendly = IfNameMap().FriendlyName(ifName);
    QByteArray name = (friendly.isEmpty() ? ifName : friendly).toUtf8();
    if (name.size() > 32) {
        qsizetype cut = 32;
        // Never end inside a multi-byte character: back off to the start of the character the
        // cut would split.
        if ((static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) {
            while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
                --cut;
        }
        name.truncate(cut);
    }
    if (name.size() == 32) {
        const qsizetype blank = name.lastIndexOf(' ');
        if (blank >= 0)
            name.truncate(blank);
    }
    return QString::fromUtf8(name);
}
