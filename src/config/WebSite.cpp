/*
 * Builds every vendor address on one host name, which the environment variable replaces when it is
 * set and not empty; the home and translation pages use plain http, while the version file and the
 * download page use https.
 */
#include "WebSite.h"

#include <QByteArray>

QString VendorWebServer()
{
    const QByteArray host = qgetenv("KESTRONE_WEB_SERVER");
    return host.isEmpty() ? QStringLiteral("www.tarnwick.example") : QString::fromUtf8(host);
}

QString VendorHomePage()
{
    return QStringLiteral("http://") + VendorWebServer() + QStringLiteral("/products/kestrone/");
}

QString VendorTranslationPage()
{
    return VendorHomePage() + QStringLiteral("?uilang");
}

QString VendorVersionFileUrl()
{
    return QStringLiteral("https://") + VendorWebServer() + QStringLiteral("/products/kestrone/version.txt");
}

QString VendorDownloadPage()
{
    return QStringLiteral("https://") + VendorWebServer() + QStringLiteral("/products/kestrone/?from=auto");
}
