#include "SettingKeys.h"

#include "config/XMLConfig.h"

namespace {

template <class... Fs> struct Overloaded : Fs...
{
    using Fs::operator()...;
};
template <class... Fs> Overloaded(Fs...) -> Overloaded<Fs...>;

QString colWidthKey(int column)
{
    return QStringLiteral("View/ColWidth") + QString::number(column);
}

std::vector<TSettingKey> makeKeys()
{
    using Rule = TSettingKey::Rule;
    const auto plain = [](const char *key, TSettingKey::Member member) {
        return TSettingKey{QString::fromLatin1(key), member, std::nullopt};
    };
    const auto special = [](const char *key, Rule rule) {
        return TSettingKey{QString::fromLatin1(key), std::monostate(), rule};
    };
    std::vector<TSettingKey> keys = {
        plain("General/RescanFreq", &TSettings::RescanFreq),
        plain("General/NextRescan", &TSettings::NextRescan),
        plain("General/IfName", &TSettings::IfName),
        plain("General/MaxThreads", &TSettings::MaxThreads),
        plain("General/MinToTray", &TSettings::MinToTray),
        plain("General/SortColumn", &TSettings::SortColumn),
        plain("General/SortDesc", &TSettings::SortDesc),
        plain("General/SoundAlert", &TSettings::SoundAlert),
        plain("DevMan/SortColumn", &TSettings::DevManSortColumn),
        plain("DevMan/SortDesc", &TSettings::DevManSortDesc),
        special("General/Language", Rule::Language),
    };
    for (int column = 0; column < TListColumns::ColumnCount; ++column)
        keys.push_back({colWidthKey(column), TColumnWidth{column}, std::nullopt});
    const std::vector<TSettingKey> rest = {
        plain("Window/Left", &TSettings::WindowLeft),
        plain("Window/Top", &TSettings::WindowTop),
        plain("Window/Width", &TSettings::WindowWidth),
        plain("Window/Height", &TSettings::WindowHeight),
        plain("Window/Maximized", &TSettings::WindowMaximized),
        plain("AutoUpdate/Enabled", &TSettings::AutoUpdateEnabled),
        plain("AutoUpdate/Checked", &TSettings::AutoUpdateChecked),
        special("Advanced/CustRange", Rule::CustomRanges),
        plain("Advanced/GetPageTitle", &TSettings::GetPageTitle),
        plain("Advanced/FastSweep", &TSettings::FastSweep),
        plain("Advanced/ArpRate", &TSettings::ArpRate),
        plain("Advanced/EnableMail", &TSettings::EnableMail),
        plain("Advanced/MailServer", &TSettings::MailServer),
        plain("Advanced/Recipients", &TSettings::Recipients),
        plain("Advanced/MailUserName", &TSettings::MailUserName),
        special("Advanced/MailPassword", Rule::MailPassword),
        plain("Advanced/MailConnection", &TSettings::MailConnection),
        special("View/MACDelim", Rule::MACDelimiter),
    };
    keys.insert(keys.end(), rest.begin(), rest.end());
    return keys;
}

} // namespace

const std::vector<TSettingKey> &SettingKeys()
{
    static const std::vector<TSettingKey> keys = makeKeys();
    return keys;
}

const QString &SettingKeyOf(TSettingKey::Rule rule)
{
    for (const TSettingKey &entry : SettingKeys()) {
        if (entry.Special == rule)
            return entry.Key;
    }
    Q_UNREACHABLE();
}

void ReadPlainSettings(const TXMLConfig &store, TSettings &settings)
{
    static const TSettings defaults{};
    for (const TSettingKey &entry : SettingKeys()) {
        const QString &key = entry.Key;
        std::visit(Overloaded{
                       [](std::monostate) {},
                       [&](int TSettings::*m) { settings.*m = store.GetInteger(key, defaults.*m); },
                       [&](bool TSettings::*m) { settings.*m = store.GetBoolean(key, defaults.*m); },
                       [&](QString TSettings::*m) { settings.*m = store.GetText(key, defaults.*m); },
                       [&](TDateTime TSettings::*m) { settings.*m = store.GetDateTime(key, defaults.*m); },
                       [&](std::optional<int> TSettings::*m) { settings.*m = store.GetOptionalInteger(key); },
                       [&](TColumnWidth c) { settings.ColWidth[c.Column] = store.GetOptionalInteger(key); },
                   },
                   entry.Value);
    }
}

void WritePlainSetting(TXMLConfig &store, const TSettingKey &entry, const TSettings &settings)
{
    const auto setOptional = [&](const std::optional<int> &value) {
        if (value)
            store.SetInteger(entry.Key, *value);
    };
    std::visit(Overloaded{
                   [](std::monostate) {},
                   [&](int TSettings::*m) { store.SetInteger(entry.Key, settings.*m); },
                   [&](bool TSettings::*m) { store.SetBoolean(entry.Key, settings.*m); },
                   [&](QString TSettings::*m) { store.SetText(entry.Key, settings.*m); },
                   [&](TDateTime TSettings::*m) { store.SetDateTime(entry.Key, settings.*m); },
                   [&](std::optional<int> TSettings::*m) { setOptional(settings.*m); },
                   [&](TColumnWidth c) { setOptional(settings.ColWidth[c.Column]); },
               },
               entry.Value);
}

bool SamePlainSetting(const TSettingKey &entry, const TSettings &a, const TSettings &b)
{
    return std::visit(Overloaded{
                          [](std::monostate) { return true; },
                          [&](TColumnWidth c) { return a.ColWidth[c.Column] == b.ColWidth[c.Column]; },
                          [&](auto TSettings::*m) { return a.*m == b.*m; },
                      },
                      entry.Value);
}

void CopyPlainSetting(const TSettingKey &entry, const TSettings &from, TSettings &to)
{
    std::visit(Overloaded{
                   [](std::monostate) {},
                   [&](TColumnWidth c) { to.ColWidth[c.Column] = from.ColWidth[c.Column]; },
                   [&](auto TSettings::*m) { to.*m = from.*m; },
               },
               entry.Value);
}
