#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantMap>

// A session bus of a test's own: a dbus-daemon on a socket in a temporary folder, with no
// services to start on demand.
class PrivateSessionBus
{
public:
    PrivateSessionBus();
    ~PrivateSessionBus();
    // Empty when dbus-daemon could not be started.
    QString Address() const { return m_address; }
    QString Problem() const { return m_problem; }

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
    QString m_problem;
};

// The desktop's notification service as far as the program uses it: records every Notify call,
// answers with an id (the one to replace, when given), and sends the service's signals on
// request.  It runs on a bus connection of its own.
class FakeNotificationService : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Call
    {
        QString appName;
        uint replacesId = 0;
        QString appIcon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int expireTimeout = 0;
        uint id = 0; // the id answered
    };

    explicit FakeNotificationService(const QString &busAddress);
    ~FakeNotificationService() override;

    // Takes the service's name on the bus (false: could not); Stop gives it up.
    bool Start();
    void Stop();

    // The service's signals, as a desktop sends them when the user acts.
    void InvokeAction(uint id, const QString &key);
    void Close(uint id);

    QList<Call> calls;
    // Notify calls are answered with an error while set.
    bool refuse = false;

public Q_SLOTS:
    Q_SCRIPTABLE uint Notify(const QString &appName, uint replacesId, const QString &appIcon,
                             const QString &summary, const QString &body, const QStringList &actions,
                             const QVariantMap &hints, int expireTimeout);
    Q_SCRIPTABLE void CloseNotification(uint id);
    Q_SCRIPTABLE QStringList GetCapabilities();

private:
    QDBusConnection m_bus;
    uint m_nextId = 1;
};
