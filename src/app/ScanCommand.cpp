#include "ScanCommand.h"

#include "CommandSettings.h"

#include "config/SettingsFile.h"
#include "lang/KesError.h"
#include "lang/LangClass.h"
#include "mail/AlertReport.h"
#include "net/NetPlatform.h"
#include "scan/ListExport.h"
#include "scan/ScanCycle.h"

#include <QCoreApplication>

#include <cstdio>
#include <unistd.h>

int RunScanCommand(const TCommandLine &commandLine, const TProbeFactory &probes)
{
    TSettings settings;
    TDeviceList cache;
    TSettingsFile file;
    const TLoadResult loaded = LoadCommandSettings(file, settings, cache);
    for (const QString &warning : loaded.Warnings)
        PrintCommandError(warning);

    const QString storedIfName = settings.IfName;
    if (!commandLine.InterfaceName.isEmpty())
        settings.IfName = commandLine.InterfaceName;
    const bool storedFastSweep = settings.FastSweep;
    if (commandLine.Fast)
        settings.FastSweep = true;

    const QString echoProblem = probes.EchoUnavailableReason();
    if (!echoProblem.isEmpty())
        PrintCommandError(echoProblem);

    TDeviceModel model;
    model.sort(TDeviceModel::ColIPAddress, Qt::AscendingOrder);
    TScanCycle cycle(settings, cache, model, probes);
    int exitCode = 0;
    QObject::connect(&cycle, &TScanCycle::startFailed, [&](const QString &message) {
        PrintCommandError(message);
        exitCode = 2;
    });
    bool unknownListed = false;
    QObject::connect(&cycle, &TScanCycle::scanEnded, [&] {
        // --interface and --fast are for this run only: the stored values are written back.
        TSettings stored = settings;
        stored.IfName = storedIfName;
        stored.FastSweep = storedFastSweep;
        try {
            file.SaveSettings(stored, cache);
        } catch (const KesError &e) {
            PrintCommandError(e.message());
            exitCode = 2;
        }

        const QList<TAlertEntry> entries = CollectUnknownDevices(model, cache, settings.MACDelimiter);
        unknownListed = !entries.isEmpty();
        if (unknownListed)
            SendAlertMailIfConfigured(settings, AlertTitle(entries.size()), AlertMailLines(entries));
    });

    const bool showProgress = ::isatty(STDERR_FILENO);
    if (showProgress) {
        QObject::connect(&cycle, &TScanCycle::progressChanged, [&] {
            std::fprintf(stderr, "\r%s %d/%d ",
                         Translate(QStringLiteral("Scanning network...")).toLocal8Bit().constData(),
                         cycle.ProgressPosition(), cycle.ProgressMaximum());
            std::fflush(stderr);
        });
    }
    QObject::connect(&cycle, &TScanCycle::scanFinished, QCoreApplication::instance(), &QCoreApplication::quit,
                     Qt::QueuedConnection);
    if (!cycle.StartScan(false))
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
