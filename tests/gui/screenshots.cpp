// Takes screenshots of the real main window after a real scan: run by tests/gui/screenshots,
// which starts it on a virtual display inside the test LAN's scanner namespace.
//   kestrone_screenshots OUTPUT_DIR
#include "../lan/LanEnv.h"
#include "gui/About.h"
#include "gui/AlertNotice.h"
#include "gui/GUIMain.h"
#include "gui/MessageBox.h"
#include "net/NetPlatform.h"

#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QTimer>

#include <cstdio>

int main(int argc, char *argv[])
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: kestrone_screenshots OUTPUT_DIR\n");
        return 2;
    }
    if (!TLanEnv::Get().IsLoaded() || !TLanEnv::Get().InScannerNamespace()) {
        std::fprintf(stderr, "not inside the test LAN's scanner namespace; nothing scanned\n");
        return 1;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kestrone"));
    const QDir out(QString::fromLocal8Bit(argv[1]));

    // Nothing may wait for a click here: message boxes go to standard error.
    KesMessageBox::SetInterceptor([](KesMessageBox::Kind, const QString &text) {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
    });
    // No update check: it would ask the web server, and a dialog would cover the window.  The
    // script points the web server at loopback as well.
    qputenv("KESTRONE_WEB_SERVER", "127.0.0.1:9");
    TfmKesMain window(PlatformProbes());
    window.Settings.AutoUpdateEnabled = false;
    // A fresh settings file: no adapter chosen yet.  Without a window manager the window may
    // never be activated (which chooses the only adapter), so choose it here.
    window.Settings.IfName = TLanEnv::Get().Value(QStringLiteral("KES_LAN_SCANNER_IF"));
    window.Settings.GetPageTitle = true; // show the web-page titles of the LAN's devices too
    window.show();
    int result = 1;
    QObject::connect(window.Cycle, &TScanCycle::scanFinished, &window, [&] {
        QTimer::singleShot(300, &window, [&] {
            window.pnAlert->hide(); // the notice is a window of its own; keep the picture to the list
            const bool saved = window.grab().save(out.filePath(QStringLiteral("main-window.png")));
            QTimer::singleShot(0, &window, [&, saved] {
                TfmAbout about(&window);
                about.show();
                QTimer::singleShot(300, &about, [&] {
                    const bool aboutSaved = about.grab().save(out.filePath(QStringLiteral("about-box.png")));
                    result = saved && aboutSaved ? 0 : 1;
                    about.close();
                    app.quit();
                });
                about.exec();
            });
        });
    });
    QTimer::singleShot(1000, &window, [&] { window.acScanNow->trigger(); });
    QTimer::singleShot(150000, &app, [] {
        std::fprintf(stderr, "kestrone_screenshots: no scan ended in time\n");
        QApplication::exit(1);
    });
    app.exec();
    return result;
}
