// Takes screenshots of the real main window after a real scan, of the device manager before
// and after it and of the about box: run by tests/gui/screenshots,
// which starts it on a virtual display inside the test LAN's scanner namespace.
//   kestrone_screenshots OUTPUT_DIR
#include "../lan/LanEnv.h"
#include "gui/About.h"
#include "gui/AlertNotice.h"
#include "gui/DevMan.h"
#include "gui/GUIMain.h"
#include "gui/MessageBox.h"
#include "net/NetPlatform.h"

#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QTimer>

#include <cstdio>

namespace {

// Shows the device manager over the window's cache for a moment and saves it; true when saved.
bool saveDevMan(TfmKesMain &window, const QString &fileName)
{
    TfmDevMan devMan(window.DeviceCache, window.CurrentMACDelimiter(), &window);
    devMan.SetSort(window.Settings.DevManSortColumn, window.Settings.DevManSortDesc);
    bool saved = false;
    QTimer::singleShot(300, &devMan, [&] {
        saved = devMan.grab().save(fileName);
        devMan.close();
    });
    devMan.exec();
    return saved;
}

} // namespace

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
    TfmKesMain window(PlatformProbes());
    // A fresh settings file: no adapter chosen yet.  Without a window manager the window may
    // never be activated (which chooses the only adapter), so choose it here.
    window.Settings.IfName = TLanEnv::Get().Value(QStringLiteral("KES_LAN_SCANNER_IF"));
    window.Settings.GetPageTitle = true; // show the web-page titles of the LAN's devices too
    window.show();
    int result = 1;
    bool emptySaved = false;
    QObject::connect(window.Cycle, &TScanCycle::scanFinished, &window, [&] {
        QTimer::singleShot(300, &window, [&] {
            window.pnAlert->hide(); // the notice is a window of its own; keep the picture to the list
            const bool saved = window.grab().save(out.filePath(QStringLiteral("main-window.png")));
            QTimer::singleShot(0, &window, [&, saved] {
                const bool devManSaved =
                    saveDevMan(window, out.filePath(QStringLiteral("device-manager.png")));
                TfmAbout about(&window);
                about.show();
                QTimer::singleShot(300, &about, [&] {
                    const bool aboutSaved = about.grab().save(out.filePath(QStringLiteral("about-box.png")));
                    result = saved && devManSaved && emptySaved && aboutSaved ? 0 : 1;
                    about.close();
                    app.quit();
                });
                about.exec();
            });
        });
    });
    // Before the first scan the cache is empty: the device manager says so.
    QTimer::singleShot(500, &window, [&] {
        emptySaved = saveDevMan(window, out.filePath(QStringLiteral("device-manager-empty.png")));
        QTimer::singleShot(500, &window, [&] { window.acScanNow->trigger(); });
    });
    QTimer::singleShot(150000, &app, [] {
        std::fprintf(stderr, "kestrone_screenshots: no scan ended in time\n");
        QApplication::exit(1);
    });
    app.exec();
    return result;
}
