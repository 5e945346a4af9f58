#pragma once

#include "config/SettingsMerge.h"

#include <QList>
#include <QString>
#include <optional>
#include <variant>
#include <vector>

class TXMLConfig;

// One column width of the main list, "View/ColWidth<Column>".
struct TColumnWidth
{
    int Column = 0;
};

// A key whose value needs more than its encoding (the language, the custom ranges, the e-mail
// password, the MAC form): how it is read, written, compared and copied.  The entries work on
// the whole state because the language lives beside the settings there.
struct TSpecialSetting
{
    // Reads the stored text into state.  A value that does not read leaves the default and
    // gives the reader's message; an empty answer means it read.
    QString (*Read)(const QString &stored, TSettingsState &state);
    // The text to store.
    QString (*Text)(const TSettingsState &state);
    bool (*Same)(const TSettingsState &a, const TSettingsState &b);
    void (*Copy)(const TSettingsState &from, TSettingsState &to);
};

// One key of the settings file besides the device cache: where its value lives in TSettings and
// so how it is encoded (integer, boolean, text, date-time, integer that may be absent), or the
// entries of a special key.
struct TSettingKey
{
    using Member =
        std::variant<int TSettings::*, bool TSettings::*, QString TSettings::*, TDateTime TSettings::*,
                     std::optional<int> TSettings::*, TColumnWidth, const TSpecialSetting *>;

    QString Key;
    Member Value;
};

// Every settings key in the order the file is written.
const std::vector<TSettingKey> &SettingKeys();

// A key whose value is a secret (the e-mail password, the push services' tokens): kept in the
// desktop's secret store under StoreName where there is one, never listed with its value.
struct TSecretSetting
{
    QString Key;       // its key in the table
    QString StoreName; // its name in the secret store (for the default settings file)
    QString TSettings::*Value;
};
const std::vector<TSecretSetting> &SecretSettings();
const TSecretSetting *FindSecretSetting(const QString &key);

// A stored value that is there but did not read: its key's row and the reader's message.
struct TSettingProblem
{
    const TSettingKey *Entry = nullptr;
    QString Message;
};

// Reads every key into state.Settings and state.Language (state.Settings.Language too), the
// cache aside.  A missing value gives the default of TSettings{} (an absent optional for the
// optional ones) and so does one that does not read; the special keys' failures are answered.
// "Advanced/MailPassword" reads as it is in the file (empty while the secret store holds it).
QList<TSettingProblem> ReadSettings(const TXMLConfig &store, TSettingsState &state);
// Writes every key in order; an absent optional value is not written, the password is written
// as state.Settings.MailPassword stands.
void WriteSettings(TXMLConfig &store, const TSettingsState &state);
// Whether the key's value is the same in both.
bool SameSetting(const TSettingKey &entry, const TSettingsState &a, const TSettingsState &b);
// Copies the key's value.
void CopySetting(const TSettingKey &entry, const TSettingsState &from, TSettingsState &to);
