// Takes screenshots of the real main window after a real scan (default size and maximised), of
// the device manager before and after it, the notice for twelve devices, each settings page,
// the properties dialog with a long host name and with a device's history, the events window
// (all events and new devices only), the about box, the update dialog, the first-run language
// choice, and the main window, the settings dialog, the device manager, the update dialog, the
// about box, the events window and the notice in German and in Persian (open while the language
// changes): run by
// tests/gui/screenshots, which starts it on a virtual display inside the test LAN's scanner
// namespace.  Under a window manager the pictures carry the windows' frames.  Then, in English,
// German and Persian, the views a user meets first (view-*-LANG.png): the main window with the
// filter in use, the list's context menu open, the device manager, the properties and the
// first-run dialog.  With --144dpi (run with QT_ENABLE_HIGHDPI_SCALING=0 and QT_FONT_DPI=144)
// only those views are taken, named view-*-LANG-144dpi.png.
//   kestrone_screenshots OUTPUT_DIR [--144dpi]
#include "../lan/LanEnv.h"
#include "gui/About.h"
#include "gui/AlertNotice.h"
#include "gui/DevMan.h"
#include "gui/Events.h"
#include "gui/GUIMain.h"
#include "gui/LangChoice.h"
#include "gui/ListFilter.h"
#include "gui/MessageBox.h"
#include "gui/Properties.h"
#include "gui/SettingsDialog.h"
#include "gui/UiText.h"
#include "gui/UpdateDialog.h"
#include "mail/AlertReport.h"
#include "net/IPv4.h"
#include "net/NetPlatform.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <QtTest/QTest>

#include <algorithm>
#include <cstdio>

namespace {

// The window as the screen shows it, frame included when a window manager draws one; the
// widget alone without one.
QPixmap pictureOnce(QWidget *widget)
{
    QWidget *window = widget->window();
    const QRect frame = window->frameGeometry();
    if (frame == window->geometry() || !window->screen())
        return widget->grab();
    // The other windows step aside for the picture (not the window's owners: a modal dialog
    // sits over them).
    QList<QPointer<QWidget>> hidden;
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget *other : windows) {
        bool owner = false;
        for (QWidget *up = window->parentWidget(); up && !owner; up = up->parentWidget())
            owner = up == other;
        if (other != window && other->isVisible() && !owner) {
            other->hide();
            hidden.append(other);
        }
    }
    window->raise();
    window->activateWindow();
    QEventLoop loop;
    QTimer::singleShot(400, &loop, &QEventLoop::quit);
    loop.exec();
    // The frame as the window manager has it now; a window not yet placed is taken alone.
    const QRect placed = window->frameGeometry();
    QPixmap shot = window->screen()->grabWindow(0, placed.x(), placed.y(), placed.width(), placed.height());
    if (shot.size() != placed.size() || placed.size() == window->size()) {
        std::fprintf(stderr, "kestrone_screenshots: %s taken without its frame\n",
                     qPrintable(window->objectName()));
        shot = widget->grab();
    }
    for (const QPointer<QWidget> &other : hidden) {
        if (other)
            other->show();
    }
    return shot;
}

// The picture of a widget's window; now and then the display hands back a single pixel for a
// window just shown or raised, and it is asked again after a moment.
QPixmap picture(QWidget *widget)
{
    QPixmap shot = pictureOnce(widget);
    for (int attempt = 0; attempt < 3 && shot.width() <= 1; ++attempt) {
        QEventLoop loop;
        QTimer::singleShot(500, &loop, &QEventLoop::quit);
        loop.exec();
        shot = pictureOnce(widget);
    }
    return shot;
}

// The window with a pop-up menu open over it, as the screen shows them.
QPixmap pictureWithMenu(QWidget *window, QMenu *menu)
{
    const QRect area = window->frameGeometry().united(menu->geometry());
    if (!window->screen())
        return window->grab();
    return window->screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
}

// Shows the device manager over the window's cache for a moment and saves it; true when saved.
bool saveDevMan(TfmKesMain &window, const QString &fileName)
{
    QHash<THWAddr, TDateTime> firstSeen;
    const QHash<THWAddr, QDateTime> recorded = window.Session->History().FirstSeenAll();
    for (auto it = recorded.cbegin(); it != recorded.cend(); ++it)
        firstSeen.insert(it.key(), DateTimeFromQt(it.value().toLocalTime()));
    TfmDevMan devMan(window.DeviceCache, window.CurrentMACDelimiter(), &window, firstSeen);
    devMan.SetSort(window.Settings.DevManSortColumn, window.Settings.DevManSortDesc);
    bool saved = false;
    QTimer::singleShot(300, &devMan, [&] {
        saved = picture(&devMan).save(fileName);
        devMan.close();
    });
    devMan.exec();
    return saved;
}

// The events the window lists after the scan, with the kinds a first scan cannot give made up
// from its rows: a watched device gone and back, and the gateway answering with another MAC.
QList<TEventRow> eventsToShow(TfmKesMain &window)
{
    QList<TEventRow> events;
    for (int row = 0; window.fmEvents && row < window.fmEvents->Model->Count(); ++row)
        events.append(window.fmEvents->Model->RowAt(row));
    const TDeviceModel &list = *window.Model;
    if (list.Count() < 2)
        return events;
    const auto fromRow = [&](int row, TEventKind kind, int minutesLater) {
        TEventRow event;
        event.Time = DateTimeFromQt(Clock::now().addSecs(60 * minutesLater));
        event.Kind = kind;
        event.Entry = list.RowAt(row).Entry;
        event.IPAddr = list.RowAt(row).IPAddr;
        event.Name = list.RowAt(row).Name;
        event.Vendor = list.RowAt(row).Vendor;
        const TDeviceItem *item = std::as_const(window.DeviceCache).Find(event.Entry.HWAddr);
        event.Comment = item ? item->Comment : QString();
        event.Known = item && item->Known;
        return event;
    };
    events.append(fromRow(1, TEventKind::Gone, 30));
    events.append(fromRow(1, TEventKind::Back, 75));
    TEventRow changed = fromRow(0, TEventKind::MACChanged, 90);
    changed.Gateway = true;
    changed.PreviousHWAddr = changed.Entry.HWAddr;
    changed.PreviousHWAddr->bytes[5] ^= 0x5a;
    events.append(changed);
    return events;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 2 || (argc > 2 && qstrcmp(argv[2], "--144dpi") != 0)) {
        std::fprintf(stderr, "usage: kestrone_screenshots OUTPUT_DIR [--144dpi]\n");
        return 2;
    }
    const bool only144 = argc > 2;
    const QByteArray dpiSuffix = only144 ? "-144dpi.png" : ".png";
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
        choiceSaved = only144 || picture(&dialog).save(out.filePath(QStringLiteral("first-run.png")));
        dialog.cmbLang->setCurrentIndex(dialog.cmbLang->findData(QStringLiteral("English")));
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
    const auto save = [&](QWidget *widget, const QByteArray &name) {
        settle(300);
        const bool saved = picture(widget).save(out.filePath(QString::fromLatin1(name)));
        if (!saved)
            std::fprintf(stderr, "kestrone_screenshots: cannot save %s\n", name.constData());
        allSaved = allSaved && saved;
    };
    // The views a user meets first, in English, German and Persian.
    const auto saveViews = [&] {
        window.pnAlert->hide();
        for (const char *language : {"English", "German", "Persian"}) {
            UiText::ChangeLanguage(QLatin1String(language));
            const QByteArray tag = qstrcmp(language, "English") == 0  ? "-en"
                                   : qstrcmp(language, "German") == 0 ? "-de"
                                                                      : "-fa";
            // The filter holds part of an address: some rows stay.
            QString part;
            if (window.Model->Count() > 1) {
                const QString address = window.Model->Text(1, TDeviceModel::ColIPAddress);
                part = address.section(QLatin1Char('.'), 0, 2) + QLatin1Char('.') +
                       address.section(QLatin1Char('.'), 3, 3).left(1);
            }
            window.lfMainView->edFilter->setText(part);
            save(&window, "view-filter" + tag + dpiSuffix);
            window.lfMainView->edFilter->clear();
            // The context menu of the second row.
            if (window.Model->Count() > 1) {
                const QModelIndex row = window.Model->index(1, 0);
                window.lvMainView->selectionModel()->select(row, QItemSelectionModel::ClearAndSelect |
                                                                     QItemSelectionModel::Rows);
                window.raise();
                window.activateWindow();
                settle(300);
                const QPoint at =
                    window.lvMainView->viewport()->mapToGlobal(window.lvMainView->visualRect(row).center());
                window.pmOperations->popup(at);
                settle(400);
                const bool saved =
                    pictureWithMenu(&window, window.pmOperations)
                        .save(out.filePath(QString::fromLatin1("view-context-menu" + tag + dpiSuffix)));
                allSaved = allSaved && saved;
                window.pmOperations->hide();
            }
            allSaved =
                saveDevMan(window,
                           out.filePath(QString::fromLatin1("view-device-manager" + tag + dpiSuffix))) &&
                allSaved;
            {
                TfmProperties properties(&window);
                const int row = window.Model->Count() > 1 ? 1 : 0;
                if (window.Model->Count() > 0)
                    window.FillProperties(properties, row);
                properties.mmComment->setPlainText(qstrcmp(language, "Persian") == 0
                                                       ? QStringLiteral("چاپگر طبقه دوم")
                                                       : QStringLiteral("Colour laser printer"));
                properties.show();
                save(&properties, "view-properties" + tag + dpiSuffix);
            }
            {
                TfmLangChoice choice(&window);
                choice.FillLanguages(QLatin1String(language));
                choice.show();
                save(&choice, "view-first-run" + tag + dpiSuffix);
            }
        }
        UiText::ChangeLanguage(QStringLiteral("English"));
    };
    bool emptySaved = false;
    QObject::connect(window.Session, &TWatchSession::scanFinished, &window, [&] {
        QTimer::singleShot(0, &window, [&] {
            if (only144) {
                saveViews();
                result = allSaved && choiceSaved ? 0 : 1;
                app.quit();
                return;
            }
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
            for (int i = 0; i < 12; ++i) {
                TAlertEntry entry;
                entry.IPAddress = QStringLiteral("198.18.7.%1").arg(100 + i);
                entry.MACText = QStringLiteral("02-00-5E-10-00-%1").arg(i, 2, 10, QLatin1Char('0'));
                entries.append(entry);
            }
            window.pnAlert->SetTitle(AlertTitle(int(entries.size())));
            window.pnAlert->SetText(AlertNoticeText(entries));
            window.pnAlert->ShowAt(QPoint(40, 40));
            save(window.pnAlert, "alert-notice.png");
            window.pnAlert->hide();

            // The Push page with a service of each kind filled in (nothing is sent).
            TSettings pushExample = window.Settings;
            pushExample.NtfyEnabled = true;
            pushExample.NtfyServer = QStringLiteral("https://ntfy.example.net");
            pushExample.NtfyTopic = QStringLiteral("home-lan");
            pushExample.NtfyToken = QStringLiteral("tk_example");
            pushExample.GotifyServer = QStringLiteral("https://gotify.example.net");
            pushExample.WebhookEnabled = true;
            pushExample.WebhookURL = QStringLiteral("https://hooks.example.net/kestrone");
            {
                TfmSettings settings(PlatformProbes(), false, &window);
                settings.FillFrom(pushExample);
                settings.show();
                const QList<QPair<QWidget *, const char *>> pages{
                    {settings.tsBasic, "settings-basic.png"},
                    {settings.asAdvanced, "settings-advanced.png"},
                    {settings.tsHistory, "settings-history.png"},
                    {settings.tsEmail, "settings-email.png"},
                    {settings.tsPush, "settings-push.png"}};
                for (const auto &[page, file] : pages) {
                    settings.pcSettings->setCurrentWidget(page);
                    save(&settings, file);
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
            // The events window after the scan, and the properties of a device with its history.
            window.acEvents->trigger();
            const QList<TEventRow> events = eventsToShow(window);
            window.fmEvents->SetEvents(events, window.CurrentMACDelimiter());
            save(window.fmEvents, "events.png");
            window.fmEvents->cmbKind->setCurrentIndex(1);
            save(window.fmEvents, "events-new-devices.png");
            window.fmEvents->cmbKind->setCurrentIndex(0);
            window.fmEvents->hide();
            if (!events.isEmpty()) {
                const TEventRow &device = events.last();
                TfmProperties properties(&window);
                properties.lbIPValue->setText(FormatIPv4(device.IPAddr));
                properties.lbMACValue->setText(
                    FormatHWAddr(device.Entry.HWAddr, window.CurrentMACDelimiter()));
                properties.lbHostNameValue->setText(device.Name);
                properties.mmComment->setPlainText(device.Comment);
                properties.cbKnownDevice->setChecked(device.Known);
                properties.cbWatch->setChecked(true);
                TDeviceHistory history;
                // The device's own events, newest first; first seen at its oldest.
                for (const TEventRow &event : events) {
                    if (event.Entry.HWAddr == device.Entry.HWAddr)
                        history.Latest.append(event);
                }
                std::sort(history.Latest.begin(), history.Latest.end(),
                          [](const TEventRow &a, const TEventRow &b) { return a.Time > b.Time; });
                history.FirstSeen = history.Latest.last().Time;
                history.Latest = history.Latest.mid(0, 5);
                properties.SetHistory(history, window.CurrentMACDelimiter());
                properties.show();
                save(&properties, "properties-history.png");
            }
            {
                TfmAbout about(&window);
                about.show();
                save(&about, "about-box.png");
            }
            {
                TfmUpdate update(QStringLiteral("1.0.6"), &window);
                update.show();
                save(&update, "update-dialog.png");
            }
            // The main window and its dialogs in German and in Persian, all open while the
            // language changes.
            {
                TfmSettings settings(PlatformProbes(), false, &window);
                settings.FillFrom(pushExample);
                settings.show();
                TfmDevMan devMan(window.DeviceCache, window.CurrentMACDelimiter(), &window);
                devMan.SetSort(window.Settings.DevManSortColumn, window.Settings.DevManSortDesc);
                devMan.show();
                TfmUpdate update(QStringLiteral("1.0.6"), &window);
                update.show();
                TfmAbout about(&window);
                about.show();
                window.fmEvents->show();
                window.fmEvents->SetEvents(events, window.CurrentMACDelimiter());
                for (const char *language : {"German", "Persian"}) {
                    UiText::ChangeLanguage(QLatin1String(language));
                    window.pnAlert->SetTitle(AlertTitle(int(entries.size())));
                    window.pnAlert->SetText(AlertNoticeText(entries));
                    const QByteArray suffix = qstrcmp(language, "German") == 0 ? "-de.png" : "-fa.png";
                    save(&window, "main-window" + suffix);
                    save(&settings, "settings" + suffix);
                    settings.pcSettings->setCurrentWidget(settings.tsEmail);
                    save(&settings, "settings-email" + suffix);
                    settings.pcSettings->setCurrentWidget(settings.tsPush);
                    save(&settings, "settings-push" + suffix);
                    settings.pcSettings->setCurrentWidget(settings.tsBasic);
                    save(&devMan, "device-manager" + suffix);
                    save(&update, "update-dialog" + suffix);
                    save(&about, "about-box" + suffix);
                    save(window.fmEvents, "events" + suffix);
                    window.pnAlert->ShowAt(QPoint(40, 40));
                    save(window.pnAlert, "alert-notice" + suffix);
                    window.pnAlert->hide();
                }
            }
            saveViews();
            result = allSaved && emptySaved && choiceSaved ? 0 : 1;
            app.quit();
        });
    });
    // Before the first scan the cache is empty: the device manager says so.
    QTimer::singleShot(500, &window, [&] {
        emptySaved = only144 || saveDevMan(window, out.filePath(QStringLiteral("device-manager-empty.png")));
        QTimer::singleShot(500, &window, [&] { window.acScanNow->trigger(); });
    });
    QTimer::singleShot(150000, &app, [] {
        std::fprintf(stderr, "kestrone_screenshots: no scan ended in time\n");
        QApplication::exit(1);
    });
    app.exec();
    return result;
}
