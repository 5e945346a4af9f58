/*
 * Parses the program's arguments into a TCommandLine in one pass, and holds the usage text. Device
 * commands are looked up in a table that says how many values each one takes; the settings
 * commands, plain switches and valued options follow in an if-chain. Parsing stops at the first
 * error. After the pass, the pairing rules between options are checked in a fixed order, and the
 * first broken rule gives the error. CommandLineOptions lists the long option names.
 */
#include "CommandLine.h"

// Exact, case-sensitive match of the three spellings, so "--hide=1" or "/HIDE" is not a hide
// switch.
bool IsHideSwitch(const QString &argument)
{
    return argument == QLatin1String("/hide") || argument == QLatin1String("-hide") ||
           argument == QLatin1String("--hide");
}

// Only the bare long names are listed; "-h", "/hide", "-hide" and the "--config=", "--interface="
// and "--since=" forms are not in the list.
QStringList CommandLineOptions()
{
    return {QStringLiteral("--hide"),       QStringLiteral("--config"),       QStringLiteral("--scan"),
            QStringLiteral("--interface"),  QStringLiteral("--fast"),         QStringLiteral("--devices"),
            QStringLiteral("--known"),      QStringLiteral("--unknown"),      QStringLiteral("--comment"),
            QStringLiteral("--forget"),     QStringLiteral("--export"),       QStringLiteral("--import"),
            QStringLiteral("--interfaces"), QStringLiteral("--json"),         QStringLiteral("--settings"),
            QStringLiteral("--set"),        QStringLiteral("--set-password"), QStringLiteral("--version"),
            QStringLiteral("--help"),       QStringLiteral("--watch"),        QStringLiteral("--unwatch"),
            QStringLiteral("--events"),     QStringLiteral("--since"),        QStringLiteral("--adopt")};
}

namespace {

// One device command: its name on the command line, the command it sets, and how many values
// follow it.
struct TDeviceOption
{
    const char *name;
    TDeviceCommand command;
    int count; // values it takes; -1: one or more, up to the next option
};

// Counts are 0 for the listing commands, 1 for a file name, 2 for the pairs (MAC and text, new and
// old MAC) and -1 for the MAC lists.
const TDeviceOption deviceOptions[] = {
    {"--devices", TDeviceCommand::List, 0},     {"--known", TDeviceCommand::Known, -1},
    {"--unknown", TDeviceCommand::Unknown, -1}, {"--comment", TDeviceCommand::Comment, 2},
    {"--forget", TDeviceCommand::Forget, -1},   {"--export", TDeviceCommand::Export, 1},
    {"--import", TDeviceCommand::Import, 1},    {"--watch", TDeviceCommand::Watch, -1},
    {"--unwatch", TDeviceCommand::Unwatch, -1}, {"--events", TDeviceCommand::Events, 0},
    {"--adopt", TDeviceCommand::Adopt, 2},
};

// A linear search by exact name; it returns nullptr for anything that is not a device command.
const TDeviceOption *findDeviceOption(const QString &arg)
{
    for (const TDeviceOption &option : deviceOptions) {
        if (arg == QLatin1String(option.name))
            return &option;
    }
    return nullptr;
}

} // namespace

// Each result field is set by its own option, and a repeated valued option such as --config keeps
// the last value; Error holds the first message (in English), with the other fields left as far as
// parsing got.
TCommandLine ParseCommandLine(const QStringList &arguments)
{
    TCommandLine result;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &arg = arguments[i];
        if (const TDeviceOption *option = findDeviceOption(arg)) {
            // Any second device command is refused, even the same one again, because
            // DeviceArguments belongs to a single command.
            if (result.Devices != TDeviceCommand::None) {
                result.Error = QStringLiteral("Only one device command at a time: %1").arg(arg);
                break;
            }
            result.Devices = option->command;
            if (option->count < 0) {
                // Example: "--known A B --json" takes A and B, and the loop meets --json on its
                // next turn.
                while (i + 1 < arguments.size() && !arguments[i + 1].startsWith(QLatin1String("--")))
                    result.DeviceArguments.append(arguments[++i]);
            } else {
                // Fixed values are taken as they are, so a comment may begin with "--"; MACs never do.
                const bool macs = option->command == TDeviceCommand::Adopt;
                // The loop also stops at the end of the arguments, which can leave fewer values
                // than the count for the check below; for --adopt, an argument starting with "--"
                // ends it early too.
                for (int n = 0; n < option->count && i + 1 < arguments.size() &&
                                !(macs && arguments[i + 1].startsWith(QLatin1String("--")));
                     ++n)
                    result.DeviceArguments.append(arguments[++i]);
            }
            // A count of 0 never fails; -1 needs at least one value, and a fixed count needs
            // exactly that many. Example: "--comment MAC" at the end gives one value, 1 < 2, so
            // the error asks for a MAC address and a text.
            if (option->count != 0 &&
                (result.DeviceArguments.isEmpty() ||
                 (option->count > 0 && result.DeviceArguments.size() < option->count))) {
                // Adopt is tested first because it shares the count 2 with --comment but needs a
                // different message.
                result.Error =
                    option->command == TDeviceCommand::Adopt
                        ? QStringLiteral("%1 needs the new and the old MAC address").arg(arg)
                    : option->count == 2 ? QStringLiteral("%1 needs a MAC address and a text").arg(arg)
                    : option->count == 1 ? QStringLiteral("%1 needs a file name").arg(arg)
                                         : QStringLiteral("%1 needs one or more MAC addresses").arg(arg);
                break;
            }
            continue;
        }
        if (arg == QLatin1String("--settings") || arg == QLatin1String("--set") ||
            arg == QLatin1String("--set-password")) {
            // As with the device commands, only one of the three settings commands may appear.
            if (result.Settings != TSettingsCommand::None) {
                result.Error = QStringLiteral("Only one settings command at a time: %1").arg(arg);
                break;
            }
            if (arg == QLatin1String("--settings")) {
                result.Settings = TSettingsCommand::List;
            } else if (arg == QLatin1String("--set-password")) {
                result.Settings = TSettingsCommand::SetPassword;
                // The KEY is the next argument whatever it looks like; only running out of
                // arguments is an error here.
                if (i + 1 >= arguments.size()) {
                    result.Error =
                        QStringLiteral("--set-password needs a KEY (the password comes from standard input)");
                    break;
                }
                result.SettingsArguments.append(arguments[++i]);
            } else {
                // Pairs up to the next option in a key's place; a value is taken as it is.
                result.Settings = TSettingsCommand::Set;
                // Example: "--set A 1 B" appends A and 1, then B with nothing after it, so the
                // error reads "--set: B needs a VALUE".
                while (i + 1 < arguments.size() && !arguments[i + 1].startsWith(QLatin1String("--"))) {
                    result.SettingsArguments.append(arguments[++i]);
                    if (i + 1 >= arguments.size()) {
                        result.Error = QStringLiteral("--set: %1 needs a VALUE").arg(arguments[i]);
                        break;
                    }
                    result.SettingsArguments.append(arguments[++i]);
                }
                // --set followed at once by an option, or by the end of the arguments, takes no
                // pair at all.
                if (result.Error.isEmpty() && result.SettingsArguments.isEmpty())
                    result.Error = QStringLiteral("--set needs a KEY and a VALUE");
                if (!result.Error.isEmpty())
                    break;
            }
            continue;
        }
        // Takes the next argument as the value even when it begins with "--", so "--config --scan"
        // uses "--scan" as the file name. At the end of the arguments it sets Error and returns an
        // empty string, and the check at the bottom of the loop then stops parsing.
        auto value = [&](const QString &option) -> QString {
            if (i + 1 >= arguments.size()) {
                result.Error = QStringLiteral("%1 needs a value").arg(option);
                return {};
            }
            return arguments[++i];
        };
        // For --config and --interface a later occurrence overwrites an earlier one; "--config="
        // is 9 characters and "--interface=" is 12, so mid() keeps what follows the "=", which may
        // be empty.
        if (IsHideSwitch(arg))
            result.Hide = true;
        else if (arg == QLatin1String("--scan"))
            result.Scan = true;
        else if (arg == QLatin1String("--help") || arg == QLatin1String("-h"))
            result.Help = true;
        else if (arg == QLatin1String("--version"))
            result.Version = true;
        else if (arg == QLatin1String("--interfaces"))
            result.Interfaces = true;
        else if (arg == QLatin1String("--config"))
            result.ConfigFile = value(arg);
        else if (arg.startsWith(QLatin1String("--config=")))
            result.ConfigFile = arg.mid(9);
        else if (arg == QLatin1String("--fast"))
            result.Fast = true;
        else if (arg == QLatin1String("--json"))
            result.Json = true;
        else if (arg == QLatin1String("--since") || arg.startsWith(QLatin1String("--since="))) {
            // "--since=" is 8 characters, so mid(8) is the text after the "="; without "=" the
            // next argument is taken, and when there is none the value helper has already set the
            // error, which the Error check below keeps.
            const QString text = arg.contains(QLatin1Char('=')) ? arg.mid(8) : value(arg);
            result.Since = QDate::fromString(text, Qt::ISODate);
            // Besides passing Qt's ISO parse, the text must be exactly 10 characters long, the
            // length of YYYY-MM-DD.
            if (result.Error.isEmpty() && (!result.Since.isValid() || text.size() != 10))
                result.Error = QStringLiteral("--since needs a date as YYYY-MM-DD: %1").arg(text);
        } else if (arg == QLatin1String("--interface"))
            result.InterfaceName = value(arg);
        else if (arg.startsWith(QLatin1String("--interface=")))
            result.InterfaceName = arg.mid(12);
        else if (arg.startsWith(QLatin1String("--")))
            result.Error = QStringLiteral("Unknown option: %1").arg(arg);
        // Anything else (the desktop may pass its own arguments) is left alone.
        if (!result.Error.isEmpty())
            break;
    }
    // The pairing rules run only when parsing succeeded; each is guarded by an empty Error, so the
    // first broken rule in this order supplies the message.
    if (result.Error.isEmpty() && !result.InterfaceName.isEmpty() && !result.Scan)
        result.Error = QStringLiteral("--interface goes with --scan");
    if (result.Error.isEmpty() && result.Scan && result.Devices != TDeviceCommand::None)
        result.Error = QStringLiteral("--scan and the device commands go one at a time");
    // --interfaces refuses --scan and the device commands; the settings commands are refused by
    // the rule further down.
    if (result.Error.isEmpty() && result.Interfaces &&
        (result.Scan || result.Devices != TDeviceCommand::None))
        result.Error = QStringLiteral("--interfaces goes alone");
    if (result.Error.isEmpty() && result.Fast && !result.Scan)
        result.Error = QStringLiteral("--fast goes with --scan");
    if (result.Error.isEmpty() && result.Settings != TSettingsCommand::None &&
        (result.Scan || result.Interfaces || result.Devices != TDeviceCommand::None))
        result.Error = QStringLiteral("the settings commands go alone");
    // --json is accepted only with --scan, --devices or --events; with any other device command,
    // or with none, it is an error.
    if (result.Error.isEmpty() && result.Json && !result.Scan && result.Devices != TDeviceCommand::List &&
        result.Devices != TDeviceCommand::Events)
        result.Error = QStringLiteral("--json goes with --scan, --devices or --events");
    // A valid --since date is accepted only together with --events.
    if (result.Error.isEmpty() && result.Since.isValid() && result.Devices != TDeviceCommand::Events)
        result.Error = QStringLiteral("--since goes with --events");
    return result;
}

QString CommandLineHelp()
{
    // A fixed English text built from one string literal; nothing in it is translated or filled in
    // at run time.
    return QStringLiteral(
        "Usage: kestrone [--hide] [--config FILE]\n"
        "       kestrone --scan [--config FILE] [--interface NAME] [--fast] [--json]\n"
        "       kestrone DEVICE-COMMAND [--config FILE]\n"
        "       kestrone --settings | --set KEY VALUE... | --set-password KEY [--config FILE]\n"
        "\n"
        "Kestrone watches the local network and warns about devices you have not marked known.\n"
        "\n"
        "  --hide             start with the main window hidden (in the notification area);\n"
        "                     also written /hide or -hide\n"
        "  --config FILE      use FILE as the settings file instead of\n"
        "                     $XDG_CONFIG_HOME/Kestrone/Kestrone.cfg\n"
        "  --scan             scan once without a window: print the devices found (tab-separated,\n"
        "                     sorted by IP address), update the remembered devices, save the\n"
        "                     settings and send the alert e-mail when it is configured\n"
        "  --interface NAME   with --scan: scan this network adapter instead of the chosen one,\n"
        "                     for this run only; with none chosen, --scan takes the adapter of\n"
        "                     the default route (else the only one with an IPv4 address)\n"
        "  --interfaces       list the network adapters, tab-separated: name, display name,\n"
        "                     address/prefix, default route (yes/no)\n"
        "  --fast             with --scan: probe all addresses at once (the fast sweep) for this\n"
        "                     run only, whatever the setting says\n"
        "  --json             with --scan or --devices: print one JSON document instead of the\n"
        "                     tab-separated lines (described in the README; stable across\n"
        "                     releases)\n"
        "  --version          show the program's version\n"
        "  --help             show this text\n"
        "\n"
        "Device commands, on the remembered devices of the settings file:\n"
        "  --devices          list them, tab-separated under a header line: MAC (12 hex digits),\n"
        "                     vendor, last seen (ISO 8601 local time), known (yes/no), comment\n"
        "  --known MAC...     mark devices known\n"
        "  --unknown MAC...   mark devices unknown\n"
        "  --comment MAC TEXT set a device's comment (an empty TEXT clears it)\n"
        "  --forget MAC...    forget devices\n"
        "  --watch MAC...     tell when these devices go offline or come back (the watch mark)\n"
        "  --unwatch MAC...   take the watch mark off\n"
        "  --events [--since YYYY-MM-DD] [--json]\n"
        "                     list the events of the history, newest first, tab-separated under a\n"
        "                     header line: time (ISO 8601 local time), event (new, back, gone,\n"
        "                     mac-changed, adopted), MAC, address, name, vendor, comment,\n"
        "                     gateway (yes/no), previous MAC; --json prints one JSON document\n"
        "                     instead\n"
        "  --adopt NEW-MAC OLD-MAC\n"
        "                     the device under NEW-MAC is the one remembered under OLD-MAC (a\n"
        "                     phone or laptop with a new private address): it takes over the\n"
        "                     known mark, comment and watch mark, OLD-MAC is forgotten, and the\n"
        "                     history records an adopted event\n"
        "  --export FILE      write all of them to a device file (XML)\n"
        "  --import FILE      merge a device file (or another installation's settings file)\n"
        "A MAC is written as 12 hex digits, with \"-\", \":\" or nothing between the pairs.\n"
        "\n"
        "Settings:\n"
        "  --settings         list every setting, tab-separated: key (as General/RescanFreq),\n"
        "                     value; passwords are never shown\n"
        "  --set KEY VALUE... change settings with the checks of the settings dialog, all or none\n"
        "  --set-password KEY read a password or token (Advanced/MailPassword, Push/NtfyToken,\n"
        "                     Push/GotifyToken) from standard input and keep it in the secret\n"
        "                     store (in the settings file where there is none)\n"
        "\n"
        "Exit codes of --scan: 0 every listed device is known, 1 unknown devices were listed,\n"
        "2 an error (the message is on standard error; also an alert e-mail that could not be\n"
        "sent).  Device and settings commands: 0 done, 2 an error; on an error nothing is\n"
        "changed (a command with several MACs or values changes all or none).\n");
}
