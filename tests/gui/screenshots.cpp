// Takes screenshots of the real main window after a real scan (default size and maximised), of
// the device manager before and after it, the notice for twelve devices, each settings page,
// the properties dialog with a long host name and the about box: run by tests/gui/screenshots,
// which starts it on a virtual display inside the test LAN's scanner namespace.
//   kestrone_screenshots OUTPUT_DIR
#include "../lan/LanEnv.h"
#include "gui/About.h"
#include "gui/AlertNotice.h"
#include "gui/DevMan.h"
#include "gui/GUIMain.h"
#include "gui/LangChoice.h"
#include "gui/MessageBox.h"
#include "gui/Properties.h"
#include "gui/SettingsDialog.h"
#include "gui/UiText.h"
#include "mail/AlertReport.h"
#include "net/NetPlatform.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <QtTest/QTest>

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
    // The first-run language choice appears before the window: keep its picture, then choose
    // English.
    bool choiceSaved = false;
    LangChoiceTesting::setPresenter([&](TfmLangChoice &dialog) {
        dialog.show();
        QTest::qWait(300);
        choiceSaved = dialog.grab().save(out.filePath(QStringLiteral("first-run.png")));
        dialog.cmbLang->setCurrentIndex(dialog.cmbLang->findText(QStringLiteral("English")));
        return int(QDialog::Accepted);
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
    // Lets the event loop run: layouts settle and pictures are drawn before a grab.
    const auto settle = [](int ms) {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    };
    bool allSaved = true;
    const auto save = [&](QWidget *widget, const char *name) {
        settle(300);
        const bool saved = widget->grab().save(out.filePath(QLatin1String(name)));
        if (!saved)
            std::fprintf(stderr, "kestrone_screenshots: cannot save %s\n", name);
        allSaved = allSaved && saved;
    };
    bool emptySaved = false;
    QObject::connect(window.Cycle, &TScanCycle::scanFinished, &window, [&] {
        QTimer::singleShot(0, &window, [&] {
            window.pnAlert->hide(); // the notice is a window of its own; keep the picture to the list
            save(&window, "main-window.png");
            allSaved = saveDevMan(window, out.filePath(QStringLiteral("device-manager.png"))) && allSaved;

            // Maximised; without a window manager (nothing maximises) it is given the screen's
            // free area.
            const QRect normal = window.geometry();
            window.showMaximized();
            settle(300);
            if (const QScreen *screen = window.screen();
                screen && window.width() < screen->availableGeometry().width() - 50) {
                window.showNormal();
                window.setGeometry(screen->availableGeometry());
            }
            save(&window, "main-window-maximised.png");
            window.showNormal();
            window.setGeometry(normal);

            // The notice as twelve unknown devices make it.
            QList<TAlertEntry> entries;
            for (int i = 0; i < 12; ++i)
                entries.append({QStringLiteral("198.18.7.%1").arg(100 + i),
                                QStringLiteral("02-00-5E-10-00-%1").arg(i, 2, 10, QLatin1Char('0')),
                                {},
                                {}});
            window.pnAlert->SetTitle(AlertTitle(int(entries.size())));
            window.pnAlert->SetText(AlertNoticeText(entries));
            window.pnAlert->ShowAt(QPoint(40, 40));
            save(window.pnAlert, "alert-notice.png");
            window.pnAlert->hide();

            {
                TfmSettings settings(PlatformProbes(), false, &window);
                settings.FillFrom(window.Settings);
                settings.show();
                const char *pages[] = {"settings-basic.png", "settings-advanced.png", "settings-email.png"};
                for (int page = 0; page < settings.pcSettings->count() && page < 3; ++page) {
                    settings.pcSettings->setCurrentIndex(page);
                    save(&settings, pages[page]);
                }
            }
            {
                TfmProperties properties(&window);
                properties.lbIPValue->setText(QStringLiteral("198.18.7.23"));
                properties.lbMACValue->setText(QStringLiteral("02-00-5E-10-00-17"));
                properties.lbHostNameValue->setText(
                    QStringLiteral("printer-second-floor-east-wing.branch-office.corporate.example.org"));
                properties.mmComment->setPlainText(QStringLiteral("Colour laser printer"));
                properties.show();
                save(&properties, "properties-long-name.png");
            }
            {
                TfmAbout about(&window);
                about.show();
                save(&about, "about-box.png");
            }
            // The main window and the settings dialog in German and in Persian, both open while
            // the language changes.
            {
                TfmSettings settings(PlatformProbes(), false, &window);
                settings.FillFrom(window.Settings);
                settings.show();
                UiText::ChangeLanguage(QStringLiteral("German"));
                save(&window, "main-window-de.png");
                save(&settings, "settings-de.png");
                UiText::ChangeLanguage(QStringLiteral("Persian"));
                save(&window, "main-window-fa.png");
                save(&settings, "settings-fa.png");
            }
            result = allSaved && emptySaved && choiceSaved ? 0 : 1;
            app.quit();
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
