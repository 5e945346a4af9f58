#include "ScanCommand.h"

#include "CommandSettings.h"

#include "alert/AlertJournal.h"
#include "lang/LangClass.h"
#include "mail/AlertReport.h"
#include "net/IPv4.h"
#include "net/NetPlatform.h"
#include "scan/ListExport.h"
#include "session/WatchSession.h"

#include <QCoreApplication>

#include <bit>
#include <cstdio>
#include <unistd.h>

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
    bool unknownListed = false;
    QObject::connect(&session, &TWatchSession::unknownDevicesFound, [&](const QList<TAlertEntry> &entries) {
        unknownListed = true;
        const TAlert alert = UnknownDevicesAlert(entries);
        TAlertJournal::Write(alert);
        // Said on standard error; the exit code stays that of the scan.
        if (!SendAlertMailIfConfigured(session.Settings, alert.Summary, AlertMailLines(alert.Devices)) &&
            AlertMailConfigured(session.Settings))
            PrintCommandError(Translate(QStringLiteral("The alert e-mail could not be sent")));
    });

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
    const QByteArray text = ListExportText(model);
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    std::fflush(stdout);
    if (exitCode)
        return exitCode;
    return unknownListed ? 1 : 0;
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
