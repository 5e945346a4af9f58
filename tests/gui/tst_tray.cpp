// Minimising the main window to the notification area on a real X desktop: a virtual display
// with a window manager (openbox) and a notification area (trayer), see tests/gui/on-desktop.
// What the X server and the window manager say is read over a connection of the test's own.
#include "WindowTestBed.h"
#include "gui/GUIMain.h"
#include "gui/NotificationArea.h"

#include <QScreen>
#include <QSystemTrayIcon>
#include <QtTest>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace {

// The window manager's and the X server's view of one top-level window.
class XView
{
public:
    XView() : m_connection(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(m_connection) == 0)
            m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    }
    ~XView() { xcb_disconnect(m_connection); }
    XView(const XView &) = delete;
    XView &operator=(const XView &) = delete;

    bool ok() const { return m_root != 0; }

    // The frame the window manager put around the client (the client itself when it has none).
    xcb_window_t frameOf(xcb_window_t window)
    {
        for (;;) {
            auto *tree = xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, window), nullptr);
            if (!tree)
                return window;
            const xcb_window_t parent = tree->parent;
            std::free(tree);
            if (parent == m_root || parent == 0)
                return window;
            window = parent;
        }
    }

    // Drawn on the screen: the client and its frame are mapped.
    bool viewable(xcb_window_t window)
    {
        return mapState(window) == XCB_MAP_STATE_VIEWABLE &&
               mapState(frameOf(window)) == XCB_MAP_STATE_VIEWABLE;
    }

    // Listed by the window manager for taskbars and pagers.
    bool listed(xcb_window_t window)
    {
        const QList<quint32> clients = cardinals(m_root, atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW);
        return clients.contains(window);
    }

    // ICCCM state of the client: 0 withdrawn, 1 normal, 3 iconic; -1 when not set.
    int wmState(xcb_window_t window)
    {
        const xcb_atom_t state = atom("WM_STATE");
        const QList<quint32> values = cardinals(window, state, state);
        return values.isEmpty() ? -1 : static_cast<int>(values.first());
    }

    // Asks the window manager to iconify the window, as a taskbar does; the window manager
    // iconifies it as it does for the frame's minimise button.
    void requestIconify(xcb_window_t window)
    {
        xcb_client_message_event_t event = {};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = atom("WM_CHANGE_STATE");
        event.data.data32[0] = 3; // IconicState
        xcb_send_event(m_connection, 0, m_root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char *>(&event));
        xcb_flush(m_connection);
    }

private:
    int mapState(xcb_window_t window)
    {
        auto *attributes = xcb_get_window_attributes_reply(
            m_connection, xcb_get_window_attributes(m_connection, window), nullptr);
        if (!attributes)
            return -1;
        const int state = attributes->map_state;
        std::free(attributes);
        return state;
    }

    xcb_atom_t atom(const char *name)
    {
        auto *reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, static_cast<uint16_t>(qstrlen(name)), name),
            nullptr);
        const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return result;
    }

    QList<quint32> cardinals(xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
    {
        QList<quint32> values;
        auto *reply = xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, window, property, type, 0, 4096), nullptr);
        if (reply && reply->format == 32) {
            const auto *data = static_cast<const quint32 *>(xcb_get_property_value(reply));
            for (int i = 0; i < xcb_get_property_value_length(reply) / 4; ++i)
                values.append(data[i]);
        }
        std::free(reply);
        return values;
    }

    xcb_connection_t *m_connection;
    xcb_window_t m_root = 0;
};

// The share of black pixels in what the screen shows of the window.
double BlackShare(QWidget *window)
{
    const QImage shot = window->screen()->grabWindow(window->winId()).toImage();
    if (shot.isNull() || shot.width() * shot.height() == 0)
        return 1.0;
    qint64 black = 0;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x)
            black += (shot.pixel(x, y) & 0xffffff) == 0;
    }
    return double(black) / double(shot.width() * shot.height());
}

} // namespace

class TestTray : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void minimiseToTheNotificationArea();

private:
    std::unique_ptr<WindowTestBed> bed;
    TfmKesMain *window = nullptr;
};

void TestTray::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    // The notification area starts beside the test.
    QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 10000);
    QVERIFY(NotificationAreaAvailable());
}

void TestTray::init()
{
    bed = std::make_unique<WindowTestBed>();
    window = new TfmKesMain(bed->net, &bed->passwords);
    window->Settings.IfName = QStringLiteral("eth0");
    window->Settings.MinToTray = true;
    window->tiMain->setVisible(true);
}

void TestTray::cleanup()
{
    delete window;
    window = nullptr;
    bed.reset();
}

void TestTray::minimiseToTheNotificationArea()
{
    XView x;
    QVERIFY(x.ok());

    window->ShowAtStart(false);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    const xcb_window_t id = static_cast<xcb_window_t>(window->winId());
    QTRY_VERIFY(x.listed(id));
    QTRY_VERIFY(x.viewable(id));

    // Twice: the second round starts from a window the tray has brought back.
    for (int round = 1; round <= 2; ++round) {
        const QByteArray context = "round " + QByteArray::number(round);
        x.requestIconify(id);
        QTRY_VERIFY2(window->isHidden(), context);
        QTRY_VERIFY2(!x.listed(id), context); // no taskbar button
        // Whatever the window manager and the program still had to say has been said.
        QTest::qWait(500);
        QVERIFY2(window->isHidden(), context);
        QVERIFY2(!x.viewable(id), context);
        QVERIFY2(!x.listed(id), context);
        QVERIFY2(x.wmState(id) != 1, context);

        // The tray icon brings it back, whole.
        Q_EMIT window->tiMain->activated(QSystemTrayIcon::Trigger);
        QVERIFY2(QTest::qWaitForWindowExposed(window), context);
        QTRY_VERIFY2(x.viewable(id), context);
        QTRY_VERIFY2(x.listed(id), context);
        QTRY_COMPARE(x.wmState(id), 1);
        QVERIFY2(!window->isMinimized(), context);
        QTRY_VERIFY2(BlackShare(window) < 0.5, context);
    }
}

QTEST_MAIN(TestTray)
#include "tst_tray.moc"
