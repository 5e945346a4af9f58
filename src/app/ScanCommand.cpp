#include "ScanCommand.h"

#include "CommandSettings.h"

#include "lang/LangClass.h"
#include "mail/AlertReport.h"
#include "net/NetPlatform.h"
#include "scan/ListExport.h"
#include "session/WatchSession.h"

#include <QCoreApplication>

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
        SendAlertMailIfConfigured(session.Settings, AlertTitle(entries.size()), AlertMailLines(entries));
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
