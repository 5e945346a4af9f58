#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

// The device commands: the device manager's operations without a window.
enum class TDeviceCommand
{
    None,
    List,    // --devices
    Known,   // --known MAC...
    Unknown, // --unknown MAC...
    Comment, // --comment MAC TEXT
    Forget,  // --forget MAC...
    Export,  // --export FILE
    Import,  // --import FILE
    Watch,   // --watch MAC...
    Unwatch, // --unwatch MAC...
    Events,  // --events [--since YYYY-MM-DD] [--json]
    Adopt    // --adopt NEW-MAC OLD-MAC
};

// The settings commands.
enum class TSettingsCommand
{
    None,
    List,       // --settings
    Set,        // --set KEY VALUE [KEY VALUE...]
    SetPassword // --set-password KEY
};

// What the command line asks for.
struct TCommandLine
{
    bool Hide = false;       // "--hide", "/hide" or "-hide": start with the main window hidden
    bool Scan = false;       // --scan: one scan without a window, the rows on standard output
    bool Help = false;       // --help
    bool Version = false;    // --version
    bool Interfaces = false; // --interfaces: list the network adapters
    QString ConfigFile;      // --config FILE: another settings file
    QString InterfaceName;   // --interface NAME: scan this adapter (this run only)
    bool Fast = false;       // --fast: the fast sweep for this run
    bool Json = false;       // --json: --scan, --devices and --events print one JSON document
    TDeviceCommand Devices = TDeviceCommand::None;
    QStringList DeviceArguments; // the command's MACs, MAC and TEXT, NEW-MAC and OLD-MAC, or FILE, as given
    TSettingsCommand Settings = TSettingsCommand::None;
    QStringList SettingsArguments; // KEY VALUE pairs of --set, the KEY of --set-password
    QDate Since;                   // --since YYYY-MM-DD (with --events): events from that day on
    QString Error;                 // what was wrong with the command line; empty when nothing
};

// Whether an argument is the hide switch: a slash, a dash or two dashes followed by exactly
// "hide" (letter case matters).
bool IsHideSwitch(const QString &argument);
// Every option of the command line in its long form, as the help, the manual page and the shell
// completion list them.
QStringList CommandLineOptions();
// Reads the arguments (without the program name).
TCommandLine ParseCommandLine(const QStringList &arguments);
// The text of --help.
QString CommandLineHelp();
