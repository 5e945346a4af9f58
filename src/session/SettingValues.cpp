/*
 * Converts the settings table to and from the text the command line uses, and holds the settings
 * dialog's checks that --set shares. SettingTexts walks SettingKeys in order and uses std::visit
 * on each entry's variant to turn a member pointer, a column-width slot or a special setting into
 * text; secrets show only whether they are stored. SetSettingTexts edits a copy of the session's
 * settings. Each key is looked up and sent either to one of four special cases or to a typed
 * parser that throws KesError when it refuses the text. The e-mail and push checks then run, and
 * only after all of that does the copy replace the session's settings and a given language get
 * selected. Secret values change only through SetSecretSetting.
 */
#include "SettingValues.h"

#include "config/SettingKeys.h"
#include "config/StoredDateTime.h"
#include "lang/KesError.h"
#include "lang/LangClass.h"
#include "net/IPv4PairList.h"
#include "scan/DevManModel.h"
#include "session/WatchSession.h"
#include "types/PlainText.h"

#include <QSet>
#include <QUrl>

#include <algorithm>

#include <variant>

namespace {

// Combines several lambdas into one callable that has all their call operators, so std::visit runs
// the lambda whose parameter matches the variant's current alternative.
template <class... Fs> struct Overloaded : Fs...
{
    using Fs::operator()...;
};
// The deduction guide lets Overloaded{...} be built straight from lambdas, whose types cannot be
// named.
template <class... Fs> Overloaded(Fs...) -> Overloaded<Fs...>;

const TSecretSetting *findSecret(const QString &key)
{
    // Callers treat a null result as a key that is not a secret.
    return FindSecretSetting(key);
}

// The bounds the settings dialog and the lists give an integer; none for the others.
struct TBounds
{
    // The full "Section/Name" key, compared exactly with the key given.
    const char *key;
    // Inclusive lower bound.
    int low;
    // Inclusive upper bound.
    int high;
};
// Only parseInteger reads this table. An integer key that is not listed here accepts any value
// that parses as an int.
const TBounds bounds[] = {
    {"General/RescanFreq", 0, 60},
    {"General/MaxThreads", 1, TWatchSession::MaxWorkers},
    {"General/SortColumn", 0, TListColumns::SortByState},
    {"DevMan/SortColumn", 0, TDevManModel::SortByState},
    {"Advanced/ArpRate", TSettings::MinArpRate, TSettings::MaxArpRate},
    {"Advanced/MailConnection", 0, 2},
    {"History/GoneAfter", TSettings::MinGoneAfter, TSettings::MaxGoneAfter},
    {"History/KeepDays", 0, TSettings::MaxKeepDays},
    {"History/UnknownAlert", TSettings::UnknownAlertEveryScan, TSettings::UnknownAlertNewOrBack},
    {"History/PrivateUnknown", TSettings::PrivateUnknownAlert, TSettings::PrivateUnknownIgnore},
    {"History/ForgetUnknownDays", 0, TSettings::MaxForgetDays},
    {"History/ForgetPrivateDays", 0, TSettings::MaxForgetDays},
};

// Parsing comes first, then the bounds. Example: "General/RescanFreq" with " 61 " trims to 61,
// which is above 60, so the message quotes the untrimmed text and the bounds 0 and 60.
int parseInteger(const QString &key, const QString &text)
{
    bool ok = false;
    // toInt fails on fractions, on other characters and on values outside int, so ok is false for
    // "1.5" and for "99999999999".
    const int value = text.trimmed().toInt(&ok);
    if (!ok)
        throw KesError(QStringLiteral("%1: not a whole number: %2").arg(key, text));
    // Every entry is scanned with no break, so each entry with a matching key applies its bounds.
    for (const TBounds &b : bounds) {
        if (key == QLatin1String(b.key) && (value < b.low || value > b.high))
            throw KesError(QStringLiteral("%1: %2 is not between %3 and %4")
                               .arg(key, text, QString::number(b.low), QString::number(b.high)));
    }
    return value;
}

// The match ignores case, so "TRUE" and "false" pass; "1", "yes" and "" are refused.
bool parseBoolean(const QString &key, const QString &text)
{
    const QString word = text.trimmed();
    if (word.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (word.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    throw KesError(QStringLiteral("%1: not True or False: %2").arg(key, text));
}

// An empty or blank text stores 0 as "no time". SettingTexts writes 0 as empty, so a listed value
// reads back unchanged.
TDateTime parseDateTime(const QString &key, const QString &text)
{
    if (text.trimmed().isEmpty())
        return 0;
    // The trimmed text is parsed. When parsing fails, the error still quotes the raw text.
    if (const std::optional<TDateTime> value = ParseStoredDateTime(text.trimmed()))
        return *value;
    throw KesError(
        QStringLiteral("%1: not a date and time in ISO 8601 (2026-12-14T10:15:00+01:00): %2").arg(key, text));
}

// The dialog's check runs first, so refused text gets the dialog's message. Empty text passes the
// check and gives an empty list.
TIPv4PairList parseRanges(const QString &text)
{
    if (const QString problem = CustomRangesProblem(text); !problem.isEmpty())
        throw KesError(problem);
    TIPv4PairList ranges;
    ranges.FromText(text);
    return ranges;
}

// An adapter of the machine, as the dialog offers them: the name as the machine spells it.
QString chooseAdapter(const TWatchSession &session, const QString &text)
{
    // An empty name is refused before the adapters are queried.
    if (text.isEmpty())
        throw KesError(Translate(QStringLiteral("You must choose a network adapter")));
    QStringList names;
    QString chosen;
    // Names are matched without regard to case, but the machine's own spelling is stored. When
    // names differ only by case, the last match wins.
    for (const TIfItem &item : session.Adapters().Adapters) {
        names << item.Name;
        if (item.Name.compare(text, Qt::CaseInsensitive) == 0)
            chosen = item.Name;
    }
    // The message lists every adapter found, or "none" when the probes return none.
    if (chosen.isEmpty())
        throw KesError(
            QStringLiteral("General/IfName: no such network adapter: %1 (adapters: %2)")
                .arg(text, names.isEmpty() ? QStringLiteral("none") : names.join(QStringLiteral(", "))));
    return chosen;
}

// A special setting computes its text from a whole TSettingsState. Here one is built from the
// settings alone, taking the language from settings.Language.
QString specialText(const TSpecialSetting *special, const TSettings &settings)
{
    TSettingsState state;
    state.Settings = settings;
    state.Language = settings.Language;
    return special->Text(state);
}

// An absent value becomes the empty text, which SetSettingTexts reads back as nullopt.
QString integerText(const std::optional<int> &value)
{
    return value ? QString::number(*value) : QString();
}

} // namespace

// A text that FromText throws on returns that error's message. A text that parses but yields no
// range is refused too.
QString CustomRangesProblem(const QString &text)
{
    if (text.isEmpty())
        return {};
    TIPv4PairList ranges;
    try {
        ranges.FromText(text);
    } catch (const KesError &e) {
        return e.message();
    }
    if (ranges.IsEmpty())
        return Translate(QStringLiteral("No valid custom IP address ranges found"));
    for (const TIPv4PairItem &range : ranges) {
        // Each range is checked against MaxCustomRangeSize (65535): a range counting 65536
        // addresses is refused, one of 65535 passes. The message names the first range that is too
        // large.
        if (range.Count() > MaxCustomRangeSize)
            return Translate(QStringLiteral("Too large IP address range entered")) + QStringLiteral(": ") +
                   range.ToText();
    }
    return {};
}

// Only an enabled mailer is checked. Server and recipients are not trimmed here, so a
// blank-but-nonempty value passes.
QString MailSettingsProblem(bool enabled, const QString &server, const QString &recipients)
{
    if (enabled && (server.isEmpty() || recipients.isEmpty()))
        return Translate(QStringLiteral("Please specify your SMTP server and a recipient"));
    return {};
}

QString PushUrlProblem(const QString &url)
{
    const QString text = url.trimmed();
    if (text.isEmpty())
        return {};
    const QUrl parsed(text, QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    if (!parsed.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        parsed.host().isEmpty())
        return FormatText(
            Translate(QStringLiteral("Not a web address (http:// or https:// and a server): %s")), {text});
    return {};
}

// The addresses are checked first, in the order ntfy, Gotify, webhook, and the first bad one's
// message is returned. Then every enabled service needs a non-blank address, and ntfy a non-blank
// topic as well.
QString PushSettingsProblem(const TSettings &settings)
{
    for (const QString &url : {settings.NtfyServer, settings.GotifyServer, settings.WebhookURL}) {
        if (const QString problem = PushUrlProblem(url); !problem.isEmpty())
            return problem;
    }
    const bool missing = (settings.NtfyEnabled && (settings.NtfyServer.trimmed().isEmpty() ||
                                                   settings.NtfyTopic.trimmed().isEmpty())) ||
                         (settings.GotifyEnabled && settings.GotifyServer.trimmed().isEmpty()) ||
                         (settings.WebhookEnabled && settings.WebhookURL.trimmed().isEmpty());
    if (missing)
        return Translate(QStringLiteral("Please give the address of each push service you switch on (and the "
                                        "topic for ntfy)"));
    return {};
}

bool IsSecretSetting(const QString &key)
{
    return findSecret(key) != nullptr;
}

QList<TSettingText> SettingTexts(const TSettings &settings)
{
    QList<TSettingText> texts;
    for (const TSettingKey &entry : SettingKeys()) {
        // A secret is not converted through the variant, so its value never reaches the list.
        if (const TSecretSetting *secret = findSecret(entry.Key)) {
            texts.append(
                {entry.Key, (settings.*secret->Value).isEmpty() ? QString() : QStringLiteral("(hidden)")});
            continue;
        }
        // Each alternative yields the text the settings file stores for that type. Booleans give
        // the capitalised "True"/"False", which parseBoolean accepts back.
        const QString value =
            std::visit(Overloaded{
                           [&](int TSettings::*m) { return QString::number(settings.*m); },
                           [&](bool TSettings::*m) {
                               return settings.*m ? QStringLiteral("True") : QStringLiteral("False");
                           },
                           [&](QString TSettings::*m) { return settings.*m; },
                           [&](TDateTime TSettings::*m) {
                               return settings.*m == 0 ? QString() : FormatStoredDateTime(settings.*m);
                           },
                           [&](std::optional<int> TSettings::*m) { return integerText(settings.*m); },
                           [&](TColumnWidth c) { return integerText(settings.ColWidth[c.Column]); },
                           [&](const TSpecialSetting *special) { return specialText(special, settings); },
                       },
                       entry.Value);
        texts.append({entry.Key, value});
    }
    return texts;
}

// Nothing touches the session until every value and check has passed. Any throw leaves
// session.Settings as it was, and no language is selected.
void SetSettingTexts(TWatchSession &session, const QList<std::pair<QString, QString>> &values)
{
    TSettings settings = session.Settings;
    QString language;
    QSet<QString> given;
    for (const std::pair<QString, QString> &value : values) {
        // Named copies, not structured bindings: the lambdas below capture them.
        const QString &key = value.first;
        const QString &text = value.second;
        // Each value is looked up linearly in the key table.
        const auto entry = std::find_if(SettingKeys().begin(), SettingKeys().end(),
                                        [&](const TSettingKey &e) { return e.Key == key; });
        if (entry == SettingKeys().end())
            throw KesError(QStringLiteral("no such setting: %1 (kestrone --settings lists them)").arg(key));
        // Secrets are listed in the table but refused here.
        if (findSecret(key))
            throw KesError(QStringLiteral("%1 is a secret: set it with --set-password %1").arg(key));
        // Every key is recorded for the later checks. When a key is given twice, the later text
        // overwrites the earlier, but the key counts once.
        given.insert(key);
        // The adapter, language, custom ranges and MAC delimiter are handled by name before the
        // variant dispatch, because they need checks the generic parsers lack.
        if (key == QLatin1String("General/IfName")) {
            settings.IfName = chooseAdapter(session, text);
            continue;
        }
        if (key == QLatin1String("General/Language")) {
            // The language must appear in the language list exactly as given. It is held aside
            // until the end.
            if (!AppLanguage().ListLanguages().contains(text))
                throw KesError(FormatText(QStringLiteral("No such language: %s"), {text}));
            language = text;
            continue;
        }
        if (key == QLatin1String("Advanced/CustRange")) {
            settings.CustomRanges = parseRanges(text);
            continue;
        }
        if (key == QLatin1String("View/MACDelim")) {
            if (text != QLatin1String("-") && text != QLatin1String(":") && !text.isEmpty())
                throw KesError(QStringLiteral("View/MACDelim: \"-\", \":\" or empty, not %1").arg(text));
            // An empty text stores a null QChar; otherwise the single delimiter character is
            // stored.
            settings.MACDelimiter = text.isEmpty() ? QChar() : text[0];
            continue;
        }
        std::visit(Overloaded{
                       [&](int TSettings::*m) { settings.*m = parseInteger(key, text); },
                       [&](bool TSettings::*m) { settings.*m = parseBoolean(key, text); },
                       [&](QString TSettings::*m) { settings.*m = text; },
                       [&](TDateTime TSettings::*m) { settings.*m = parseDateTime(key, text); },
                       [&](std::optional<int> TSettings::*m) {
                           // Blank text clears the optional; anything else must pass parseInteger
                           // with its bounds.
                           settings.*m = text.trimmed().isEmpty()
                                             ? std::nullopt
                                             : std::optional<int>(parseInteger(key, text));
                       },
                       [&](TColumnWidth c) {
                           settings.ColWidth[c.Column] = text.trimmed().isEmpty()
                                                             ? std::nullopt
                                                             : std::optional<int>(parseInteger(key, text));
                       },
                       [&](const TSpecialSetting *) {
                           // Special settings are computed, so setting one is refused outright.
                           throw KesError(QStringLiteral("%1 cannot be set from the command line").arg(key));
                       },
                   },
                   entry->Value);
    }
    // The dialog's check of the e-mail page, when it is among the values given.
    const bool mailGiven = given.contains(QStringLiteral("Advanced/EnableMail")) ||
                           given.contains(QStringLiteral("Advanced/MailServer")) ||
                           given.contains(QStringLiteral("Advanced/Recipients"));
    // The mail check runs on the finished copy, and only when a mail key was given. A stored mail
    // setup that fails the check therefore does not block an unrelated --set.
    if (const QString problem =
            MailSettingsProblem(settings.EnableMail, settings.MailServer, settings.Recipients);
        mailGiven && !problem.isEmpty())
        throw KesError(problem);

    // The Push page's check, when one of its keys is among the values given.
    const bool pushGiven = std::any_of(given.cbegin(), given.cend(), [](const QString &key) {
        // Any key in the "Push/" section triggers the push page's check.
        return key.startsWith(QLatin1String("Push/"));
    });
    if (const QString problem = PushSettingsProblem(settings); pushGiven && !problem.isEmpty())
        throw KesError(problem);

    // This is the single point where the session's settings change.
    session.Settings = settings;
    // The language is selected only after all values were accepted. The language object, not
    // TSettings, carries it to the next save.
    if (!language.isEmpty())
        AppLanguage().SelectLanguage(language);
}

// The value is stored as given, with no check. It is written into the session's live settings
// through the secret's member pointer.
void SetSecretSetting(TWatchSession &session, const QString &key, const QString &value)
{
    const TSecretSetting *secret = findSecret(key);
    if (!secret)
        throw KesError(QStringLiteral("%1 is no secret: set it with --set %1 VALUE").arg(key));
    session.Settings.*secret->Value = value;
}
