/*
 * Runs the program's main window over a TWatchSession that scans, keeps the device cache, history
 * and settings, and reports changes by signals. The constructor builds actions, then widgets, then
 * menus, since the later steps take what the earlier made, then wires the session, the
 * unknown-device alert and its notice, loads the settings and starts a half-second timer that
 * ticks the session. Commands read the selected row, change the cache, save, and refresh the rows
 * and any open events window; dialogs that touch the cache run under a TSessionHold. Errors from
 * saves, alerts and loading are shown after the current work ends, one box at a time.
 */
#include "GUIMain.h"

#include "About.h"
#include "AlertNotice.h"
#include "BaseDialog.h"
#include "DataItemDelegate.h"
#include "DevMan.h"
#include "ElidedLabel.h"
#include "EnterKey.h"
#include "Events.h"
#include "FileDialog.h"
#include "LangChoice.h"
#include "ListFilter.h"
#include "MessageBox.h"
#include "Mnemonics.h"
#include "NotificationArea.h"
#include "Properties.h"
#include "SettingsDialog.h"
#include "SortByState.h"
#include "UiText.h"
#include "UnknownDeviceAlert.h"
#include "UpdateDialog.h"
#include "WindowGeometry.h"
#include "alert/AlertFailures.h"
#include "config/AtomicFile.h"
#include "config/WebSite.h"
#include "gui/Images.h"
#include "lang/LangClass.h"
#include "lang/SystemLanguage.h"
#include "mail/EventAlert.h"
#include "net/IPv4.h"
#include "scan/DeviceMark.h"
#include "scan/ListExport.h"
#include "session/EventRows.h"
#include "types/PlainText.h"
#include "update/Updater.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QCursor>
#include <QDesktopServices>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelection>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

// The initializers need Model made before Session, which takes it, and Session before Settings,
// DeviceCache and Updater, which are taken from it.
TfmKesMain::TfmKesMain(const TProbeFactory &probes, TPasswordStore *passwords, QWidget *parent)
    : QMainWindow(parent), Model(new TMainListModel(this)),
      Session(new TWatchSession(*Model, probes, passwords, this)), Settings(Session->Settings),
      DeviceCache(Session->DeviceCache), Updater(Session->Updater()), m_probes(probes)
{
    setObjectName(QStringLiteral("fmKesMain"));
    setWindowTitle(QStringLiteral("Tarnwick Kestrone"));
    setWindowIcon(Image("kestrone"));
    resize(ScaleForScreenDpi(QSize(644, 380), this));

    connect(Session, &TWatchSession::updateFound, this, &TfmKesMain::ShowUpdateDialog);
    // acWebSiteExecute and acOpenWebPageExecute both open their URLs through this member, so
    // replacing it replaces both.
    OpenUrl = [](const QUrl &url) {
        QDesktopServices::openUrl(url);
    };

    // The order matters: createWidgets puts the actions on the toolbar and in menus and makes
    // acSortByState, which createMenus then adds to the View menu.
    createActions();
    createWidgets();
    createMenus();
    Alert = new TUnknownDeviceAlert(Settings, this);
    pnAlert = Alert->Notice();
    connect(pnAlert, &TAlertNotice::closed, this, &TfmKesMain::pnAlertClose);
    connect(Alert, &TUnknownDeviceAlert::markKnownRequested, this, &TfmKesMain::MarkAlertDevicesKnown);
    connect(Alert, &TUnknownDeviceAlert::showRequested, this, &TfmKesMain::ShowAlertDevices);
    connect(Alert->Failures, &TAlertFailures::toTell, this, &TfmKesMain::reportAlertFailure);

    connect(Session, &TWatchSession::statusChanged, this, [this] {
        updateStatusBar();
        UpdateActions();
    });
    connect(Session, &TWatchSession::progressChanged, this, &TfmKesMain::updateProgress);
    connect(Session, &TWatchSession::scanStateChanged, this, &TfmKesMain::showScanState);
    connect(Session, &TWatchSession::startFailed, this,
            [this](const QString &message) { KesMessageBox::Error(this, message); });
    connect(Session, &TWatchSession::aboutToSave, this, [this] { storeWindowState(true); });
    // Each batch of unknown devices is reported, then checked for a remembered device with the
    // same host name to offer in the notice.
    connect(Session, &TWatchSession::unknownDevicesFound, this, [this](const QList<TAlertEntry> &entries) {
        Alert->Report(entries);
        offerSameDevice(entries);
    });
    connect(pnAlert, &TAlertNotice::adoptRequested, this, &TfmKesMain::adoptFromNotice);
    connect(Session, &TWatchSession::eventsAlert, this, [this](const QList<THistoryEvent> &events) {
        Alert->Raise(HistoryEventsAlert(events, Session->DeviceCache, Settings.MACDelimiter));
    });
    // The history database cannot be used, or a damaged one was set aside: told once the scan's
    // end is done.
    connect(Session, &TWatchSession::historyNotice, this, [this](const QString &notice) {
        QTimer::singleShot(0, this, [this, notice] { KesMessageBox::Error(this, notice); });
    });
    connect(Session, &TWatchSession::settingsChanged, this, &TfmKesMain::showJoinedState);
    // A scan's events, and marks or comments another writer changed, show in an open events window.
    connect(Session, &TWatchSession::scanFinished, this, &TfmKesMain::refreshEvents);
    connect(Session, &TWatchSession::devicesJoined, this, &TfmKesMain::refreshEvents);
    connect(Session, &TWatchSession::saveFailed, this, &TfmKesMain::reportSaveFailure);
    connect(Session, &TWatchSession::loadWarnings, this,
            [this](const QStringList &warnings) { m_loadWarnings = warnings; });
    // A malformed file set aside by a save: told once the save and the work around it are done.
    connect(Session, &TWatchSession::saveNotice, this, [this](const QString &notice) {
        QTimer::singleShot(0, this, [this, notice] { KesMessageBox::Error(this, notice); });
    });
    connect(Model, &QAbstractItemModel::rowsInserted, this, &TfmKesMain::UpdateActions);
    connect(Model, &QAbstractItemModel::modelReset, this, &TfmKesMain::UpdateActions);

    // Load may ask for a first language and restores the sort, MAC form and geometry; it runs
    // before the remembered rows and the texts are built, so they use the loaded values.
    LoadSettings();
    // Until the first scan, the devices of the last one as the history remembers them.
    Session->ShowRememberedRows();
    tiMain->setVisible(Settings.MinToTray);
    // Built after the language is known, so the current language's item starts checked.
    buildLanguageMenu();
    RetranslateUi();
    // The desktop session is ending: keep what the user has.
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this] { SaveSettings(); });

    tmMain = new QTimer(this);
    // Every 500 ms the session ticks and the actions' enabled states are refreshed.
    tmMain->setInterval(500);
    connect(tmMain, &QTimer::timeout, this, &TfmKesMain::tmMainTimer);
    tmMain->start();
    UpdateActions();
    // The warnings came through loadWarnings during Load above; the box waits for the event loop,
    // after the window is fully set up.
    if (!m_loadWarnings.isEmpty())
        QTimer::singleShot(0, this, &TfmKesMain::reportLoadProblems);
}

TfmKesMain::~TfmKesMain()
{
    // Workers and a check still running are not waited for; their hand-backs are dropped with
    // the session.
    Updater = nullptr;
    // Session is deleted here, before the window's children go; Updater, taken from the session,
    // is cleared first, and Session is set to null so UpdateActions returns early if called
    // afterwards.
    delete Session;
    Session = nullptr;
}

void TfmKesMain::createActions()
{
    // Actions start without text: their captions come from UiText keys or are set below, and the
    // object name is what the toolbar buttons' names are derived from.
    auto make = [this](const char *name, const QIcon &icon = QIcon()) {
        auto *action = new QAction(icon, QString(), this);
        action->setObjectName(QLatin1String(name));
        return action;
    };
    acScanNow = make("acScanNow", Image("scan"));
    acSettings = make("acSettings", Image("settings"));
    acProperties = make("acProperties", Image("info"));
    acProperties->setShortcut(QKeySequence(QStringLiteral("Ctrl+P")));
    acWebSite = make("acWebSite", Image("globe"));
    acShowApp = make("acShowApp");
    acQuitApp = make("acQuitApp");
    acCopyLine = make("acCopyLine");
    acCopyLine->setShortcut(QKeySequence(QStringLiteral("Ctrl+C")));
    acSaveToFile = make("acSaveToFile");
    acAbout = make("acAbout");
    acMACDelimNone = make("acMACDelimNone");
    acMACDelimDash = make("acMACDelimDash");
    acMACDelimColon = make("acMACDelimColon");
    acDeviceManager = make("acDeviceManager", Image("devices"));
    acEvents = make("acEvents", Image("events"));
    acScanNow->setShortcut(QKeySequence(Qt::Key_F5));
    acSettings->setShortcut(QKeySequence(QStringLiteral("Ctrl+,")));
    acQuitApp->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
    acMarkAsKnown = make("acMarkAsKnown");
    acMarkAsUnknown = make("acMarkAsUnknown");
    acCopyAddress = make("acCopyAddress");
    acCopyMAC = make("acCopyMAC");
    acOpenWebPage = make("acOpenWebPage", Image("globe"));
    acFind = make("acFind");
    acFind->setShortcut(QKeySequence::Find);
    UiText::SetKey(acMarkAsKnown, QStringLiteral("Mark as Known"));
    UiText::SetKey(acMarkAsUnknown, QStringLiteral("Mark as Unknown"));
    UiText::SetKey(acCopyAddress, QStringLiteral("Copy IP address"));
    UiText::SetKey(acCopyMAC, QStringLiteral("Copy MAC address"));
    UiText::SetKey(acOpenWebPage, QStringLiteral("Open web page"));
    connect(acMarkAsKnown, &QAction::triggered, this, [this] { acMarkExecute(true); });
    connect(acMarkAsUnknown, &QAction::triggered, this, [this] { acMarkExecute(false); });
    connect(acCopyAddress, &QAction::triggered, this, &TfmKesMain::acCopyAddressExecute);
    connect(acCopyMAC, &QAction::triggered, this, &TfmKesMain::acCopyMACExecute);
    connect(acOpenWebPage, &QAction::triggered, this, &TfmKesMain::acOpenWebPageExecute);
    // F10 opens the first menu, as on other desktops.
    auto *acMenuBar = make("acMenuBar");
    acMenuBar->setShortcut(QKeySequence(Qt::Key_F10));
    addAction(acMenuBar);
    connect(acMenuBar, &QAction::triggered, this, [this] {
        // Opens the first menu only if the bar has any.
        if (!menuBar()->actions().isEmpty())
            menuBar()->setActiveAction(menuBar()->actions().first());
    });
    connect(acFind, &QAction::triggered, this, [this] {
        lfMainView->edFilter->setFocus(Qt::ShortcutFocusReason);
        lfMainView->edFilter->selectAll();
    });
    const QString product = QStringLiteral("Kestrone"); // never translated
    UiText::SetKey(acSettings, QStringLiteral("Settings"), QStringLiteral("Change settings"));
    UiText::SetKey(acProperties, QStringLiteral("Properties"), QStringLiteral("View device properties"));
    UiText::SetKey(acWebSite, QStringLiteral("Web-Site"), QStringLiteral("Visit our web-site"));
    UiText::SetKey(acShowApp, QStringLiteral("Show %s"), QStringLiteral("Show %s"), product);
    UiText::SetKey(acQuitApp, QStringLiteral("Quit"));
    UiText::SetKey(acCopyLine, QStringLiteral("Copy"), QStringLiteral("Copy to the clipboard"));
    UiText::SetKey(acSaveToFile, QStringLiteral("Save..."), QStringLiteral("Save to a file"));
    UiText::SetKey(acAbout, QStringLiteral("About %s"), QStringLiteral("Show info about %s"), product);
    UiText::SetKey(acDeviceManager, QStringLiteral("All Devices"), QStringLiteral("See all network devices"));
    UiText::SetKey(acEvents, QStringLiteral("Events"), QStringLiteral("See what happened on the network"));
    // The MAC form items show a sample of the form itself, so they carry fixed text rather than
    // translation keys.
    acMACDelimNone->setText(QStringLiteral("AABBCCDDEEFF"));
    acMACDelimDash->setText(QStringLiteral("AA-BB-CC-DD-EE-FF"));
    acMACDelimColon->setText(QStringLiteral("AA:BB:CC:DD:EE:FF"));

    // The group is exclusive, which makes the three forms radio items; dash stays checked until
    // SetMACDelimiter applies the stored setting.
    m_macGroup = new QActionGroup(this);
    for (QAction *action : {acMACDelimNone, acMACDelimDash, acMACDelimColon}) {
        action->setCheckable(true);
        m_macGroup->addAction(action);
        connect(action, &QAction::triggered, this, &TfmKesMain::MACDelimExecute);
    }
    acMACDelimDash->setChecked(true);

    connect(acScanNow, &QAction::triggered, this, &TfmKesMain::acScanNowExecute);
    connect(acSettings, &QAction::triggered, this, &TfmKesMain::acSettingsExecute);
    connect(acProperties, &QAction::triggered, this, &TfmKesMain::acPropertiesExecute);
    connect(acWebSite, &QAction::triggered, this, &TfmKesMain::acWebSiteExecute);
    connect(acShowApp, &QAction::triggered, this, &TfmKesMain::acShowAppExecute);
    connect(acQuitApp, &QAction::triggered, this, &TfmKesMain::acQuitAppExecute);
    connect(acCopyLine, &QAction::triggered, this, &TfmKesMain::acCopyLineExecute);
    connect(acSaveToFile, &QAction::triggered, this, &TfmKesMain::acSaveToFileExecute);
    connect(acAbout, &QAction::triggered, this, &TfmKesMain::acAboutExecute);
    connect(acDeviceManager, &QAction::triggered, this, &TfmKesMain::acDeviceManagerExecute);
    connect(acEvents, &QAction::triggered, this, &TfmKesMain::acEventsExecute);
}

void TfmKesMain::createWidgets()
{
    tbMain = addToolBar(QString());
    tbMain->setObjectName(QStringLiteral("tbMain"));
    tbMain->setMovable(false);
    // The pictures grow with the text on a screen of more than 96 dpi (Qt's scaling off).
    tbMain->setIconSize(ScaleForScreenDpi(QSize(24, 24), this));
    tbMain->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    for (QAction *action : {acScanNow, acSettings, acProperties, acWebSite, acDeviceManager, acEvents}) {
        tbMain->addAction(action);
        if (QWidget *button = tbMain->widgetForAction(action)) {
            // The "ac" prefix is swapped for "tb": acScanNow's button becomes tbScanNow.
            button->setObjectName(QStringLiteral("tb") + action->objectName().mid(2));
            button->setMinimumSize(ScaleForScreenDpi(QSize(50, 50), this));
            button->setFocusPolicy(Qt::TabFocus); // Tab reaches the commands too
        }
    }

    auto *central = new QWidget(this);
    lvMainView = new TMainListView(central);
    lvMainView->setObjectName(QStringLiteral("lvMainView"));
    lvMainView->setModel(Model);
    lvMainView->setItemDelegate(
        new TDataItemDelegate({TDeviceModel::ColIPAddress, TDeviceModel::ColMACAddress, TDeviceModel::ColRTT,
                               TDeviceModel::ColName, TDeviceModel::ColVendor},
                              lvMainView));
    lvMainView->setAllColumnsShowFocus(true);
    lvMainView->setSelectionBehavior(QAbstractItemView::SelectRows);
    // SelectedRow reads the first selected row, and single selection keeps that the only one.
    lvMainView->setSelectionMode(QAbstractItemView::SingleSelection);
    lvMainView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvMainView->setIconSize(ScaleForScreenDpi(QSize(16, 16), this));
    lvMainView->setContextMenuPolicy(Qt::CustomContextMenu);
    lvMainView->header()->setSortIndicatorShown(true);
    lvMainView->header()->setSectionsClickable(true);
    // The last column takes whatever width the others leave.
    lvMainView->header()->setStretchLastSection(true);
    TWindowGeometry::SetDefaultColumnWidths(lvMainView);
    // A double-click obeys the same enabling rule as the menu command: nothing happens with no row
    // selected.
    connect(lvMainView, &QTreeView::doubleClicked, this, [this] {
        if (acProperties->isEnabled())
            acPropertiesExecute();
    });
    connect(lvMainView, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { pmOperations->popup(lvMainView->viewport()->mapToGlobal(pos)); });
    connect(lvMainView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TfmKesMain::UpdateActions);

    // The filter works over the same model as the list; TSortByState supplies the sort-by-state
    // action the View menu shows.
    lfMainView = new TListFilter(lvMainView, Model, central);
    m_sortByState = new TSortByState(lvMainView, Model, this);
    acSortByState = m_sortByState->Action();
    // Enter on the list opens the properties while acProperties is enabled; the key filter is
    // owned by the list.
    new TEnterKey(lvMainView, acProperties);
    // acFind is in no menu or toolbar, so it is added to the window for its shortcut to work.
    addAction(acFind);

    pbMain = new QProgressBar(central);
    pbMain->setObjectName(QStringLiteral("pbMain"));
    pbMain->setTextVisible(false);
    pbMain->setRange(0, 100);
    pbMain->reset(); // idle: no progress drawn

    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->addWidget(lfMainView);
    layout->addWidget(lvMainView, 1);
    layout->addWidget(pbMain);
    setCentralWidget(central);

    statusBar()->setObjectName(QStringLiteral("sbMain"));
    // The panels ask for their design widths; in a narrow window they share what there is and
    // cut their texts (whole in the tool tip) instead of being drawn over each other.
    const int widths[3] = {200, 200, 50};
    // Only the third panel has a stretch factor (1); the first two keep their preferred widths
    // when there is room and the third takes what is left.
    for (int i = 0; i < 3; ++i) {
        auto *panel = new TElidedLabel(this);
        panel->setObjectName(QStringLiteral("sbPanel%1").arg(i));
        panel->SetPreferredWidth(ScaleForScreenDpi(widths[i], logicalDpiX()));
        sbPanels[i] = panel;
        statusBar()->addWidget(panel, i == 2 ? 1 : 0);
    }

    pmOperations = new QMenu(this);
    pmOperations->setObjectName(QStringLiteral("pmOperations"));
    pmOperations->addAction(acProperties);
    pmOperations->addAction(acCopyLine);
    pmOperations->addSeparator();
    pmOperations->addAction(acMarkAsKnown);
    pmOperations->addAction(acMarkAsUnknown);
    pmOperations->addSeparator();
    pmOperations->addAction(acCopyAddress);
    pmOperations->addAction(acCopyMAC);
    pmOperations->addAction(acOpenWebPage);
    // Also added to the list, so their shortcuts, Ctrl+P and Ctrl+C, work while the list has focus
    // and the context menu is closed.
    lvMainView->addAction(acProperties);
    lvMainView->addAction(acCopyLine);

    pmTrayIcon = new QMenu(this);
    pmTrayIcon->setObjectName(QStringLiteral("pmTrayIcon"));
    pmTrayIcon->addAction(acShowApp);
    pmTrayIcon->setDefaultAction(acShowApp);
    pmTrayIcon->addSeparator();
    pmTrayIcon->addAction(acScanNow);
    pmTrayIcon->addAction(acSettings);
    pmTrayIcon->addSeparator();
    pmTrayIcon->addAction(acQuitApp);

    tiMain = new QSystemTrayIcon(Image("kestrone"), this);
    tiMain->setObjectName(QStringLiteral("tiMain"));
    tiMain->setContextMenu(pmTrayIcon);
    // A click or double-click on the tray icon shows the window; other reasons, such as the
    // context click, are left to the context menu.
    connect(tiMain, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
            acShowAppExecute();
    });
}

void TfmKesMain::createMenus()
{
    mmiFile = menuBar()->addMenu(QString());
    mmiFile->setObjectName(QStringLiteral("mmiFile"));
    UiText::Keyed(mmiFile, "File");
    mmiFile->addAction(acSaveToFile);
    mmiFile->addAction(acDeviceManager);
    mmiFile->addAction(acEvents);
    mmiFile->addSeparator();
    mmiFile->addAction(acQuitApp); // always a way out, tray or none

    mmiView = menuBar()->addMenu(QString());
    mmiView->setObjectName(QStringLiteral("mmiView"));
    UiText::Keyed(mmiView, "View");
    mmiMACDelim = mmiView->addMenu(QString());
    mmiMACDelim->setObjectName(QStringLiteral("mmiMACDelim"));
    UiText::Keyed(mmiMACDelim, "MAC address format");
    mmiMACDelim->addAction(acMACDelimNone);
    mmiMACDelim->addAction(acMACDelimColon);
    mmiMACDelim->addAction(acMACDelimDash);
    mmiView->addSeparator();
    mmiView->addAction(acSortByState);

    mmiHelp = menuBar()->addMenu(QString());
    mmiHelp->setObjectName(QStringLiteral("mmiHelp"));
    UiText::Keyed(mmiHelp, "Help");
    mmiHelp->addAction(acAbout);
    mmiLanguage = mmiHelp->addMenu(QString());
    mmiLanguage->setObjectName(QStringLiteral("mmiLanguage"));
    UiText::Keyed(mmiLanguage, "Language");

    // Menu items' hints show as tool tips.
    for (QMenu *menu : findChildren<QMenu *>())
        menu->setToolTipsVisible(true);
}

void TfmKesMain::buildLanguageMenu()
{
    m_languageGroup = new QActionGroup(this);
    // Each language in its own name and script, in the order of those names; one column that
    // scrolls where the screen is too low for it.
    mmiLanguage->setStyleSheet(QStringLiteral("QMenu { menu-scrollable: 1; }"));
    for (const QString &name : LanguagesByOwnName()) {
        QAction *item = mmiLanguage->addAction(LanguageOwnName(name));
        // The item keeps the language's name as data, and the lambda captures the name by value,
        // so each item switches to its own language.
        item->setData(name);
        item->setCheckable(true);
        item->setChecked(name == AppLanguage().CurrentLanguage());
        m_languageGroup->addAction(item);
        connect(item, &QAction::triggered, this, [name] { UiText::ChangeLanguage(name); });
    }
}

void TfmKesMain::RetranslateUi()
{
    // Keyed texts first; the scan state, the automatic comments, the model's texts and the status
    // bar then redo what the keys do not cover.
    UiText::RetranslateTree(this);
    // The scan button's caption is set directly, not by key, so it has to be set again after the
    // keyed texts.
    showScanState(Session->IsScanning());
    // "This computer" and "Internet gateway" in the new language; the user's comments stay.
    if (RetranslateAutomaticComments(DeviceCache))
        RefreshRowsFromCache();
    Model->RecomposeTexts();
    lvMainView->SetEmptyMessage({Translate(QStringLiteral("No devices have been detected yet.")),
                                 Translate(QStringLiteral("Please scan your network first."))});
    updateStatusBar();
    Alert->RetranslateNotice();
    // Access letters are assigned last, once every caption is in the new language.
    assignMnemonics();
}

void TfmKesMain::assignMnemonics()
{
    // The main menus first: the tray and list menus share their actions' letters.
    Mnemonics::Assign(menuBar(),
                      {mmiFile, mmiView, mmiHelp, mmiMACDelim, mmiLanguage, pmOperations, pmTrayIcon});
    // Tab goes from the filter to the list, then along the toolbar.
    QWidget *previous = lfMainView->cbOnlyUnknown;
    // The resulting Tab order: filter edit, only-unknown box, list, then each toolbar button in
    // turn.
    setTabOrder(lfMainView->edFilter, previous);
    setTabOrder(previous, lvMainView);
    previous = lvMainView;
    for (QAction *action : tbMain->actions()) {
        if (QWidget *button = tbMain->widgetForAction(action)) {
            setTabOrder(previous, button);
            previous = button;
        }
    }
}

void TfmKesMain::showScanState(bool scanning)
{
    if (scanning) {
        acScanNow->setIcon(Image("stop"));
        acScanNow->setText(Translate(QStringLiteral("Stop Now")));
        acScanNow->setToolTip(Translate(QStringLiteral("Stop scanning network")));
    } else {
        acScanNow->setIcon(Image("scan"));
        acScanNow->setText(Translate(QStringLiteral("Scan Now")));
        acScanNow->setToolTip(Translate(QStringLiteral("Scan network (refresh display)")));
    }
    acScanNow->setStatusTip(acScanNow->toolTip());
    // lfMainView is null until createWidgets has run, and assignMnemonics uses it.
    if (lfMainView)
        assignMnemonics();
    // Stop Now and Scan Now differ in width, so the buttons are fitted again.
    fitToolBarButtons();
    UpdateActions();
}

void TfmKesMain::fitToolBarButtons()
{
    // Captions are never cut: a window too narrow for every button gets the toolbar's
    // extension arrow instead.
    for (QAction *action : tbMain->actions()) {
        if (QWidget *button = tbMain->widgetForAction(action))
            button->setMinimumSize(button->sizeHint().expandedTo(ScaleForScreenDpi(QSize(50, 50), this)));
    }
}

void TfmKesMain::forgetStaleHover()
{
    // A modal dialog that closed over a toolbar button leaves the button drawn as hovered: it
    // never saw the mouse leave.
    for (QAction *action : tbMain->actions()) {
        QWidget *button = tbMain->widgetForAction(action);
        if (button && button->underMouse() &&
            !button->rect().contains(button->mapFromGlobal(QCursor::pos()))) {
            button->setAttribute(Qt::WA_UnderMouse, false);
            button->update();
        }
    }
}

void TfmKesMain::updateStatusBar()
{
    const QStringList texts = Session->StatusTexts();
    // value() gives an empty text past the list's end, so fewer than three texts leave the last
    // panels empty.
    for (int i = 0; i < 3; ++i)
        sbPanels[i]->setText(texts.value(i));
    // The notification area's icon tells the same, and how many devices are unknown.
    const QString tip = Session->TrayToolTip();
    if (tiMain->toolTip() != tip)
        tiMain->setToolTip(tip);
}

void TfmKesMain::updateProgress()
{
    // A maximum of at least 1 keeps the range from being empty: a session reporting 0 to 0 gives 0
    // to 1.
    pbMain->setRange(Session->ProgressMinimum(), qMax(1, Session->ProgressMaximum()));
    // Nothing done yet (or idle): no progress at all, not a chunk of the style's minimum width.
    if (Session->ProgressPosition() <= pbMain->minimum())
        pbMain->reset();
    else
        pbMain->setValue(qMin(Session->ProgressPosition(), pbMain->maximum()));
}

int TfmKesMain::SelectedRow() const
{
    const QModelIndexList rows = lvMainView->selectionModel()->selectedRows();
    // -1 means no row selected; every caller checks for a negative row before using it.
    return rows.isEmpty() ? -1 : rows.first().row();
}

void TfmKesMain::UpdateActions()
{
    // Session is null once the destructor has run, while signals from the model and the list may
    // still call this.
    if (!Session)
        return;
    const bool scanning = Session->IsScanning();
    const bool selected = SelectedRow() >= 0;
    acScanNow->setEnabled(Session->ScanNowEnabled());
    acSettings->setEnabled(!scanning);
    acProperties->setEnabled(selected);
    acCopyLine->setEnabled(selected);
    for (QAction *action : {acMarkAsKnown, acMarkAsUnknown, acCopyAddress, acCopyMAC, acOpenWebPage})
        action->setEnabled(selected);
    // Saving to a file needs at least one row and no scan running; the device manager also waits
    // for the scan.
    acSaveToFile->setEnabled(!scanning && Model->Count() > 0);
    acDeviceManager->setEnabled(!scanning);
}

QChar TfmKesMain::CurrentMACDelimiter() const
{
    if (acMACDelimColon->isChecked())
        return QLatin1Char(':');
    if (acMACDelimDash->isChecked())
        return QLatin1Char('-');
    // No form checked, or the no-separator form: a null QChar.
    return QChar();
}

void TfmKesMain::SetMACDelimiter(QChar separator)
{
    // Any separator other than '-' or ':', a null one included, checks the no-separator form;
    // Settings is then read back from the checks, so an unknown stored value becomes none.
    if (separator == QLatin1Char('-'))
        acMACDelimDash->setChecked(true);
    else if (separator == QLatin1Char(':'))
        acMACDelimColon->setChecked(true);
    else
        acMACDelimNone->setChecked(true);
    Settings.MACDelimiter = CurrentMACDelimiter();
}

void TfmKesMain::MACDelimExecute()
{
    // Called by the triggered signal of each form, after the group has moved the check mark.
    Settings.MACDelimiter = CurrentMACDelimiter();
    Model->SetMACDelimiter(Settings.MACDelimiter);
    // The events window, once made, switches too, even while hidden.
    if (fmEvents)
        fmEvents->Model->SetMACDelimiter(Settings.MACDelimiter);
}

void TfmKesMain::LoadSettings()
{
    const TSessionLoad loaded = Session->Load();
    // No language stored yet: ask before the window appears.  The choice reaches the settings
    // file with the next save.
    if (loaded.LanguageChoiceNeeded || AppLanguage().CurrentLanguage().isEmpty())
        AppLanguage().SelectLanguage(ChooseFirstLanguage(this));
    // The text direction and Qt's own translations follow the chosen language before any widget
    // text is set.
    UiText::ApplyLanguageDirection();
    UiText::ApplyQtTranslations();

    // The stored column (or the state) sorts now, header clicks from here on.
    m_sortByState->Apply(Settings.SortColumn, Settings.SortDesc ? Qt::DescendingOrder : Qt::AscendingOrder);
    SetMACDelimiter(Settings.MACDelimiter);
    // Fitted to the chosen language's headers; stored widths win.
    TWindowGeometry::FitColumnWidths(lvMainView);
    // A first start: wide enough for every column (a stored size wins).
    if (!Settings.WindowWidth)
        TWindowGeometry::FitWindowToColumns(this, lvMainView);
    // The stored geometry comes last, over the fitted widths and size.
    TWindowGeometry::Restore(Settings, this, lvMainView);
}

void TfmKesMain::storeWindowState(bool geometry)
{
    // Read back from the model and the actions, so that a save stores the sort and MAC form the
    // user sees; the geometry only when asked, and the alert paths pass false.
    Settings.SortColumn = Model->SortColumn();
    Settings.SortDesc = Model->SortOrder() == Qt::DescendingOrder;
    Settings.MACDelimiter = CurrentMACDelimiter();
    if (geometry)
        TWindowGeometry::Store(this, lvMainView, Settings);
}

void TfmKesMain::showJoinedState()
{
    // The settings may have changed under the window; the check marks are reset only when the
    // stored form differs from the checked one.
    if (Settings.MACDelimiter != CurrentMACDelimiter())
        SetMACDelimiter(Settings.MACDelimiter);
    tiMain->setVisible(Settings.MinToTray);
    updateStatusBar();
    UpdateActions();
}

void TfmKesMain::SaveSettings()
{
    Session->Save();
}

void TfmKesMain::reportSaveFailure(const QString &problem, bool scanEnd)
{
    // A command of the user's: told at once.
    if (!scanEnd) {
        KesMessageBox::Error(this, problem);
        return;
    }
    // The end of a scan has run through (alert and schedule included): told once the current
    // work is done, one box at a time.
    if (m_saveFailureShowing)
        return;
    m_saveFailureShowing = true;
    QTimer::singleShot(0, this, [this, problem] {
        KesMessageBox::Error(this, problem);
        m_saveFailureShowing = false;
    });
}

void TfmKesMain::reportAlertFailure(const QString &problem)
{
    // Told after the alert and the work around it, one box at a time; each failure is told once
    // per failing stretch of its channel.
    m_alertFailures.append(problem);
    // More than one entry means a drain is already scheduled or showing a box; this failure only
    // waits in the list.
    if (m_alertFailures.size() > 1)
        return;
    QTimer::singleShot(0, this, [this] {
        // The first failure stays in the list while its box is open, so one reported meanwhile
        // sees a size above 1, only appends, and is shown by this same loop.
        while (!m_alertFailures.isEmpty()) {
            KesMessageBox::Error(this, m_alertFailures.first());
            m_alertFailures.removeFirst();
        }
    });
}

void TfmKesMain::reportLoadProblems()
{
    // Told once, at start-up: a settings file kept aside as broken, values that fell back.
    KesMessageBox::Error(this, m_loadWarnings.join(QLatin1Char('\n')));
}

void TfmKesMain::RefreshRowsFromCache()
{
    Session->RefreshRows();
}

void TfmKesMain::tmMainTimer()
{
    // The session's periodic work runs first; the enabling rules then follow any state it changed.
    Session->TimerTick();
    UpdateActions();
}

void TfmKesMain::acScanNowExecute()
{
    if (!Session->IsScanning() && !m_echoProblemShown) {
        // Without permission to send echo requests a scan finds only what the neighbour table
        // already knows: say so once, then scan all the same.
        const QString problem = m_probes.EchoUnavailableReason();
        if (!problem.isEmpty()) {
            // The flag is set before the box, so the reason is shown at most once per run.
            m_echoProblemShown = true;
            KesMessageBox::Error(this, problem);
        }
    }
    Session->ScanNow();
    UpdateActions();
}

void TfmKesMain::FormActivate()
{
    // m_inActivation keeps a nested activation from running this again while it is still running.
    if (m_inActivation)
        return;
    m_inActivation = true;
    tmMainTimer();
    // No adapter chosen yet: a single adapter is taken without asking; otherwise the settings
    // dialog opens, at most once per run and only while settings are enabled, that is, not during
    // a scan.
    if (Settings.IfName.isEmpty()) {
        TIfList adapters;
        m_probes.CreateInetConfig()->GetInterfaces(adapters);
        if (adapters.size() == 1) {
            Settings.IfName = adapters.first().Name;
            updateStatusBar();
        } else if (!m_settingsOpenedOnActivation && acSettings->isEnabled()) {
            // Once per run: with no adapter at all the user could never leave a dialog that
            // reopened on every activation.
            m_settingsOpenedOnActivation = true;
            // Deferred, so the dialog opens after this activation has finished.
            QTimer::singleShot(0, this, &TfmKesMain::acSettingsExecute);
        }
    }
    Session->CheckForUpdateIfDue();
    m_inActivation = false;
}

QMenu *TfmKesMain::createPopupMenu()
{
    // The toolbar and the menu bar stay: no context menu offers to hide them.
    return nullptr;
}

bool TfmKesMain::event(QEvent *event)
{
    // Hints show as tool tips; the status bar keeps its three panels.
    if (event->type() == QEvent::StatusTip)
        return true;
    if (event->type() == QEvent::WindowActivate) {
        forgetStaleHover();
        // Deferred: the activation work runs from the event loop after this event has been
        // handled.
        QTimer::singleShot(0, this, &TfmKesMain::FormActivate);
    }
    return QMainWindow::event(event);
}

void TfmKesMain::closeEvent(QCloseEvent *event)
{
    // With MinToTray set and no quit asked, closing only hides the window, or minimises it without
    // a notification area; the session and the program go on.
    if (Settings.MinToTray && !Quitting) {
        event->ignore();
        if (NotificationAreaAvailable())
            hide();
        else
            showMinimized(); // hidden, nothing could bring the window back
        return;
    }
    // A check still waiting is given up, the settings are saved, no scan starts or ends any more.
    Session->Close();
    Closing = true;
    event->accept();
    // Only reached on a real close: the session is closed first, then the application leaves its
    // event loop.
    QCoreApplication::quit();
}

void TfmKesMain::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        RetranslateUi();
        // Captions and round trips longer in the new language widen their columns (at start
        // the stored widths stand as the user left them).
        TWindowGeometry::FitColumnWidths(lvMainView);
    }
    // Minimised to the notification area: withdrawn, so no taskbar button either.  The
    // minimised state stays until the window is shown again: clearing it on X11 maps the
    // window, and a window mapped while hidden is a black frame that paints nothing.
    if (event->type() == QEvent::WindowStateChange && Settings.MinToTray && isMinimized() &&
        NotificationAreaAvailable()) {
        // Checked again inside the queued call, since the window may have been restored before it
        // runs.
        QTimer::singleShot(0, this, [this] {
            if (isMinimized())
                hide();
        });
    }
}

void TfmKesMain::acShowAppExecute()
{
    if (isHidden()) {
        // Out of the minimised state first, so that it is mapped as a normal window.
        setWindowState(windowState() & ~Qt::WindowMinimized);
        show();
        raise();
        activateWindow();
    } else {
        // Visible but minimised: restored first, so that raising and activating reach a normal
        // window.
        if (isMinimized())
            setWindowState(windowState() & ~Qt::WindowMinimized);
        raise();
        activateWindow();
    }
}

void TfmKesMain::ShowAtStart(bool hide)
{
    // Asked to start hidden without a notification area, the window is minimised instead, as a
    // hidden one could not be brought back; with one it simply stays unshown.
    if (!hide)
        show();
    else if (!NotificationAreaAvailable())
        showMinimized();
}

void TfmKesMain::acQuitAppExecute()
{
    // Quitting makes closeEvent skip the hide-to-tray branch.
    Quitting = true;
    if (isVisible()) {
        close();
    } else {
        // A hidden window gets no close event; close it all the same.
        QCloseEvent event;
        closeEvent(&event);
    }
}

void TfmKesMain::FillProperties(TfmProperties &dialog, int row) const
{
    // The texts come from the model as shown, so the MAC form and the name match the list.
    const THWAddr mac = Model->RowAt(row).Entry.HWAddr;
    dialog.lbIPValue->setText(Model->Text(row, TDeviceModel::ColIPAddress));
    dialog.lbMACValue->setText(Model->Text(row, TDeviceModel::ColMACAddress));
    dialog.lbHostNameValue->setText(Model->Text(row, TDeviceModel::ColName));
    dialog.SetNames(Model->RowAt(row).Names);
    const TDeviceItem *item = std::as_const(DeviceCache).Find(mac);
    // The last-seen time comes from the cache and is absent when the device is not in it.
    dialog.SetVendorAndLastSeen(Model->Text(row, TDeviceModel::ColVendor),
                                item ? item->SeenAt() : std::nullopt);
    dialog.SetPrivateAddress(mac, dialog.lbMACValue);
}

void TfmKesMain::acPropertiesExecute()
{
    const int row = SelectedRow();
    if (row < 0)
        return;
    // The hold lasts until this method returns, across the whole dialog.
    const TSessionHold hold(*Session);
    // A scan may go on while the dialog is open and sort the rows at its end.
    const QPersistentModelIndex rowIndex(Model->index(row, 0));
    const THWAddr mac = Model->RowAt(row).Entry.HWAddr;
    TfmProperties dialog(this);
    FillProperties(dialog, row);
    if (editDeviceProperties(dialog, mac)) {
        // If the row went away while the dialog was open, only the cache keeps the change until
        // the rows are next refreshed.
        if (rowIndex.isValid())
            ApplyDeviceMark(*Model, rowIndex.row(), std::as_const(DeviceCache).Find(mac));
        // Saving and the events refresh happen whatever became of the row.
        SaveSettings();
        refreshEvents();
    }
}

void TfmKesMain::ShowEventProperties(const TEventRow &event)
{
    const TSessionHold hold(*Session);
    const THWAddr mac = event.Entry.HWAddr;
    // Owned by the events window while it is visible, so the dialog opens over it.
    QWidget *owner = fmEvents && fmEvents->isVisible() ? static_cast<QWidget *>(fmEvents) : this;
    TfmProperties dialog(owner);
    // An address of 0 shows as an empty field.
    dialog.lbIPValue->setText(event.IPAddr ? FormatIPv4(event.IPAddr) : QString());
    dialog.lbMACValue->setText(FormatHWAddr(mac, CurrentMACDelimiter()));
    dialog.lbHostNameValue->setText(event.Name);
    const TDeviceItem *item = std::as_const(DeviceCache).Find(mac);
    dialog.SetVendorAndLastSeen(event.Vendor, item ? item->SeenAt() : std::nullopt);
    dialog.SetPrivateAddress(mac, dialog.lbMACValue);
    if (editDeviceProperties(dialog, mac)) {
        // Unlike acPropertiesExecute, every row is refreshed from the cache: the event's device
        // may not be in the list or at a known row.
        RefreshRowsFromCache();
        SaveSettings();
        refreshEvents();
    }
}

bool TfmKesMain::editDeviceProperties(TfmProperties &dialog, const THWAddr &mac)
{
    // A device missing from the cache starts with both boxes unchecked and an empty comment.
    const TDeviceItem *item = std::as_const(DeviceCache).Find(mac);
    dialog.cbKnownDevice->setChecked(item && item->Known);
    dialog.cbWatch->setChecked(item && item->Watch);
    dialog.mmComment->setPlainText(item ? item->Comment : QString());
    dialog.SetHistory(deviceHistory(mac), CurrentMACDelimiter());
    // A new private address under the name of a remembered device: offered, never done unasked.
    if (const std::optional<THWAddr> previous = Session->SameDeviceAs(mac)) {
        if (const TDeviceItem *other = std::as_const(DeviceCache).Find(*previous))
            dialog.SetSameDevice(*previous, SameDeviceText(*other), other->Known, other->Comment,
                                 other->Watch);
    }
    // A cancel changes nothing, adoption included.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // The dialog's marks and comment are written after Adopt, so for this MAC they are what
    // remains.
    if (const std::optional<THWAddr> previous = dialog.AdoptedFrom())
        Session->Adopt(mac, *previous);
    DeviceCache.SetKnown(mac, dialog.cbKnownDevice->isChecked());
    DeviceCache.SetWatch(mac, dialog.cbWatch->isChecked());
    DeviceCache.SetComment(mac, dialog.mmComment->toPlainText());
    return true;
}

TDeviceHistory TfmKesMain::deviceHistory(const THWAddr &mac)
{
    TDeviceHistory history;
    // The first-seen time only when the history has one, turned into local time.
    if (const std::optional<QDateTime> first = Session->History().FirstSeen(mac))
        history.FirstSeen = DateTimeFromQt(first->toLocalTime());
    // Its latest events, as many as DeviceEventsShown, become event rows against the cache.
    history.Latest = EventRowsOf(Session->History().DeviceEvents(mac, DeviceEventsShown), DeviceCache);
    return history;
}

void TfmKesMain::acEventsExecute()
{
    // Made once and kept; later calls show, refresh and raise the same window.
    if (!fmEvents) {
        fmEvents = new TfmEvents(this);
        connect(fmEvents, &TfmEvents::propertiesRequested, this, &TfmKesMain::ShowEventProperties);
    }
    fmEvents->show();
    // Refreshed after show(), since refreshEvents skips a hidden window.
    refreshEvents();
    fmEvents->raise();
    fmEvents->activateWindow();
}

void TfmKesMain::refreshEvents()
{
    // A window never opened or hidden is not filled; acEventsExecute fills it when it is shown.
    if (fmEvents && fmEvents->isVisible())
        fmEvents->SetEvents(EventRowsOf(Session->History().Events({}, EventsShown), DeviceCache),
                            CurrentMACDelimiter());
}

void TfmKesMain::acDeviceManagerExecute()
{
    const TSessionHold hold(*Session);
    {
        // The inner scope destroys the dialog before saving and refreshing, while the hold stays
        // until the method returns.
        QHash<THWAddr, TDateTime> firstSeen;
        QHash<THWAddr, QString> names;
        // First-seen time and last name for each MAC the history remembers, the time in local
        // form.
        const QHash<THWAddr, THistoryDeviceRecord> recorded = Session->History().Remembered();
        for (auto it = recorded.cbegin(); it != recorded.cend(); ++it) {
            firstSeen.insert(it.key(), DateTimeFromQt(it->FirstSeen.toLocalTime()));
            names.insert(it.key(), it->LastName());
        }
        TfmDevMan devMan(DeviceCache, CurrentMACDelimiter(), this, std::move(firstSeen), std::move(names));
        // The lambda captures this; the dialog is destroyed before this method returns, so it is
        // never called afterwards.
        devMan.DeviceHistory = [this](const THWAddr &mac) {
            return deviceHistory(mac);
        };
        devMan.SetSort(Settings.DevManSortColumn, Settings.DevManSortDesc);
        devMan.exec();
        // The sort is read back however the dialog was closed and is stored with the next save.
        Settings.DevManSortColumn = devMan.SortColumn();
        Settings.DevManSortDesc = devMan.SortDescending();
    }
    // The dialog wrote straight into the cache, so the cache is saved and the rows and events
    // redrawn once it is gone.
    SaveSettings();
    RefreshRowsFromCache();
    refreshEvents();
}

void TfmKesMain::acSettingsExecute()
{
    const TSessionHold hold(*Session);
    {
        TfmSettings dialog(m_probes, Session->PasswordInFile(), this);
        dialog.FillFrom(Settings);
        if (dialog.exec() == QDialog::Accepted) {
            dialog.ApplyTo(Settings);
            // Accepted settings reschedule the next scan and show or hide the tray icon before
            // they are saved.
            Session->ScheduleNextScan();
            tiMain->setVisible(Settings.MinToTray);
            SaveSettings();
        }
    }
    // Run whether the dialog was accepted or not.
    updateStatusBar();
    UpdateActions();
}

void TfmKesMain::acWebSiteExecute()
{
    OpenUrl(QUrl(VendorHomePage()));
}

void TfmKesMain::acMarkExecute(bool known)
{
    const int row = SelectedRow();
    if (row < 0)
        return;
    const THWAddr mac = Model->RowAt(row).Entry.HWAddr;
    // The cache first, then the row's look from the cache, then the save.
    DeviceCache.SetKnown(mac, known);
    ApplyDeviceMark(*Model, row, std::as_const(DeviceCache).Find(mac));
    SaveSettings();
}

void TfmKesMain::acCopyAddressExecute()
{
    const int row = SelectedRow();
    if (row >= 0)
        QGuiApplication::clipboard()->setText(Model->Text(row, TDeviceModel::ColIPAddress));
}

void TfmKesMain::acCopyMACExecute()
{
    const int row = SelectedRow();
    if (row >= 0)
        QGuiApplication::clipboard()->setText(Model->Text(row, TDeviceModel::ColMACAddress));
}

void TfmKesMain::acOpenWebPageExecute()
{
    const int row = SelectedRow();
    // The IP text as shown becomes the host of an http URL with the root path.
    if (row >= 0)
        OpenUrl(QUrl(QStringLiteral("http://%1/").arg(Model->Text(row, TDeviceModel::ColIPAddress))));
}

void TfmKesMain::acAboutExecute()
{
    TfmAbout about(this);
    about.exec();
}

void TfmKesMain::acCopyLineExecute()
{
    const int row = SelectedRow();
    // With no row selected the clipboard is emptied.
    QGuiApplication::clipboard()->setText(row >= 0 ? RowExportText(*Model, row) : QString());
}

void TfmKesMain::acSaveToFileExecute()
{
    // The filter name is translated, the pattern fixed; a name typed without a suffix gets .txt.
    const QString fileName = TFileDialog::SaveFileName(
        this, QString(), Translate(QStringLiteral("Text files")) + QStringLiteral("|*.txt"),
        QStringLiteral("txt"));
    if (fileName.isEmpty())
        return;
    // An empty returned text means the write went through.
    const QString problem = WriteFileAtomically(fileName, ListExportText(*Model));
    if (!problem.isEmpty())
        KesMessageBox::Error(this, problem);
}

void TfmKesMain::ReportUnknownDevices()
{
    // The list's order and MAC form as shown now.
    storeWindowState(false);
    const QList<TAlertEntry> entries = Session->UnknownDevices();
    Alert->Report(entries);
    offerSameDevice(entries);
}

QString TfmKesMain::SameDeviceText(const TDeviceItem &item) const
{
    const QString mac = FormatHWAddr(item.HWAddr, CurrentMACDelimiter());
    const QString comment = PlainTextField(item.Comment).trimmed();
    return comment.isEmpty() ? mac : mac + QStringLiteral(" (") + comment + QLatin1Char(')');
}

void TfmKesMain::offerSameDevice(const QList<TAlertEntry> &entries)
{
    // An earlier offer is dropped first, so a stale pair can never be adopted.
    m_noticeAdoption.reset();
    // Offered only while the notice is shown.
    if (!pnAlert->isVisible())
        return;
    // Only the first entry with a remembered same-named device in the cache is offered; the rest
    // get no offer.
    for (const TAlertEntry &entry : entries) {
        const std::optional<THWAddr> previous = Session->SameDeviceAs(entry.HWAddr);
        const TDeviceItem *other = previous ? std::as_const(DeviceCache).Find(*previous) : nullptr;
        if (!other)
            continue;
        m_noticeAdoption = std::pair(entry.HWAddr, *previous);
        pnAlert->SetSameDevice(
            entry.MACText + QStringLiteral(": ") +
            FormatText(Translate(QStringLiteral(
                           "Same host name as %s: perhaps the same device with a new private address")),
                       {SameDeviceText(*other)}));
        return;
    }
}

void TfmKesMain::adoptFromNotice()
{
    if (!m_noticeAdoption)
        return;
    // std::exchange clears the offer as it is taken, so one request adopts once.
    const auto [newMac, oldMac] = *std::exchange(m_noticeAdoption, std::nullopt);
    Session->Adopt(newMac, oldMac);
    refreshEvents();
}

void TfmKesMain::ShowUpdateDialog(const QString &version)
{
    // On the heap: quitting from the tray while it is open must not free it twice.
    QPointer<TfmUpdate> dialog = new TfmUpdate(version, this);
    dialog->exec();
    // If the dialog went with its parent while open, the pointer is null and deleting it does
    // nothing.
    delete dialog;
}

void TfmKesMain::MarkAlertDevicesKnown(const QList<THWAddr> &macs)
{
    // The sort and the MAC form are stored before the session marks the devices.
    storeWindowState(false);
    Session->MarkKnown(macs);
    UpdateActions();
}

void TfmKesMain::ShowAlertDevices(const QList<THWAddr> &macs)
{
    // Closing the notice also restores and brings the window forward before the rows are selected.
    pnAlertClose();
    // The alert's devices that the list still shows are selected, the first one in view.
    QItemSelection selection;
    int first = -1;
    for (int row = 0; row < Model->Count(); ++row) {
        if (!macs.contains(Model->RowAt(row).Entry.HWAddr))
            continue;
        if (first < 0)
            first = row;
        // The whole row, from the first column to the last.
        selection.select(Model->index(row, 0), Model->index(row, Model->columnCount() - 1));
    }
    // None of the alert's devices is shown: the selection is left as it was.
    if (first < 0)
        return;
    lvMainView->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    // NoUpdate moves the current index without touching the selection just made.
    lvMainView->selectionModel()->setCurrentIndex(Model->index(first, 0), QItemSelectionModel::NoUpdate);
    lvMainView->scrollTo(Model->index(first, 0));
}

void TfmKesMain::pnAlertClose()
{
    // Restored from the minimised state before acShowAppExecute raises and activates it.
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    acShowAppExecute();
}
