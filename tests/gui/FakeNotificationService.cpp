/*
 * Runs a private dbus-daemon for tests and a fake desktop notification service on it.
 * PrivateSessionBus writes a session-bus config into its temporary folder, starts dbus-daemon with
 * it and keeps the address printed on the first output line; Problem holds the reason when a step
 * fails. FakeNotificationService connects to such an address under its own connection name,
 * exports its slots at the notifications path, and owns the service name only between Start and
 * Stop.
 */
#include "FakeNotificationService.h"

#include <QDBusMessage>
#include <QFile>

namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");

} // namespace

PrivateSessionBus::PrivateSessionBus()
{
    const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)) {
        m_problem = QStringLiteral("cannot write %1").arg(config);
        return;
    }
    file.write(
        QStringLiteral(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)")
            .arg(m_dir.path())
            .toUtf8());
    file.close();
    m_daemon.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                    QStringLiteral("--print-address=1")});
    if (!m_daemon.waitForStarted(5000)) {
        m_problem = QStringLiteral("dbus-daemon does not start: ") + m_daemon.errorString();
        return;
    }
    // Waits until a whole line is readable or five seconds pass with no output; an empty line is
    // caught below.
    while (!m_daemon.canReadLine() && m_daemon.waitForReadyRead(5000)) {
    }
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    if (m_address.isEmpty())
        m_problem = QStringLiteral("dbus-daemon gave no address: ") +
                    QString::fromUtf8(m_daemon.readAllStandardError());
}

PrivateSessionBus::~PrivateSessionBus()
{
    m_daemon.kill();
    m_daemon.waitForFinished(5000);
}

FakeNotificationService::FakeNotificationService(const QString &busAddress)
    : m_bus(QDBusConnection::connectToBus(busAddress, QStringLiteral("fake-notification-service")))
{
    // Only the Q_SCRIPTABLE slots become callable over the bus.
    m_bus.registerObject(path, this, QDBusConnection::ExportScriptableSlots);
}

FakeNotificationService::~FakeNotificationService()
{
    Stop();
    m_bus.unregisterObject(path);
    // Dropping the named connection lets a later instance connect again under the same name.
    QDBusConnection::disconnectFromBus(m_bus.name());
}

bool FakeNotificationService::Start()
{
    // Fails on an unreachable address or when another connection already owns the name.
    return m_bus.isConnected() && m_bus.registerService(service);
}

void FakeNotificationService::Stop()
{
    m_bus.unregisterService(service);
}

void FakeNotificationService::InvokeAction(uint id, const QString &key)
{
    QDBusMessage signal = QDBusMessage::createSignal(path, service, QStringLiteral("ActionInvoked"));
    signal << id << key;
    m_bus.send(signal);
}

void FakeNotificationService::Close(uint id)
{
    QDBusMessage signal = QDBusMessage::createSignal(path, service, QStringLiteral("NotificationClosed"));
    // Reason 2 is the code the Desktop Notifications specification gives to a notification the
    // user dismissed.
    signal << id << uint(2);
    m_bus.send(signal);
}

uint FakeNotificationService::Notify(const QString &appName, uint replacesId, const QString &appIcon,
                                     const QString &summary, const QString &body, const QStringList &actions,
                                     const QVariantMap &hints, int expireTimeout)
{
    if (refuse) {
        // The caller gets this error instead of a reply, and the call is not recorded.
        sendErrorReply(QStringLiteral("org.freedesktop.DBus.Error.Failed"), QStringLiteral("refused"));
        return 0;
    }
    // With replacesId 0 the first calls get 1, then 2; replacesId 7 answers 7 without advancing
    // the counter.
    const uint id = replacesId != 0 ? replacesId : m_nextId++;
    calls.append({appName, replacesId, appIcon, summary, body, actions, hints, expireTimeout, id});
    return id;
}

void FakeNotificationService::CloseNotification(uint id)
{
    Close(id);
}

QStringList FakeNotificationService::GetCapabilities()
{
    return {QStringLiteral("actions"), QStringLiteral("body")};
}
