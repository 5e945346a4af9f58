#include "CommandLine.h"

bool IsHideSwitch(const QString &argument)
{
    return argument == QLatin1String("/hide") || argument == QLatin1String("-hide");
}

TCommandLine ParseCommandLine(const QStringList &arguments)
{
    TCommandLine result;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &arg = arguments[i];
        auto value = [&](const QString &option) -> QString {
            if (i + 1 >= arguments.size()) {
                result.Error = QStringLiteral("%1 needs a value").arg(option);
                return {};
            }
            return arguments[++i];
        };
        if (IsHideSwitch(arg))
            result.Hide = true;
        else if (arg == QLatin1String("--scan"))
            result.Scan = true;
        else if (arg == QLatin1String("--help") || arg == QLatin1String("-h"))
            result.Help = true;
        else if (arg == QLatin1String("--config"))
            result.ConfigFile = value(arg);
        else if (arg.startsWith(QLatin1String("--config=")))
            result.ConfigFile = arg.mid(9);
        else if (arg == QLatin1String("--fast"))
            result.Fast = true;
        else if (arg == QLatin1String("--interface"))
            result.InterfaceName = value(arg);
        else if (arg.startsWith(QLatin1String("--interface=")))
            result.InterfaceName = arg.mid(12);
        else if (arg.startsWith(QLatin1String("--")))
            result.Error = QStringLiteral("Unknown option: %1").arg(arg);
        // Anything else (the desktop may pass its own arguments) is left alone.
        if (!result.Error.isEmpty())
            break;
    }
    if (result.Error.isEmpty() && !result.InterfaceName.isEmpty() && !result.Scan)
        result.Error = QStringLiteral("--interface goes with --scan");
    if (result.Error.isEmpty() && result.Fast && !result.Scan)
        result.Error = QStringLiteral("--fast goes with --scan");
    return result;
}

QString CommandLineHelp()
{
    return QStringLiteral(
        "Usage: kestrone [/hide | -hide] [--config FILE]\n"
        "       kestrone --scan [--config FILE] [--interface NAME] [--fast]\n"
        "\n"
        "Kestrone watches the local network and warns about devices you have not marked known.\n"
        "\n"
        "  /hide, -hide       start with the main window hidden (in the notification area)\n"
        "  --config FILE      use FILE as the settings file instead of\n"
        "                     $XDG_CONFIG_HOME/Kestrone/Kestrone.cfg\n"
        "  --scan             scan once without a window: print the devices found (tab-separated,\n"
        "                     sorted by IP address), update the remembered devices, save the\n"
        "                     settings and send the alert e-mail when it is configured\n"
        "  --interface NAME   with --scan: scan this network adapter instead of the chosen one,\n"
        "                     for this run only\n"
        "  --fast             with --scan: probe all addresses at once (the fast sweep) for this\n"
        "                     run only, whatever the setting says\n"
        "  --help             show this text\n"
        "\n"
        "Exit codes of --scan: 0 every listed device is known, 1 unknown devices were listed,\n"
        "2 an error (the message is on standard error).\n");
}
