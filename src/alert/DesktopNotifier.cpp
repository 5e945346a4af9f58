/*
 * Shows alerts as desktop notifications over a D-Bus connection and turns clicks on them back into
 * signals. Notify sends asynchronously; a reply's id is stored with the alert's MACs in m_devices
 * and becomes the replaces-id of the next call, so a new alert takes the shown one's place. The
 * ActionInvoked and NotificationClosed signals subscribed in the constructor look that id up.
 */
#include "DesktopNotifier.h"

#include "lang/LangClass.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>

namespace {

const QString Interface = QString::fromLatin1(TDesktopNotifier::Service);
// A service that neither answers nor fails within this long counts as not there.
constexpr int CallTimeoutMs = 5000;

} // namespace

TDesktopNotifier::TDesktopNotifier(QObject *parent, const QDBusConnection &bus) : QObject(parent), m_bus(bus)
{
    // Without a connection nothing is subscribed, and Notify and Available return false.
    if (!m_bus.isConnected())
        return;
    m_bus.connect(QString::fromLatin1(Service), QString::fromLatin1(Path), Interface,
                  QStringLiteral("ActionInvoked"), this, SLOT(actionInvoked(uint, QString)));
    m_bus.connect(QString::fromLatin1(Service), QString::fromLatin1(Path), Interface,
                  QStringLiteral("NotificationClosed"), this, SLOT(notificationClosed(uint, uint)));
}

QString TDesktopNotifier::Body(const TAlert &alert)
{
    // Plain text: servers that take markup would read '<' and '&' of a name as markup.
    QString body = alert.NoticeText();
    body.replace(QLatin1Char('\t'), QStringLiteral("  "));
    // '&' is replaced before '<' and '>' so that the "&lt;" and "&gt;" made afterwards are not
    // escaped again.
    body.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    body.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    body.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    return body;
}

QStringList TDesktopNotifier::Actions()
{
    const QString show = Translate(QStringLiteral("Show"));
    return {QString::fromLatin1(MarkKnownAction), Translate(QStringLiteral("Mark as Known")),
            QString::fromLatin1(ShowAction),      show,
            QString::fromLatin1(DefaultAction),   show};
}

QVariantMap TDesktopNotifier::Hints()
{
    return {
        {QStringLiteral("desktop-entry"), QString::fromLatin1(DesktopEntry)},
        {QStringLiteral("urgency"), QVariant::fromValue(uchar(1))},
        {QStringLiteral("category"), QStringLiteral("network")},
    };
}

bool TDesktopNotifier::Available() const
{
    if (!m_bus.isConnected())
        return false;
    const QDBusConnectionInterface *bus = m_bus.interface();
    if (!bus)
        return false;
    const QString service = QString::fromLatin1(Service);
    // A running service counts at once; otherwise one the bus can start on demand, listed among
    // the activatable names, counts too.
    if (bus->isServiceRegistered(service).value())
        return true;
    const QDBusMessage list = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListActivatableNames"));
    const QDBusReply<QStringList> names = m_bus.call(list, QDBus::Block, CallTimeoutMs);
    return names.isValid() && names.value().contains(service);
}

bool TDesktopNotifier::Notify(const TAlert &alert)
{
    if (!m_bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(Service), QString::fromLatin1(Path), Interface, QStringLiteral("Notify"));
    // A replaces-id of 0 asks for a new notification, and the expire timeout of -1 leaves the
    // duration to the server.
    call << QStringLiteral("Kestrone") << m_lastId << QString::fromLatin1(IconName) << alert.Summary
         << Body(alert) << Actions() << Hints() << qint32(-1);
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, CallTimeoutMs), this);
    const QList<THWAddr> macs = alert.Macs();
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, alert, macs](QDBusPendingCallWatcher *w) {
                w->deleteLater();
                const QDBusPendingReply<uint> reply = *w;
                if (reply.isError()) {
                    Q_EMIT notFlown(alert, reply.error().message());
                    return;
                }
                const uint id = reply.value();
                // When the server answers with another id, the replaced notification's MACs are
                // dropped; with the same id the insert overwrites them.
                if (m_lastId != 0 && m_lastId != id)
                    m_devices.remove(m_lastId);
                m_lastId = id;
                m_devices.insert(id, macs);
                Q_EMIT shown(id);
            });
    // True only means the call was sent; a failure arrives later through notFlown.
    return true;
}

void TDesktopNotifier::actionInvoked(uint id, const QString &key)
{
    const auto found = m_devices.constFind(id);
    // Ids not remembered here, such as closed or replaced notifications, are ignored.
    if (found == m_devices.constEnd())
        return;
    const QList<THWAddr> macs = *found;
    if (key == QLatin1String(MarkKnownAction))
        Q_EMIT markKnownRequested(macs);
    else if (key == QLatin1String(ShowAction) || key == QLatin1String(DefaultAction))
        Q_EMIT showRequested(macs);
}

void TDesktopNotifier::notificationClosed(uint id, uint)
{
    m_devices.remove(id);
    // Clearing m_lastId makes the next Notify ask for a new notification instead of replacing a
    // closed one.
    if (id == m_lastId)
        m_lastId = 0;
}
