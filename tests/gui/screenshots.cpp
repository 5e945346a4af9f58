// Takes screenshots of the real main window after a real scan: run by tests/gui/screenshots,
// which starts it on a virtual display inside the test LAN's scanner namespace.
//   kestrone_screenshots OUTPUT_DIR
#include "../lan/LanEnv.h"
#include "gui/About.h"
#include "gui/AlertNotice.h"
#include "gui/GUIMain.h"
#include "gui/LangChoice.h"
#include "gui/MessageBox.h"
#include "gui/SettingsDialog.h"
#include "gui/UiText.h"
#include "net/NetPlatform.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QScreen>
#include <QTimer>
#include <QtTest/QTest>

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
    TfmKesMain window(PlatformProbes());
    // A fresh settings file: no adapter chosen yet.  Without a window manager the window may
    // never be activated (which chooses the only adapter), so choose it here.
    window.Settings.IfName = TLanEnv::Get().Value(QStringLiteral("KES_LAN_SCANNER_IF"));
    window.Settings.GetPageTitle = true; // show the web-page titles of the LAN's devices too
    window.show();
    int result = 1;
    // The pictures in each language: the main window and, for the other languages, the settings
    // dialog, both open while the language changes.
    auto shoot = [&](QWidget &widget, const char *name) {
        QTest::qWait(300);
        return widget.grab().save(out.filePath(QString::fromLatin1(name)));
    };
    QObject::connect(window.Cycle, &TScanCycle::scanFinished, &window, [&] {
        QTimer::singleShot(0, &window, [&] {
            QTest::qWait(300);
            window.pnAlert->hide(); // the notice is a window of its own; keep the picture to the list
            bool saved = choiceSaved && shoot(window, "main-window.png");
            {
                TfmAbout about(&window);
                about.show();
                saved = shoot(about, "about-box.png") && saved;
            }
            TfmSettings settings(PlatformProbes(), false, &window);
            settings.FillFrom(window.Settings);
            settings.show();
            UiText::ChangeLanguage(QStringLiteral("German"));
            saved = shoot(window, "main-window-de.png") && saved;
            saved = shoot(settings, "settings-de.png") && saved;
            UiText::ChangeLanguage(QStringLiteral("Persian"));
            saved = shoot(window, "main-window-fa.png") && saved;
            saved = shoot(settings, "settings-fa.png") && saved;
            settings.close();
            result = saved ? 0 : 1;
            app.quit();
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
