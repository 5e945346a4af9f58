#pragma once

#include "config/Settings.h"
#include "gui/MainListModel.h"
#include "gui/MainListView.h"
#include "scan/DeviceModel.h"
#include "session/WatchSession.h"
#include "types/DeviceList.h"

#include <QMainWindow>
#include <functional>

class QAction;
class TAlertNotice;
class TListFilter;
class TSortByState;
class TUnknownDeviceAlert;
class QActionGroup;
class QLabel;
class QMenu;
class QProgressBar;
class QSystemTrayIcon;
class QTimer;
class QToolBar;
class QTreeView;
class QUrl;
class TPasswordStore;
class TProbeFactory;
class TUpdater;
class TfmEvents;
class TfmProperties;
struct TDeviceHistory;
struct TEventRow;

// The program's main window over its watch session (which owns the settings, the device cache,
// the settings file and the scans).  It shows the devices of the last scan, offers the commands
// as actions shared by the toolbar, the menus and the tray icon, can live in the notification
// area, and shows what the session reports: the alert, failed saves, load problems, updates.
class TfmKesMain : public QMainWindow
{
    Q_OBJECT

public:
    // probes: the network probes the scans use.  passwords: the secret store for the e-mail
    // password (null: the desktop's).
    explicit TfmKesMain(const TProbeFactory &probes, TPasswordStore *passwords = nullptr,
                        QWidget *parent = nullptr);
    ~TfmKesMain() override;

    // The separator of the checked MAC form: ':', '-' or none (a null QChar).
    QChar CurrentMACDelimiter() const;
    // Checks the MAC form of a separator: '-' dash, ':' colon, anything else none.
    void SetMACDelimiter(QChar separator);
    // Marks and comments of every row again from the cache, without adding to it.
    void RefreshRowsFromCache();
    // Reads the settings file (at creation) and writes it (the user's saves; the end of a scan
    // saves in the session).
    void LoadSettings();
    void SaveSettings();
    // The actions' enabling rules.
    void UpdateActions();
    // Every fixed text of the window again from its English text.
    void RetranslateUi();
    // The selected row of the list, or -1.
    int SelectedRow() const;
    // The properties dialog's device fields from a row of the list: address, MAC, names,
    // vendor and last seen (the comment and marks come from the cache when it is shown).
    void FillProperties(TfmProperties &dialog, int row) const;

    // Components.
    QToolBar *tbMain = nullptr;
    TMainListView *lvMainView = nullptr;
    QProgressBar *pbMain = nullptr;
    QLabel *sbPanels[3] = {};
    QTimer *tmMain = nullptr;
    QSystemTrayIcon *tiMain = nullptr;
    QMenu *mmiFile = nullptr;
    QMenu *mmiView = nullptr;
    QMenu *mmiMACDelim = nullptr;
    QMenu *mmiHelp = nullptr;
    QMenu *mmiLanguage = nullptr;
    QMenu *pmOperations = nullptr;
    QMenu *pmTrayIcon = nullptr;
    QAction *acScanNow = nullptr;
    QAction *acSettings = nullptr;
    QAction *acProperties = nullptr;
    QAction *acWebSite = nullptr;
    QAction *acShowApp = nullptr;
    QAction *acQuitApp = nullptr;
    QAction *acCopyLine = nullptr;
    QAction *acSaveToFile = nullptr;
    QAction *acAbout = nullptr;
    QAction *acMACDelimNone = nullptr;
    QAction *acMACDelimDash = nullptr;
    QAction *acMACDelimColon = nullptr;
    QAction *acDeviceManager = nullptr;
    QAction *acEvents = nullptr;
    // The events window, once opened (it stays beside the main window).
    TfmEvents *fmEvents = nullptr;

    // Events listed in the events window at most (the newest).
    static constexpr int EventsShown = 1000;
    // Events of a device its properties show at most (the newest).
    static constexpr int DeviceEventsShown = 5;

    // The list's context menu: marks, copies of one field, the device's web page.
    QAction *acMarkAsKnown = nullptr;
    QAction *acMarkAsUnknown = nullptr;
    QAction *acCopyAddress = nullptr;
    QAction *acCopyMAC = nullptr;
    QAction *acOpenWebPage = nullptr;
    // The filter above the list (Ctrl+F goes there).
    TListFilter *lfMainView = nullptr;
    QAction *acFind = nullptr;
    // View > Sort by state (the list's balls: unknown devices first).
    QAction *acSortByState = nullptr;
    // Opens a web page in the desktop's browser; tests put a recorder in its place.
    std::function<void(const QUrl &)> OpenUrl;

    // State: the rows shown, the session, and the session's settings and device cache.
    TMainListModel *Model = nullptr;
    TWatchSession *Session = nullptr;
    TSettings &Settings;
    TDeviceList &DeviceCache;
    bool Quitting = false;
    bool Closing = false;

    // The session's update check, asked on every activation.
    TUpdater *Updater = nullptr;

    // The unknown-device alert and its notice.
    TUnknownDeviceAlert *Alert = nullptr;
    TAlertNotice *pnAlert = nullptr;

    // The alert for the session's unknown devices of the last scan: sound, notice and e-mail
    // when there are any.
    void ReportUnknownDevices();

public Q_SLOTS:
    void acScanNowExecute();
    void acSettingsExecute();
    void acPropertiesExecute();
    void acWebSiteExecute();
    void acShowAppExecute();
    // The window at start-up: shown, or with `hide` left in the notification area (minimised
    // when the desktop has none).
    void ShowAtStart(bool hide);
    void acQuitAppExecute();
    void acCopyLineExecute();
    void acSaveToFileExecute();
    void acAboutExecute();
    void acDeviceManagerExecute();
    void acEventsExecute();
    // The properties of the device of an event (from the events window).
    void ShowEventProperties(const TEventRow &event);
    void MACDelimExecute();
    void acMarkExecute(bool known);
    void acCopyAddressExecute();
    void acCopyMACExecute();
    void acOpenWebPageExecute();
    void tmMainTimer();
    void FormActivate();
    void pnAlertClose();
    // The actions of an alert's notification: its devices marked known and saved; the window
    // brought up with its devices selected in the list.
    void MarkAlertDevicesKnown(const QList<THWAddr> &macs);
    void ShowAlertDevices(const QList<THWAddr> &macs);
    // Offers a version that the update check found, modally.
    void ShowUpdateDialog(const QString &version);

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool event(QEvent *event) override;

public:
    // None: the toolbar and the menu bar cannot be hidden.
    QMenu *createPopupMenu() override;

private:
    void createActions();
    void createMenus();
    void createWidgets();
    void showScanState(bool scanning);
    void fitToolBarButtons();
    void forgetStaleHover();
    // Stores what the window keeps itself in Settings: the list's sort and MAC form, and (with
    // geometry) the window's placement and column widths.
    void storeWindowState(bool geometry);
    // Another writer's changes were joined in by a save: the MAC form and what depends on the
    // settings show the joined state (the session has refreshed the rows).
    void showJoinedState();
    // A failed save the session reports: at once for the user's saves, after the current work for
    // the end of a scan (one box at a time).
    void reportSaveFailure(const QString &problem, bool scanEnd);
    // The properties dialog of a device, filled with its marks, comment and history, shown
    // modally; on OK the cache takes the marks and comment.  True when accepted.
    bool editDeviceProperties(TfmProperties &dialog, const THWAddr &mac);
    TDeviceHistory deviceHistory(const THWAddr &mac);
    // A device as the "Same device?" hint names it: its MAC in the shown form, its comment.
    QString SameDeviceText(const TDeviceItem &item) const;
    // The notice of unknown devices says when one may be a remembered device under a new
    // private address, and offers to carry its marks over (adoptFromNotice).
    void offerSameDevice(const QList<TAlertEntry> &entries);
    void adoptFromNotice();
    std::optional<std::pair<THWAddr, THWAddr>> m_noticeAdoption; // new MAC, old MAC
    // The events window's list again from the history, when it is open.
    void refreshEvents();
    void updateStatusBar();
    void updateProgress();
    void buildLanguageMenu();
    // Every menu's keyboard letters from the texts shown now.
    void assignMnemonics();
    void reportLoadProblems();
    // A failure of an alert channel (the sound, the e-mail) to tell; queued behind the alert.
    void reportAlertFailure(const QString &problem);

    const TProbeFactory &m_probes;
    QActionGroup *m_macGroup = nullptr;
    QActionGroup *m_languageGroup = nullptr;
    TSortByState *m_sortByState = nullptr;
    bool m_settingsOpenedOnActivation = false;
    bool m_inActivation = false;
    bool m_echoProblemShown = false;
    bool m_saveFailureShowing = false;
    QStringList m_loadWarnings;
    QStringList m_alertFailures; // failures of alert channels waiting to be told
};
