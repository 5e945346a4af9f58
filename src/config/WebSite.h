#pragma once

#include <QString>

// The vendor's web server, host name only.  The environment variable KESTRONE_WEB_SERVER
// replaces it (tests point it at loopback).
QString VendorWebServer();
// The home page opened by the "Web-Site" command.
QString VendorHomePage();
// The page that asks for help with translations, linked from the first-run language choice.
QString VendorTranslationPage();
// The update check's version file and the download page it offers: over https only, so that
// nobody on the path can offer a version or a download page of their own.
QString VendorVersionFileUrl();
QString VendorDownloadPage();
