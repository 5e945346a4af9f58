#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

// One window per user and settings file.  The first copy of the program that shows a window on
// a settings file listens on a local socket named after the user and the file's canonical path;
// a later copy on the same file finds it there, asks it to come to the front and leaves.
//
// The socket lives in $XDG_RUNTIME_DIR (the user's own folder), else in the temporary folder,
// and only its owner may connect.  A socket file left behind by a copy that crashed is found
// dead (nobody answers) and replaced.
class TSingleInstance : public QObject
{
    Q_OBJECT

public:
    // What a later copy asks of the running one.
    enum class TRequest
    {
        Raise, // show the window and bring it to the front
        Stay,  // started hidden (autostart): leave the window as it is
    };

    // settingsFile: the settings file this copy works on (need not exist yet).
    explicit TSingleInstance(const QString &settingsFile, QObject *parent = nullptr);
    ~TSingleInstance() override;

    // The socket's full name for the user and the settings file.
    static QString SocketName(const QString &settingsFile);

    // Hands the request to a copy already running on the file: true when one took it (this copy
    // should end), false when none runs, in which case this copy listens from now on (Listening
    // tells whether it could; a copy that cannot still runs, only alone).
    bool HandToRunningCopy(TRequest request);
    bool Listening() const;

Q_SIGNALS:
    // A later copy asked for the window.
    void raiseRequested();

private:
    bool send(TRequest request);
    bool listen();
    void serve();

    QString m_name;
    QLocalServer *m_server = nullptr;
};
