/*
 * Builds the table of every settings key and turns it into reading, writing, comparing and copying
 * of a TSettingsState. Each TSettingKey pairs the key text with a variant: a TSettings member
 * pointer, whose type picks the TXMLConfig getter and setter, or a column index into ColWidth, or
 * a TSpecialSetting whose four function pointers handle values that need more than the plain
 * encoding. ReadSettings, WriteSettings, SameSetting and CopySetting each walk the table from
 * SettingKeys and dispatch with std::visit over an Overloaded set of lambdas. SecretSettings names
 * the keys whose values go to the secret store.
 */
#include "SettingKeys.h"

#include "config/XMLConfig.h"
#include "lang/KesError.h"

namespace {

// Inherits every lambda's operator(), so std::visit calls the one whose parameter matches the
// variant's current alternative.
template <class... Fs> struct Overloaded : Fs...
{
    using Fs::operator()...;
};
// Deduction guide: lets Overloaded{lambda, ...} deduce Fs from the lambdas, whose types cannot be
// named.
template <class... Fs> Overloaded(Fs...) -> Overloaded<Fs...>;

// For example, column 3 gives "View/ColWidth3".
QString colWidthKey(int column)
{
    return QStringLiteral("View/ColWidth") + QString::number(column);
}

// The language named in the file; whether it exists is the loader's question.
const TSpecialSetting languageKey = {
    [](const QString &stored, TSettingsState &state) {
        // Both fields get the stored name, but Text, Same and Copy use only state.Language, so a
        // later change to Settings.Language is never written or compared.
        state.Language = stored;
        state.Settings.Language = stored;
        return QString();
    },
    [](const TSettingsState &state) { return state.Language; },
    [](const TSettingsState &a, const TSettingsState &b) { return a.Language == b.Language; },
    [](const TSettingsState &from, TSettingsState &to) { to.Language = from.Language; },
};

// The range list in its stored text form; one that does not parse gives an empty list.
const TSpecialSetting customRangesKey = {
    [](const QString &stored, TSettingsState &state) {
        // FromText throws KesError on text that does not parse; Clear then leaves an empty list
        // whatever FromText had done, and the message becomes a TSettingProblem in ReadSettings.
        try {
            state.Settings.CustomRanges.FromText(stored);
        } catch (const KesError &error) {
            state.Settings.CustomRanges.Clear();
            return error.message();
        }
        return QString();
    },
    [](const TSettingsState &state) { return state.Settings.CustomRanges.ToText(); },
    [](const TSettingsState &a, const TSettingsState &b) {
        // Compared through the text form, so two lists count as the same exactly when they would
        // be written the same.
        return a.Settings.CustomRanges.ToText() == b.Settings.CustomRanges.ToText();
    },
    [](const TSettingsState &from, TSettingsState &to) {
        to.Settings.CustomRanges = from.Settings.CustomRanges;
    },
};

// The password as the file holds it; the secret store is the settings file's business.
const TSpecialSetting mailPasswordKey = {
    [](const QString &stored, TSettingsState &state) {
        state.Settings.MailPassword = stored;
        return QString();
    },
    [](const TSettingsState &state) { return state.Settings.MailPassword; },
    [](const TSettingsState &a, const TSettingsState &b) {
        return a.Settings.MailPassword == b.Settings.MailPassword;
    },
    [](const TSettingsState &from, TSettingsState &to) {
        to.Settings.MailPassword = from.Settings.MailPassword;
    },
};

// One character of '-' or ':', or none; anything else reads as none.
const TSpecialSetting macDelimiterKey = {
    [](const QString &stored, TSettingsState &state) {
        // Only the first character counts and is read only after the empty check: ":x" keeps ':',
        // while "." or "" gives a null QChar.
        const QChar first = stored.isEmpty() ? QChar() : stored[0];
        state.Settings.MACDelimiter =
            (first == QLatin1Char('-') || first == QLatin1Char(':')) ? first : QChar();
        return QString();
    },
    [](const TSettingsState &state) {
        // A null delimiter is written as empty text, which the reader above turns back into null.
        return state.Settings.MACDelimiter.isNull() ? QString() : QString(state.Settings.MACDelimiter);
    },
    [](const TSettingsState &a, const TSettingsState &b) {
        return a.Settings.MACDelimiter == b.Settings.MACDelimiter;
    },
    [](const TSettingsState &from, TSettingsState &to) {
        to.Settings.MACDelimiter = from.Settings.MACDelimiter;
    },
};

// The order here is the order WriteSettings writes the keys: the general ones and the language,
// one row per column width, then the rest.
std::vector<TSettingKey> makeKeys()
{
    // The Member variant picks its alternative from the pointer's type; for example,
    // &TSettings::SortDesc becomes the bool TSettings::* alternative and &languageKey the special
    // one.
    const auto row = [](const char *key, TSettingKey::Member member) {
        return TSettingKey{QString::fromLatin1(key), member};
    };
    std::vector<TSettingKey> keys = {
        row("General/RescanFreq", &TSettings::RescanFreq),
        row("General/NextRescan", &TSettings::NextRescan),
        row("General/IfName", &TSettings::IfName),
        row("General/MaxThreads", &TSettings::MaxThreads),
        row("General/MinToTray", &TSettings::MinToTray),
        row("General/SortColumn", &TSettings::SortColumn),
        row("General/SortDesc", &TSettings::SortDesc),
        row("General/SoundAlert", &TSettings::SoundAlert),
        row("General/AlertDisplay", &TSettings::AlertDisplay),
        row("DevMan/SortColumn", &TSettings::DevManSortColumn),
        row("DevMan/SortDesc", &TSettings::DevManSortDesc),
        row("General/Language", &languageKey),
    };
    // Column widths live in an array, and its elements cannot be reached through a member pointer,
    // so each row holds the column index instead.
    for (int column = 0; column < TListColumns::ColumnCount; ++column)
        keys.push_back({colWidthKey(column), TColumnWidth{column}});
    const std::vector<TSettingKey> rest = {
        row("Window/Left", &TSettings::WindowLeft),
        row("Window/Top", &TSettings::WindowTop),
        row("Window/Width", &TSettings::WindowWidth),
        row("Window/Height", &TSettings::WindowHeight),
        row("Window/Maximized", &TSettings::WindowMaximized),
        row("AutoUpdate/Enabled", &TSettings::AutoUpdateEnabled),
        row("AutoUpdate/Checked", &TSettings::AutoUpdateChecked),
        row("Advanced/CustRange", &customRangesKey),
        row("Advanced/GetPageTitle", &TSettings::GetPageTitle),
        row("Advanced/FastSweep", &TSettings::FastSweep),
        row("Advanced/ArpRate", &TSettings::ArpRate),
        row("Advanced/MdnsNames", &TSettings::MdnsNames),
        row("Advanced/NetBiosNames", &TSettings::NetBiosNames),
        row("Advanced/UpnpNames", &TSettings::UpnpNames),
        row("Advanced/EnableMail", &TSettings::EnableMail),
        row("Advanced/MailServer", &TSettings::MailServer),
        row("Advanced/Recipients", &TSettings::Recipients),
        row("Advanced/MailUserName", &TSettings::MailUserName),
        row("Advanced/MailPassword", &mailPasswordKey),
        row("Advanced/MailConnection", &TSettings::MailConnection),
        row("View/MACDelim", &macDelimiterKey),
        row("History/GoneAfter", &TSettings::GoneAfter),
        row("History/KeepDays", &TSettings::KeepDays),
        row("History/UnknownAlert", &TSettings::UnknownAlert),
        row("History/PrivateUnknown", &TSettings::PrivateUnknown),
        row("History/ForgetUnknownDays", &TSettings::ForgetUnknownDays),
        row("History/ForgetPrivateDays", &TSettings::ForgetPrivateDays),
        row("Push/NtfyEnabled", &TSettings::NtfyEnabled),
        row("Push/NtfyServer", &TSettings::NtfyServer),
        row("Push/NtfyTopic", &TSettings::NtfyTopic),
        row("Push/NtfyToken", &TSettings::NtfyToken),
        row("Push/GotifyEnabled", &TSettings::GotifyEnabled),
        row("Push/GotifyServer", &TSettings::GotifyServer),
        row("Push/GotifyToken", &TSettings::GotifyToken),
        row("Push/WebhookEnabled", &TSettings::WebhookEnabled),
        row("Push/WebhookURL", &TSettings::WebhookURL),
    };
    // Appending the rest after the loop puts the width rows between the language and the window
    // keys.
    keys.insert(keys.end(), rest.begin(), rest.end());
    return keys;
}

} // namespace

const std::vector<TSettingKey> &SettingKeys()
{
    // A function-local static, so makeKeys runs once, even when first calls race, and
    // TSettingProblem can keep pointers into the table for the program's whole run.
    static const std::vector<TSettingKey> keys = makeKeys();
    return keys;
}

const std::vector<TSecretSetting> &SecretSettings()
{
    // The e-mail password must stay first: TSettingsFile::PasswordInFile reads m_secrets.front()
    // for it.
    static const std::vector<TSecretSetting> secrets = {
        {QStringLiteral("Advanced/MailPassword"), QStringLiteral("MailPassword"), &TSettings::MailPassword},
        {QStringLiteral("Push/NtfyToken"), QStringLiteral("NtfyToken"), &TSettings::NtfyToken},
        {QStringLiteral("Push/GotifyToken"), QStringLiteral("GotifyToken"), &TSettings::GotifyToken},
    };
    return secrets;
}

const TSecretSetting *FindSecretSetting(const QString &key)
{
    // Linear search by key text; a key that is not a secret gives nullptr.
    for (const TSecretSetting &secret : SecretSettings()) {
        if (secret.Key == key)
            return &secret;
    }
    return nullptr;
}

QList<TSettingProblem> ReadSettings(const TXMLConfig &store, TSettingsState &state)
{
    // Value-initialised once and shared by every call; its Settings give each getter's fallback,
    // and a special key's default comes from its Text entry applied to this state.
    static const TSettingsState defaults{};
    const TSettings &fallback = defaults.Settings;
    TSettings &settings = state.Settings;
    QList<TSettingProblem> problems;
    for (const TSettingKey &entry : SettingKeys()) {
        const QString &key = entry.Key;
        // The optional members and the column widths pass no fallback, so a missing or unreadable
        // value leaves the optional empty rather than taking a default.
        std::visit(Overloaded{
                       [&](int TSettings::*m) { settings.*m = store.GetInteger(key, fallback.*m); },
                       [&](bool TSettings::*m) { settings.*m = store.GetBoolean(key, fallback.*m); },
                       [&](QString TSettings::*m) { settings.*m = store.GetText(key, fallback.*m); },
                       [&](TDateTime TSettings::*m) { settings.*m = store.GetDateTime(key, fallback.*m); },
                       [&](std::optional<int> TSettings::*m) { settings.*m = store.GetOptionalInteger(key); },
                       [&](TColumnWidth c) { settings.ColWidth[c.Column] = store.GetOptionalInteger(key); },
                       [&](const TSpecialSetting *special) {
                           // A missing key reads as the default's text; for example, an absent
                           // "View/MACDelim" reads as "-" and sets '-'. A non-empty answer is
                           // recorded with the row's address, which stays valid because the table
                           // is static.
                           const QString problem =
                               special->Read(store.GetText(key, special->Text(defaults)), state);
                           if (!problem.isEmpty())
                               problems.append({&entry, problem});
                       },
                   },
                   entry.Value);
    }
    return problems;
}

void WriteSettings(TXMLConfig &store, const TSettingsState &state)
{
    const TSettings &settings = state.Settings;
    for (const TSettingKey &entry : SettingKeys()) {
        // An absent optional writes nothing, so no key is removed here and a value the store
        // already holds for that key stays as it is.
        const auto setOptional = [&](const std::optional<int> &value) {
            if (value)
                store.SetInteger(entry.Key, *value);
        };
        std::visit(
            Overloaded{
                [&](int TSettings::*m) { store.SetInteger(entry.Key, settings.*m); },
                [&](bool TSettings::*m) { store.SetBoolean(entry.Key, settings.*m); },
                [&](QString TSettings::*m) { store.SetText(entry.Key, settings.*m); },
                [&](TDateTime TSettings::*m) { store.SetDateTime(entry.Key, settings.*m); },
                [&](std::optional<int> TSettings::*m) { setOptional(settings.*m); },
                [&](TColumnWidth c) { setOptional(settings.ColWidth[c.Column]); },
                [&](const TSpecialSetting *special) { store.SetText(entry.Key, special->Text(state)); },
            },
            entry.Value);
    }
}

// The generic lambda only deduces for member pointers, so TColumnWidth and the special entries go
// to their own lambdas and all five member types compare with ==.
bool SameSetting(const TSettingKey &entry, const TSettingsState &a, const TSettingsState &b)
{
    return std::visit(
        Overloaded{
            [&](TColumnWidth c) { return a.Settings.ColWidth[c.Column] == b.Settings.ColWidth[c.Column]; },
            [&](const TSpecialSetting *special) { return special->Same(a, b); },
            [&](auto TSettings::*m) { return a.Settings.*m == b.Settings.*m; },
        },
        entry.Value);
}

void CopySetting(const TSettingKey &entry, const TSettingsState &from, TSettingsState &to)
{
    std::visit(Overloaded{
                   [&](TColumnWidth c) { to.Settings.ColWidth[c.Column] = from.Settings.ColWidth[c.Column]; },
                   [&](const TSpecialSetting *special) { special->Copy(from, to); },
                   [&](auto TSettings::*m) { to.Settings.*m = from.Settings.*m; },
               },
               entry.Value);
}
