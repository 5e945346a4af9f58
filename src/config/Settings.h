#pragma once

#include "net/IPv4PairList.h"
#include "types/DateTime.h"
#include "types/ListColumns.h"

#include <QChar>
#include <QString>
#include <array>
#include <optional>

// Every value the settings file holds besides the device cache, each with its default.  The
// main window keeps one of these for the whole run; LoadSettings fills it and SaveSettings
// writes it back (see SettingsFile.h).
struct TSettings
{
    // General
    int RescanFreq = 30;      // minutes between scheduled scans; 0: none
    TDateTime NextRescan = 0; // when the next scheduled scan is due; whole-day part 0: none
    QString IfName;           // the chosen adapter; empty: none chosen
    int MaxThreads = 16;      // devices probed at the same time (not clamped on loading)
    bool MinToTray = false;
    int SortColumn = 0; // main list; one past its last column: by the devices' state
    bool SortDesc = false;
    QString SoundAlert; // sound file played on unknown devices; empty: none
    // How an alert shows: as a desktop notification (the own notice where the desktop runs no
    // notification service), as the program's own notice, or both.
    enum TAlertDisplay
    {
        AlertAsNotification = 0,
        AlertAsNotice = 1,
        AlertAsBoth = 2
    };
    int AlertDisplay = AlertAsNotification;
    // The language section named in the file after loading; empty when the file names none or
    // names one that does not exist (the first-run choice is then due).  SaveSettings writes the
    // language object's current language, not this field.
    QString Language;

    // DevMan
    int DevManSortColumn = 0; // one past the last column: by the devices' state
    bool DevManSortDesc = false;

    // AutoUpdate
    bool AutoUpdateEnabled = true;
    TDateTime AutoUpdateChecked = 0;

    // Advanced
    TIPv4PairList CustomRanges; // empty: the adapter's own subnet is scanned
    bool GetPageTitle = false;
    bool FastSweep = true; // all addresses probed at once instead of one per worker
    // ARP requests a second of the fast sweep where the program may send raw frames: about
    // 1.3 Mbit/s on the wire, a small part of even a slow Wi-Fi network's broadcast capacity.
    int ArpRate = DefaultArpRate;
    static constexpr int DefaultArpRate = 2000;
    static constexpr int MinArpRate = 100;
    static constexpr int MaxArpRate = 10000;
    // The name sources asked at a scan's end besides the resolver.
    bool MdnsNames = true;
    bool NetBiosNames = true;
    bool UpnpNames = true;
    bool EnableMail = false;
    QString MailServer; // host or address, optionally ":port"
    QString Recipients; // comma-separated
    QString MailUserName;
    QString MailPassword;   // kept in the secret store where there is one, see SettingsFile.h
    int MailConnection = 0; // 0 regular, 1 STARTTLS, 2 TLS

    // Push: each alert also goes to the push services switched on (see alert/PushSender.h).
    bool NtfyEnabled = false;
    QString NtfyServer; // http(s) URL of the ntfy server, e.g. https://ntfy.sh
    QString NtfyTopic;
    QString NtfyToken; // optional access token; kept in the secret store like the password
    bool GotifyEnabled = false;
    QString GotifyServer; // http(s) URL of the Gotify server
    QString GotifyToken;  // the application's token; kept in the secret store
    bool WebhookEnabled = false;
    QString WebhookURL; // http(s) URL that gets the alert as JSON

    // History
    int GoneAfter = 2;  // finished scans in a row that miss a watched device before it counts as gone
    int KeepDays = 365; // days the history keeps events and presence; 0: for ever
    static constexpr int MinGoneAfter = 1;
    static constexpr int MaxGoneAfter = 100;
    static constexpr int MaxKeepDays = 3650;
    // When unknown devices raise the alert: at the end of every scan that finds them, or only
    // when one of them is new or back.
    enum TUnknownAlert
    {
        UnknownAlertEveryScan = 0,
        UnknownAlertNewOrBack = 1,
    };
    int UnknownAlert = UnknownAlertEveryScan;

    // Unknown devices with a private (locally administered) MAC: alert as for any unknown device;
    // list them and record them in the history without an alert; or ignore them (not listed, not
    // remembered, not recorded).  A device marked known or watched is never ignored.
    enum TPrivateUnknown
    {
        PrivateUnknownAlert = 0,
        PrivateUnknownListOnly = 1,
        PrivateUnknownIgnore = 2,
    };
    int PrivateUnknown = PrivateUnknownAlert;
    // Unknown devices (neither known nor watched) not seen for this many days are forgotten, those
    // with a vendor's MAC and those with a private one each by their own count; 0: never.
    int ForgetUnknownDays = 0;
    int ForgetPrivateDays = 30;
    static constexpr int MaxForgetDays = 3650;

    // View: the separator of the MAC form shown in the lists, '-', ':' or null for none.
    QChar MACDelimiter = QLatin1Char('-');
    // Column widths of the main list; absent when the file has no readable value (the window
    // keeps the column's current width).  SaveSettings writes the present ones.
    std::array<std::optional<int>, TListColumns::ColumnCount> ColWidth;

    // Window: absent values take the defaults of PlaceMainWindow (WindowPlacement.h).
    // SaveSettings writes the present ones.
    std::optional<int> WindowLeft;
    std::optional<int> WindowTop;
    std::optional<int> WindowWidth;
    std::optional<int> WindowHeight;
    bool WindowMaximized = false;
};
