#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM, SIGINT and SIGHUP (log-out without a session manager, `systemctl stop`,
// `kill`, Ctrl+C) into the quitRequested signal, delivered by the event loop, so that the
// program saves and quits as through its Quit command.  Install it early: a signal that arrives
// before the event loop runs waits for it.
class TQuitSignals : public QObject
{
    Q_OBJECT

public:
    explicit TQuitSignals(QObject *parent = nullptr);
    ~TQuitSignals() override;

Q_SIGNALS:
    void quitRequested();

private:
    void readSignal();

    QSocketNotifier *m_notifier = nullptr;
};
