#pragma once

#include "alert/Alert.h"

#include <QDBusConnection>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// Alerts as desktop notifications, through the notification service on the session bus: one
// notification per alert with its summary, the notice's lines and the program's icon, and the
// actions "Mark as Known" and "Show".  A later alert replaces the notification of the earlier
// one.  The call is asynchronous; when the bus or the service is missing or refuses it,
// notFlown hands the alert back for another channel.
class TDesktopNotifier : public QObject
{
    Q_OBJECT

public:
    static constexpr const char *Service = "org.freedesktop.Notifications";
    static constexpr const char *Path = "/org/freedesktop/Notifications";
    // Action keys; "default" is a click on the notification itself.
    static constexpr const char *MarkKnownAction = "mark-known";
    static constexpr const char *ShowAction = "show";
    static constexpr const char *DefaultAction = "default";
    // The icon's name in the desktop's icon theme, and the launcher's name.
    static constexpr const char *IconName = "kestrone";
    static constexpr const char *DesktopEntry = "example.tarnwick.Kestrone";

    // bus: the session bus (tests give a private one).
    explicit TDesktopNotifier(QObject *parent = nullptr,
                              const QDBusConnection &bus = QDBusConnection::sessionBus());

    // Whether a notification service runs on the bus or is started on demand (a quick question
    // to the bus itself).
    bool Available() const;
    // Sends the notification for the alert.  False when there is no bus to send it on
    // (notFlown is not emitted then).
    bool Notify(const TAlert &alert);

    // The parts of the Notify call for an alert (in the language of the moment).
    static QString Body(const TAlert &alert);
    static QStringList Actions();
    static QVariantMap Hints();

    // The id of the last notification the service took (0: none yet).
    uint LastId() const { return m_lastId; }

Q_SIGNALS:
    // The service showed the alert.
    void shown(uint id);
    // The service could not be reached or refused; the alert is handed back.
    void notFlown(const TAlert &alert, const QString &error);
    // The user chose an action of the notification of these devices.
    void markKnownRequested(const QList<THWAddr> &macs);
    void showRequested(const QList<THWAddr> &macs);

private Q_SLOTS:
    void actionInvoked(uint id, const QString &key);
    void notificationClosed(uint id, uint reason);

private:
    QDBusConnection m_bus;
    uint m_lastId = 0;
    // The devices of every notification still open, by id.
    QHash<uint, QList<THWAddr>> m_devices;
};
