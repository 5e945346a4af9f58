#pragma once

#include "config/Settings.h"

#include <QList>
#include <QString>
#include <cstdint>
#include <utility>

class TWatchSession;

// The settings of the key table as text, for the command line (--settings, --set,
// --set-password).  A value's text is the one the settings file stores: integers in decimal,
// "True" or "False", texts as they are, date-times in ISO 8601 with their UTC offset (empty for
// none), an absent value empty.

// The settings dialog's checks, shared with --set: each gives the message for the user, or the
// empty text when the input passes.
// Largest custom range accepted, in addresses.
constexpr uint64_t MaxCustomRangeSize = 65535;
// A custom range text as typed: it parses, and no range is larger than MaxCustomRangeSize (an
// empty text passes: the adapter's subnet is scanned).
QString CustomRangesProblem(const QString &text);
// E-mail switched on needs a server and a recipient.
QString MailSettingsProblem(bool enabled, const QString &server, const QString &recipients);

// A push service's address: empty, or an http or https URL that names a server.
QString PushUrlProblem(const QString &url);
// The Push page's check: every address well-formed, and each service switched on has its server
// (ntfy also its topic).
QString PushSettingsProblem(const TSettings &settings);

// One setting as --settings lists it.
struct TSettingText
{
    QString Key;
    QString Value; // a secret's is never given: "(hidden)" when one is stored, else empty
};

// Keys whose value is a secret (the e-mail password, the push tokens): listed without their value, set only
// through SetSecretSetting.
bool IsSecretSetting(const QString &key);

// Every key of the table in its order; language from the session's settings as loaded.
QList<TSettingText> SettingTexts(const TSettings &settings);

// Sets the values given (key, text), all or none, with the settings dialog's checks on the keys
// given: the bounds of its sliders and boxes, the adapter chosen from the machine's adapters, the
// custom ranges, the e-mail server and recipient, the push services' addresses.  Throws KesError with the
// message of the first value refused (the dialog's own where it has one), leaving the session's settings as
// they were.  A language given is selected in the language object, which the next save writes.
void SetSettingTexts(TWatchSession &session, const QList<std::pair<QString, QString>> &values);

// Sets a secret's value (the session's next save hands it to the secret store, or to the file
// where there is none).  Throws KesError for a key that is no secret.
void SetSecretSetting(TWatchSession &session, const QString &key, const QString &value);
