#pragma once

#include "config/Settings.h"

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

// One key of the settings file besides the device cache: where its value lives in TSettings and
// so how it is encoded (integer, boolean, text, date-time, integer that may be absent).  Keys
// whose value needs more than its encoding name a rule and are read and written by hand.
struct TSettingKey
{
    enum class Rule
    {
        Language,     // written from the language object, selected when loaded
        CustomRanges, // the range list's stored text form
        MailPassword, // kept in the secret store where there is one
        MACDelimiter  // one character of '-', ':' or none
    };
    using Member = std::variant<std::monostate, int TSettings::*, bool TSettings::*, QString TSettings::*,
                                TDateTime TSettings::*, std::optional<int> TSettings::*, TColumnWidth>;

    QString Key;
    Member Value; // std::monostate for the keys with a rule
    std::optional<Rule> Special;
};

// Every settings key in the order the file is written.
const std::vector<TSettingKey> &SettingKeys();

// The key of the one entry with that rule.
const QString &SettingKeyOf(TSettingKey::Rule rule);

// Reads every key without a rule into settings; a missing or unreadable value gives the
// default of TSettings{} (an absent optional for the optional ones).
void ReadPlainSettings(const TXMLConfig &store, TSettings &settings);
// Writes one key without a rule; an absent optional value is not written.
void WritePlainSetting(TXMLConfig &store, const TSettingKey &entry, const TSettings &settings);
// Whether the value of a key without a rule is the same in both.
bool SamePlainSetting(const TSettingKey &entry, const TSettings &a, const TSettings &b);
// Copies the value of a key without a rule.
void CopyPlainSetting(const TSettingKey &entry, const TSettings &from, TSettings &to);
