/*
 * Runs the headless device commands on the settings file: it loads the file in place, dispatches
 * on the parsed command, and saves only after a command that changes the cache. Each MAC argument
 * goes through devicesGiven, which throws KesError before the cache operation is called, so the
 * catch turns a bad argument into exit 2 with nothing written. The listings (--devices, --events)
 * write tab-separated text or one JSON document to standard output and return without saving.
 * Adopt and Export also return on their own. Only Import builds a report line, which is printed
 * after the save succeeds.
 */
#include "DeviceCommand.h"

#include "CommandSettings.h"

#include "config/DeviceFile.h"
#include "lang/KesError.h"
#include "lang/LangClass.h"
#include "net/IPv4.h"
#include "net/NetPlatform.h"
#include "net/VendorTable.h"
#include "session/JsonReport.h"
#include "session/WatchSession.h"
#include "types/PlainText.h"

#include <QFileInfo>

#include <cstdio>

namespace {

// A stored time is pinned to the fixed UTC offset it has in local time, so the ISO text ends with
// that offset, such as +02:00 two hours east of UTC.
QString isoLocal(TDateTime value)
{
    const QDateTime local = DateTimeToQt(value);
    return local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODate);
}

// The MACs given, each one the cache holds; an error names the first that is not.
QList<THWAddr> devicesGiven(const TDeviceList &cache, const QStringList &texts)
{
    QList<THWAddr> addresses;
    for (const QString &text : texts) {
        const std::optional<THWAddr> address = ParseHWAddrText(text);
        // Each text is parsed before it is looked up. The first bad one throws, so the whole
        // command stops there; "12:34" gives "not a MAC address: 12:34".
        if (!address)
            throw KesError(QStringLiteral("not a MAC address: %1").arg(text));
        if (!cache.Contains(*address))
            throw KesError(QStringLiteral("no such remembered device: %1").arg(text));
        addresses.append(*address);
    }
    return addresses;
}

// The same text form for the UTC times of history events.
QString isoLocal(const QDateTime &utc)
{
    const QDateTime local = utc.toLocalTime();
    return local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODate);
}

// The events of the history from since on (any time when invalid), newest first, as --events
// prints them; the cache gives comments and is only read.  Nothing is created where there is no
// history yet.
QByteArray eventListing(TWatchSession &session, const QDateTime &since, bool json)
{
    THistoryStore &store = session.History();
    QList<THistoryEvent> events;
    // The existence check keeps a listing from creating a history file. Without one, the listing
    // is just the header, or an empty JSON report.
    if (QFileInfo::exists(store.FileName())) {
        events = store.Events(since);
        // The store reports a failed read through Problem rather than by throwing, so it is
        // checked after Events.
        if (!store.Problem().isEmpty())
            throw KesError(store.Problem());
    }
    const TDeviceList &cache = session.DeviceCache;
    if (json)
        return JsonReportText(EventsReportJson(events, cache));
    QString text =
        QStringLiteral("Time\tEvent\tMAC\tAddress\tName\tVendor\tComment\tGateway\tPrevious MAC\n");
    for (const THistoryEvent &e : events) {
        // A device the cache no longer holds still lists its events, with an empty comment.
        const TDeviceItem *item = cache.Find(e.HWAddr);
        // The previous-MAC field is empty for event kinds without one, so every row keeps nine
        // fields to match the header.
        const QStringList fields = {
            isoLocal(e.Time),
            HistoryEventKindText(e.Kind),
            FormatHWAddr(e.HWAddr),
            FormatIPv4(e.Address),
            PlainTextField(e.Name),
            PlainTextField(VendorOf(e.HWAddr)),
            PlainTextField(item ? item->Comment : QString()),
            e.Gateway ? QStringLiteral("yes") : QStringLiteral("no"),
            HasPreviousHWAddr(e.Kind) ? FormatHWAddr(e.PreviousHWAddr) : QString(),
        };
        text += fields.join(QLatin1Char('\t')) + QLatin1Char('\n');
    }
    return text.toUtf8();
}

} // namespace

QByteArray DeviceListingText(const TDeviceList &cache)
{
    QString text = QStringLiteral("MAC\tVendor\tLast seen\tKnown\tComment\n");
    for (const TDeviceItem &item : cache) {
        // A time that could not be read is left empty, never shown as the moment of reading.
        const std::optional<TDateTime> seen = item.SeenAt();
        // The vendor and comment go through PlainTextField, so their text cannot break the
        // tab-separated row.
        text += FormatHWAddr(item.HWAddr) + QLatin1Char('\t') + PlainTextField(VendorOf(item.HWAddr)) +
                QLatin1Char('\t') + (seen ? isoLocal(*seen) : QString()) + QLatin1Char('\t') +
                (item.Known ? QStringLiteral("yes") : QStringLiteral("no")) + QLatin1Char('\t') +
                PlainTextField(item.Comment) + QLatin1Char('\n');
    }
    return text.toUtf8();
}

int RunDeviceCommand(const TCommandLine &commandLine)
{
    // The session scans nothing here: its list stays empty.
    TDeviceModel list;
    TWatchSession session(list, PlatformProbes());
    TDeviceList &cache = session.DeviceCache;
    // An unreadable file ends the run before the command is looked at; the message is already
    // printed.
    if (!LoadCommandSettingsInPlace(session))
        return 2;

    const QStringList &args = commandLine.DeviceArguments;
    QString report;
    try {
        switch (commandLine.Devices) {
        // Nothing was asked, so nothing is saved.
        case TDeviceCommand::None:
            return 0;
        case TDeviceCommand::List: {
            const QByteArray text =
                commandLine.Json ? JsonReportText(DeviceListReportJson(cache, session.History().Remembered()))
                                 : DeviceListingText(cache);
            std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
            return 0;
        }
        case TDeviceCommand::Known:
        case TDeviceCommand::Unknown:
            // A single operation serves both commands: true marks the devices known for --known,
            // false marks them unknown for --unknown.
            MarkDevices(cache, devicesGiven(cache, args), commandLine.Devices == TDeviceCommand::Known);
            break;
        case TDeviceCommand::Comment:
            // The comment text is checked before the MAC, so a bad comment is reported even when
            // the MAC is also wrong.
            if (const QString problem = CommentProblem(args.at(1)); !problem.isEmpty())
                throw KesError(problem);
            // The one-element list makes devicesGiven check only the MAC; the text itself is not a
            // MAC.
            cache.SetComment(devicesGiven(cache, {args.at(0)}).first(), args.at(1));
            break;
        case TDeviceCommand::Watch:
        case TDeviceCommand::Unwatch:
            WatchDevices(cache, devicesGiven(cache, args), commandLine.Devices == TDeviceCommand::Watch);
            break;
        case TDeviceCommand::Events: {
            const QDateTime since =
                commandLine.Since.isValid() ? commandLine.Since.startOfDay() : QDateTime();
            const QByteArray text = eventListing(session, since, commandLine.Json);
            std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
            return 0;
        }
        case TDeviceCommand::Forget:
            ForgetDevices(cache, devicesGiven(cache, args));
            break;
        case TDeviceCommand::Adopt: {
            const QList<THWAddr> macs = devicesGiven(cache, args);
            // Both MACs must already be remembered. The same MAC given twice is refused here
            // before Adopt is called.
            if (macs[0] == macs[1])
                throw KesError(
                    QStringLiteral("the new and the old MAC address are the same: %1").arg(args[0]));
            // Saves and records the event itself.
            return session.Adopt(macs[0], macs[1]) ? 0 : 2;
        }
        case TDeviceCommand::Export:
            // Export only writes the named file, so the settings file is not saved.
            ExportDevices(cache, args.at(0));
            return 0;
        case TDeviceCommand::Import: {
            const TDeviceImportResult result = ImportDevices(cache, args.at(0));
            // Added 3, Updated 2, Skipped 1 and SkippedComments 1 give "5 devices merged (3 new, 2
            // updated), 2 skipped".
            report = QStringLiteral("%1 devices merged (%2 new, %3 updated), %4 skipped\n")
                         .arg(result.Added + result.Updated)
                         .arg(result.Added)
                         .arg(result.Updated)
                         .arg(result.Skipped + result.SkippedComments);
            const QString skipped = ImportSkippedMessage(result);
            if (!skipped.isEmpty())
                PrintCommandError(skipped);
            break;
        }
        }
    } catch (const KesError &error) {
        PrintCommandError(error.message());
        return 2;
    }
    // A failed save returns 2 before the import report, so no success line appears for a change
    // that was not stored.
    if (!session.Save())
        return 2; // the message is on standard error
    std::fputs(report.toLocal8Bit().constData(), stdout);
    return 0;
}
