// The events window from the main window: its menu entry and toolbar button, the list newest
// first and filtered by the kind chosen, and a double-click (or Enter) on an event opening that
// device's properties, whose watch box reaches the settings file.
#include "../scan/FakeProbes.h"
#include "GuiTestSupport.h"
#include "gui/Events.h"
#include "gui/GUIMain.h"
#include "gui/MainListView.h"
#include "gui/Mnemonics.h"
#include "gui/Properties.h"
#include "net/IPv4.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <QWindow>
#include <QtTest>

namespace {

// Every event falls on the same day at 9:`minute`, so `minute` alone sets their order.
TEventRow makeEvent(int minute, TEventKind kind, const char *mac, const char *ip, const char *name)
{
    TEventRow row;
    row.Time = DateTimeFromQt(QDateTime(QDate(2026, 12, 14), QTime(9, minute)));
    row.Kind = kind;
    row.Entry.HWAddr = ParseHWAddr(QLatin1String(mac));
    row.IPAddr = ParseIPv4(QLatin1String(ip));
    row.Name = QLatin1String(name);
    return row;
}

// Given oldest first: the window lists them newest first whatever order they come in.
QList<TEventRow> sample()
{
    // Two devices: the camera is new, gone and back, and the phone is new in between.
    return {makeEvent(10, TEventKind::New, "5254000A0B01", "10.0.0.7", "camera"),
            makeEvent(20, TEventKind::Gone, "5254000A0B01", "10.0.0.7", "camera"),
            makeEvent(30, TEventKind::New, "5254000A0B02", "10.0.0.8", "phone"),
            makeEvent(40, TEventKind::Back, "5254000A0B01", "10.0.0.7", "camera")};
}

// Joins each visible row's event text and name with a space, top to bottom, after the kind filter.
QStringList shownEvents(const TfmEvents &events)
{
    QStringList texts;
    for (int row = 0; row < events.Model->Count(); ++row)
        texts.append(events.Model->Text(row, TEventListModel::ColEvent) + QLatin1Char(' ') +
                     events.Model->Text(row, TEventListModel::ColName));
    return texts;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // Yields an empty array when the file cannot be opened, so a later search finds nothing.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Each test gets a fresh main window with its own settings file in a temporary folder.
class TestEvents : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void openedFromMenuAndToolbar();
    void newestFirstAndFilteredByKind();
    void doubleClickOpensThatDevicesProperties();
    void enterOpensPropertiesAndCloseChangesNothing();

private:
    QTemporaryDir *config = nullptr;
    FakeNetwork *net = nullptr;
    NoPasswordStore *passwords = nullptr;
    TfmKesMain *window = nullptr;
};

void TestEvents::init()
{
    config = new QTemporaryDir;
    // Set before the window is built, so its settings go to the temporary file.
    SetSettingsFilePath(config->filePath(QStringLiteral("Kestrone.cfg")));
    net = new FakeNetwork;
    passwords = new NoPasswordStore;
    window = new TfmKesMain(*net, passwords);
    // An adapter is chosen: activating the window opens no settings dialog.
    window->Settings.IfName = QStringLiteral("eth0");
    window->show();
}

void TestEvents::cleanup()
{
    // The window is deleted before the network and password store it was built with, and before
    // the path is cleared and the folder removed.
    delete window;
    delete passwords;
    delete net;
    SetSettingsFilePath(QString());
    delete config;
}

void TestEvents::openedFromMenuAndToolbar()
{
    QVERIFY(window->mmiFile->actions().contains(window->acEvents));
    QVERIFY(window->tbMain->actions().contains(window->acEvents));
    QCOMPARE(Mnemonics::Plain(window->acEvents->text()), QStringLiteral("Events"));
    auto *button = qobject_cast<QToolButton *>(window->tbMain->widgetForAction(window->acEvents));
    QVERIFY(button);
    // The events window does not exist until first asked for.
    QVERIFY(!window->fmEvents);
    button->click();
    QVERIFY(window->fmEvents);
    QVERIFY(window->fmEvents->isVisible());
    // Not modal, so the main window stays usable while it is open.
    QVERIFY(!window->fmEvents->isModal());
    // No history yet: the list says so.
    QCOMPARE(window->fmEvents->Model->Count(), 0);
    QCOMPARE(window->fmEvents->lvEvents->EmptyMessage(), QStringList({"No events have been recorded yet."}));
    // Opened again: the same window, brought forward.
    TfmEvents *first = window->fmEvents;
    // Closing does not destroy it: the next trigger shows the same object again.
    first->close();
    window->acEvents->trigger();
    QCOMPARE(window->fmEvents, first);
    QVERIFY(first->isVisible());
}

void TestEvents::newestFirstAndFilteredByKind()
{
    window->acEvents->trigger();
    TfmEvents *events = window->fmEvents;
    // The events are given oldest first and shown newest first, by time.
    events->SetEvents(sample(), QLatin1Char('-'));
    QCOMPARE(shownEvents(*events), QStringList({"Back online camera", "New device phone",
                                                "Gone offline camera", "New device camera"}));
    // Six entries, the first of which applies no filter.
    QCOMPARE(events->cmbKind->count(), 6);
    QCOMPARE(events->cmbKind->itemText(0), QStringLiteral("All events"));
    events->cmbKind->setCurrentIndex(events->cmbKind->findText(QStringLiteral("New device")));
    QCOMPARE(shownEvents(*events), QStringList({"New device phone", "New device camera"}));
    events->cmbKind->setCurrentIndex(events->cmbKind->findText(QStringLiteral("Gone offline")));
    QCOMPARE(shownEvents(*events), QStringList({"Gone offline camera"}));
    // Refilled (a scan ended) under the filter: still filtered.
    events->SetEvents(sample(), QLatin1Char('-'));
    QCOMPARE(shownEvents(*events), QStringList({"Gone offline camera"}));
    events->cmbKind->setCurrentIndex(0);
    QCOMPARE(events->Model->Count(), 4);
    // A device that took over another's marks: its own kind, saying whose.
    QList<TEventRow> withAdoption = sample();
    withAdoption.append(makeEvent(50, TEventKind::Adopted, "DA0000000001", "10.0.0.9", "phone"));
    // The event text names the previous address, formatted with the '-' separator given to
    // SetEvents.
    withAdoption.last().PreviousHWAddr = ParseHWAddr(QStringLiteral("5254000A0B02"));
    events->SetEvents(withAdoption, QLatin1Char('-'));
    events->cmbKind->setCurrentIndex(events->cmbKind->findText(QStringLiteral("Marks carried over")));
    QCOMPARE(shownEvents(*events), QStringList({"Marks carried over from 52-54-00-0A-0B-02 phone"}));
}

void TestEvents::doubleClickOpensThatDevicesProperties()
{
    // The comment comes from the cache, not from the event, and the dialog shows it.
    window->DeviceCache.SetComment(ParseHWAddr(QStringLiteral("5254000A0B02")),
                                   QStringLiteral("Anna's phone"));
    window->acEvents->trigger();
    TfmEvents *events = window->fmEvents;
    events->SetEvents(sample(), QLatin1Char('-'));
    QStringList shown;
    // Starts true, so the later check proves the handler ran and saw the box unchecked.
    bool watchedBefore = true;
    answerNextDialog([&](QDialog *dialog) {
        auto *properties = qobject_cast<TfmProperties *>(dialog);
        QVERIFY(properties);
        shown = {properties->lbIPValue->text(), properties->lbMACValue->text(),
                 properties->lbHostNameValue->text(), properties->mmComment->toPlainText()};
        QVERIFY(properties->gbEvents->isVisibleTo(properties));
        watchedBefore = properties->cbWatch->isChecked();
        properties->cbWatch->setChecked(true);
        properties->btOK->click();
    });
    // The second row: the phone (its first cell: the window keeps to the 800-pixel offscreen
    // screen, narrower than its design width, so the last columns lie beyond the list's edge).
    const QRect cell = events->lvEvents->visualRect(events->Model->index(1, 0));
    // Through the window, as the platform delivers a double-click.
    QWindow *handle = events->windowHandle();
    QVERIFY(handle);
    const QPoint point = events->lvEvents->viewport()->mapTo(events, cell.center());
    QTest::mouseDClick(handle, Qt::LeftButton, {}, point);
    // IP, MAC with '-', and name come from the event; the comment comes from the cache.
    QCOMPARE(shown, QStringList({"10.0.0.8", "52-54-00-0A-0B-02", "phone", "Anna's phone"}));
    QVERIFY(!watchedBefore);
    const TDeviceItem *item =
        std::as_const(window->DeviceCache).Find(ParseHWAddr(QStringLiteral("5254000A0B02")));
    QVERIFY(item && item->Watch);
    // Saved at once, beside the comment.
    const QByteArray file = readFile(SettingsFilePath());
    // Cuts out the element holding the phone's address, from its '<' to its '>', so only a Watch
    // attribute on that element counts.
    const qsizetype at = file.indexOf("5254000A0B02");
    QVERIFY(at >= 0);
    const QByteArray element =
        file.mid(file.lastIndexOf('<', at), file.indexOf('>', at) - file.lastIndexOf('<', at));
    QVERIFY2(element.contains("Watch=\"True\""), element.constData());
}

void TestEvents::enterOpensPropertiesAndCloseChangesNothing()
{
    const THWAddr camera = ParseHWAddr(QStringLiteral("5254000A0B01"));
    window->DeviceCache.SetWatch(camera, true);
    window->acEvents->trigger();
    // Switches the main window to colons, and the events are filled with that separator so the
    // dialog shows colons too.
    window->acMACDelimColon->trigger();
    TfmEvents *events = window->fmEvents;
    events->SetEvents(sample(), window->CurrentMACDelimiter());
    // Return reaches the list only when its window is active and the list has focus. Row 0 is the
    // newest event, the camera coming back.
    QApplication::setActiveWindow(events);
    events->lvEvents->setFocus();
    events->lvEvents->setCurrentIndex(events->Model->index(0, 0));
    QString mac;
    answerNextDialog([&](QDialog *dialog) {
        auto *properties = qobject_cast<TfmProperties *>(dialog);
        mac = properties->lbMACValue->text();
        QVERIFY(properties->cbWatch->isChecked());
        properties->cbWatch->setChecked(false);
        properties->reject(); // the title-bar close
    });
    QTest::keyClick(events->lvEvents, Qt::Key_Return);
    QCOMPARE(mac, QStringLiteral("52:54:00:0A:0B:01"));
    // Closing without OK keeps the camera watched.
    QVERIFY(window->DeviceCache.IsWatched(camera));
}

QTEST_MAIN(TestEvents)
#include "tst_events.moc"
