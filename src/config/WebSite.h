#pragma once

#include <QString>

// The vendor's web server, host name only.  The environment variable KESTRONE_WEB_SERVER
// replaces it (tests point it at loopback).
QString VendorWebServer();
// The home page opened by the "Web-Site" command.
QString VendorHomePage();
// The page that asks for help with translations, linked from the first-run language choice.
QString VendorTranslationPage();
