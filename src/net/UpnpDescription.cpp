/*
 * Builds the SSDP search for root devices and reads the two kinds of answer: the search reply,
 * whose LOCATION header gives an http URL, and the device description XML fetched from it, from
 * which the root device's friendly name, manufacturer and model are taken. LocationAddress turns
 * such a URL's dotted host into a host-order address. All functions are static and share no state.
 */
#include "UpnpDescription.h"

#include "net/IPv4.h"

#include <QList>
#include <QUrl>
#include <QXmlStreamReader>

QByteArray TUpnpDescription::SearchRequest(int mxSeconds)
{
    return QByteArray("M-SEARCH * HTTP/1.1\r\n"
                      "HOST: 239.255.255.250:1900\r\n"
                      "MAN: \"ssdp:discover\"\r\n"
                      "MX: ") +
           QByteArray::number(mxSeconds) +
           "\r\n"
           "ST: upnp:rootdevice\r\n"
           "\r\n";
}

bool TUpnpDescription::ParseSearchReply(const QByteArray &reply, QString &location)
{
    location.clear();
    // The size check comes before the split, so an oversized reply costs no parsing.
    if (reply.size() > MaxReplyBytes)
        return false;
    const QList<QByteArray> lines = reply.split('\n');
    if (lines.isEmpty())
        return false;
    // simplified() collapses runs of blanks, so "HTTP/1.1  200 OK" still splits into "HTTP/1.1",
    // "200", "OK"; any status but exactly 200 is refused.
    const QList<QByteArray> status = lines[0].simplified().split(' ');
    if (status.size() < 2 || !status[0].toUpper().startsWith("HTTP/1.") || status[1] != "200")
        return false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        // The blank line ending the headers stops the search; trimmed() also removes the CR of
        // each line.
        if (line.isEmpty())
            break;
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0 || line.left(colon).trimmed().toUpper() != "LOCATION")
            continue;
        const QByteArray value = line.mid(colon + 1).trimmed();
        // Only the first LOCATION header counts: a bad value gives false without trying a later
        // one.
        if (value.isEmpty() || value.size() > MaxLocationLength)
            return false;
        const QUrl url(QString::fromLatin1(value), QUrl::StrictMode);
        if (!url.isValid() || url.scheme() != QLatin1String("http") || url.host().isEmpty())
            return false;
        location = url.toString();
        return true;
    }
    return false;
}

bool TUpnpDescription::LocationAddress(const QString &location, uint32_t &address)
{
    const QUrl url(location, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("http"))
        return false;
    const QString host = url.host();
    const QStringList parts = host.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    uint32_t value = 0;
    for (const QString &part : parts) {
        bool ok = false;
        const uint octet = part.toUInt(&ok);
        if (!ok || octet > 255 || part.isEmpty() || part.size() > 3)
            return false;
        value = (value << 8) | octet;
    }
    address = value;
    return true;
}

bool TUpnpDescription::ParseDescription(const QByteArray &xml, QString &friendlyName, QString &manufacturer,
                                        QString &modelName)
{
    friendlyName.clear();
    manufacturer.clear();
    modelName.clear();
    QXmlStreamReader reader(xml);
    int depth = 0;
    int deviceDepth = -1; // the depth of the first device element, once inside it
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            const QStringView name = reader.name();
            if (deviceDepth < 0) {
                if (name == QLatin1String("device"))
                    deviceDepth = depth;
                continue;
            }
            // Only direct children of the root device are read; fields of embedded devices, lying
            // deeper, are skipped.
            if (depth != deviceDepth + 1)
                continue;
            QString *field = name == QLatin1String("friendlyName")   ? &friendlyName
                             : name == QLatin1String("manufacturer") ? &manufacturer
                             : name == QLatin1String("modelName")    ? &modelName
                                                                     : nullptr;
            if (field) {
                *field = reader.readElementText(QXmlStreamReader::SkipChildElements);
                // The reader now stands past this element's end tag, which never arrives as an
                // EndElement token, so the depth is lowered here instead.
                --depth; // readElementText consumed the end element
            }
        } else if (token == QXmlStreamReader::EndElement) {
            if (depth == deviceDepth)
                return true; // the root device is read; embedded devices come inside it
            --depth;
        }
    }
    // Reached only when the end of the first device never came: true when a device was seen and
    // the reader found no error.
    return deviceDepth >= 0 && !reader.hasError();
}
