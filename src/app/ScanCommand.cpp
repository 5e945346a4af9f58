#include "ScanCommand.h"

#include "CommandSettings.h"

#include "alert/AlertJournal.h"
#include "alert/PushSender.h"
#include "lang/KesError.h"
#include "lang/LangClass.h"
#include "mail/AlertReport.h"
#include "mail/MailSender.h"
#include "net/IPv4.h"
#include "net/NetPlatform.h"
#include "scan/ListExport.h"
#include "session/JsonReport.h"
#include "session/WatchSession.h"

#include <QCoreApplication>

#include <bit>
#include <cstdio>
#include <exception>
#include <unistd.h>

namespace {

// Sends the alert e-mail when it is configured; the reason it was not delivered, or empty.
QString SendCommandAlertMail(const TSettings &settings, const QStringList &lines, const QString &title)
{
    if (!AlertMailConfigured(settings))
        return {};
    const QString failed = Translate(QStringLiteral("E-mail sending failed"));
    QString failure;
    try {
        if (SendAlertMail(lines, title, settings.Recipients, settings.MailServer, settings.MailUserName,
                          settings.MailPassword, settings.MailConnection, &failure))
            return {};
    } catch (const KesError &error) {
        failure = error.message();
    } catch (const std::exception &error) {
        failure = QString::fromLocal8Bit(error.what());
    }
    return failure.isEmpty() ? failed : failed + QStringLiteral(": ") + failure;
}

// Sends the alert to the push services switched on; the reason one did not take it, or empty.
QString SendCommandPush(const TSettings &settings, const TAlert &alert)
{
    if (!TPushSender::Configured(settings))
        return {};
    const QString failure = TPushSender::Send(settings, alert);
    return failure.isEmpty() ? QString()
                             : Translate(QStringLiteral("The alert could not be sent to a push service")) +
                                   QStringLiteral(": ") + failure;
}

} // namespace

int RunScanCommand(const TCommandLine &commandLine, const TProbeFactory &probes)
{
    TDeviceModel model;
    TWatchSession session(model, probes);
    const TSessionLoad loaded = LoadCommandSettings(session);
    for (const QString &warning : loaded.Warnings)
        PrintCommandError(warning);

    // --interface and --fast are for this run only, and the rows (and the alert) go by IP address.
    TRunOverrides run;
    if (!commandLine.InterfaceName.isEmpty())
        run.IfName = commandLine.InterfaceName;
    if (commandLine.Fast)
        run.FastSweep = true;
    run.SortColumn = int(TDeviceModel::ColIPAddress);
    run.SortDesc = false;
    if (!run.IfName && session.Settings.IfName.isEmpty()) {
        // None chosen: the plain choice for this run, said on standard error and never stored.
        const TAdapterChoice choice = session.Adapters();
        if (choice.Default < 0) {
            QStringList names;
            for (const TIfItem &item : choice.Adapters)
                names << item.Name;
            PrintCommandError(
                Translate(QStringLiteral("No network adapter is chosen")) +
                QStringLiteral(" (--interface NAME; adapters: %1)")
                    .arg(names.isEmpty() ? QStringLiteral("none") : names.join(QStringLiteral(", "))));
            return 2;
        }
        run.IfName = choice.Adapters[choice.Default].Name;
        PrintCommandError(
            QStringLiteral("scanning %1, %2, for this run")
                .arg(*run.IfName, choice.DefaultRoute[choice.Default]
                                      ? QStringLiteral("the adapter of the default route")
                                      : QStringLiteral("the only adapter with an IPv4 address")));
    }
    session.SetRunOverrides(run);

    const QString echoProblem = probes.EchoUnavailableReason();
    if (!echoProblem.isEmpty())
        PrintCommandError(echoProblem);

    model.sort(TDeviceModel::ColIPAddress, Qt::AscendingOrder);
    int exitCode = 0;
    QObject::connect(&session, &TWatchSession::startFailed, [&](const QString &message) {
        PrintCommandError(message);
        exitCode = 2;
    });
    QObject::connect(&session, &TWatchSession::saveFailed, [&] { exitCode = 2; });
    // Each alert goes to the journal, by e-mail and to the push services; one that is not
    // delivered is told after the rows and fails the run.
    QString mailFailure;
    QString pushFailure;
    const auto raise = [&](const TAlert &alert) {
        TAlertJournal::Write(alert);
        const QString mail = SendCommandAlertMail(session.Settings, alert.MailLines(), alert.Summary);
        if (mailFailure.isEmpty())
            mailFailure = mail;
        const QString push = SendCommandPush(session.Settings, alert);
        if (pushFailure.isEmpty())
            pushFailure = push;
    };
    QObject::connect(&session, &TWatchSession::unknownDevicesFound,
                     [&](const QList<TAlertEntry> &entries) { raise(UnknownDevicesAlert(entries)); });
    // Events of the history that call for the alert (a watched device gone or back, another MAC
    // at the gateway's address).
    QObject::connect(&session, &TWatchSession::eventsAlert, [&](const QList<THistoryEvent> &events) {
        const TAlert alert = HistoryEventsAlert(events, session.DeviceCache, session.Settings.MACDelimiter);
        if (!alert.Devices.isEmpty())
            raise(alert);
    });
    QObject::connect(&session, &TWatchSession::historyNotice,
                     [](const QString &notice) { PrintCommandError(notice); });
    const bool showProgress = ::isatty(STDERR_FILENO);
    if (showProgress) {
        QObject::connect(&session, &TWatchSession::progressChanged, [&] {
            std::fprintf(stderr, "\r%s %d/%d ",
                         Translate(QStringLiteral("Scanning network...")).toLocal8Bit().constData(),
                         session.ProgressPosition(), session.ProgressMaximum());
            std::fflush(stderr);
        });
    }
    QObject::connect(&session, &TWatchSession::scanFinished, QCoreApplication::instance(),
                     &QCoreApplication::quit, Qt::QueuedConnection);
    if (!session.StartScan(false))
        return exitCode ? exitCode : 2;
    QCoreApplication::exec();
    if (showProgress)
        std::fputs("\n", stderr);

    model.sort(TDeviceModel::ColIPAddress, Qt::AscendingOrder);
    const QByteArray text =
        commandLine.Json ? JsonReportText(ScanReportJson(session.Settings.IfName, model, session.DeviceCache))
                         : ListExportText(model);
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    std::fflush(stdout);
    // An alert that could not be delivered fails the run, so that a timer's service shows it.
    if (!mailFailure.isEmpty() || !pushFailure.isEmpty()) {
        for (const QString &failure : {mailFailure, pushFailure}) {
            if (!failure.isEmpty())
                PrintCommandError(failure);
        }
        return 2;
    }
    if (exitCode)
        return exitCode;
    // Whether or not they alerted this time (the settings may alert only for new ones).
    return session.UnknownDevices().isEmpty() ? 0 : 1;
}

int RunInterfacesCommand(const TProbeFactory &probes)
{
    TDeviceModel list;
    const TWatchSession session(list, probes);
    const TAdapterChoice choice = session.Adapters();
    QString text = QStringLiteral("Name\tDisplay name\tAddress\tDefault route\n");
    for (int i = 0; i < choice.Adapters.size(); ++i) {
        const TIfItem &item = choice.Adapters[i];
        const QString address = item.Address == 0 ? QString()
                                                  : FormatIPv4Net(item.Address) + QLatin1Char('/') +
                                                        QString::number(std::popcount(item.Mask));
        text += item.Name + QLatin1Char('\t') + AdapterDisplayName(item.Name) + QLatin1Char('\t') + address +
                QLatin1Char('\t') + (choice.DefaultRoute[i] ? QStringLiteral("yes") : QStringLiteral("no")) +
                QLatin1Char('\n');
    }
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    return 0;
}
