#include "CommandLine.h"
#include "DeviceCommand.h"
#include "InstallMutex.h"
#include "QuitSignals.h"
#include "ScanCommand.h"
#include "SettingsCommand.h"
#include "SingleInstance.h"
#include "gui/GUIMain.h"
#include "gui/UiText.h"
#include "net/NetPlatform.h"
#include "session/WatchSession.h"

#include <QApplication>
#include <QIcon>

#include <cstdio>

int main(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const TCommandLine commandLine = ParseCommandLine(arguments);
    if (commandLine.Help) {
        std::fputs(CommandLineHelp().toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (commandLine.Version) {
        std::fputs("kestrone " KESTRONE_VERSION "\n", stdout);
        return 0;
    }
    if (!commandLine.Error.isEmpty()) {
        std::fprintf(stderr, "kestrone: %s\n%s", commandLine.Error.toLocal8Bit().constData(),
                     CommandLineHelp().toLocal8Bit().constData());
        return 2;
    }
    if (!commandLine.ConfigFile.isEmpty())
        TWatchSession::SetSettingsFile(commandLine.ConfigFile);

    // Held for the whole run so that an installer can tell the program is running.
    const TInstallMutex installMutex(QStringLiteral("Kestrone"));

    if (commandLine.Devices != TDeviceCommand::None) {
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("Kestrone"));
        return RunDeviceCommand(commandLine);
    }
    if (commandLine.Settings != TSettingsCommand::None) {
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("Kestrone"));
        return RunSettingsCommand(commandLine);
    }
    if (commandLine.Interfaces) {
        QCoreApplication app(argc, argv);
        return RunInterfacesCommand(PlatformProbes());
    }
    if (commandLine.Scan) {
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("Kestrone"));
        return RunScanCommand(commandLine, PlatformProbes());
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kestrone"));
    // No display name: Qt would append it to every dialog's caption.  The desktop file name
    // lets the desktop match the windows to the launcher and its icon.
    QApplication::setDesktopFileName(QStringLiteral("example.tarnwick.Kestrone"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/images/kestrone.svg")));
    QApplication::setQuitOnLastWindowClosed(false); // the window may live in the tray
    UiText::UseAsciiDigits();
    // Before the window: a signal during start-up waits for the event loop.
    TQuitSignals quitSignals;
    // A signal while the window is being made (the first-run language choice runs its own event
    // loop) closes the choice and is kept for the window.
    bool quitDuringStart = false;
    const QMetaObject::Connection duringStart =
        QObject::connect(&quitSignals, &TQuitSignals::quitRequested, [&quitDuringStart] {
            quitDuringStart = true;
            if (QWidget *modal = QApplication::activeModalWidget())
                modal->close();
        });
    // One window per user and settings file (after the signal handlers, so that a signal to a
    // copy seen listening saves and quits as usual): a copy started again brings the running one's
    // window to the front and leaves.
    TSingleInstance singleInstance(TWatchSession::SettingsFile());
    if (singleInstance.HandToRunningCopy(commandLine.Hide ? TSingleInstance::TRequest::Stay
                                                          : TSingleInstance::TRequest::Raise)) {
        std::fprintf(stderr, "kestrone: already running on %s; %s\n",
                     TWatchSession::SettingsFile().toLocal8Bit().constData(),
                     commandLine.Hide ? "left as it is" : "its window was brought to the front");
        return 0;
    }
    // A request while the window is being made (the first-run language choice) brings that
    // choice to the front, and the window once it is there.
    TfmKesMain *shownWindow = nullptr;
    bool raiseWhenShown = false;
    QObject::connect(&singleInstance, &TSingleInstance::raiseRequested, [&shownWindow, &raiseWhenShown] {
        if (shownWindow)
            shownWindow->acShowAppExecute();
        else
            raiseWhenShown = true;
        if (QWidget *modal = QApplication::activeModalWidget()) {
            modal->raise();
            modal->activateWindow();
        }
    });
    TfmKesMain window(PlatformProbes());
    QObject::disconnect(duringStart);
    // Saved and quit as by the Quit command.
    QObject::connect(&quitSignals, &TQuitSignals::quitRequested, &window, &TfmKesMain::acQuitAppExecute,
                     Qt::QueuedConnection);
    window.ShowAtStart(commandLine.Hide);
    shownWindow = &window;
    if (raiseWhenShown)
        window.acShowAppExecute();
    if (quitDuringStart)
        QMetaObject::invokeMethod(&window, &TfmKesMain::acQuitAppExecute, Qt::QueuedConnection);
    return app.exec();
}
