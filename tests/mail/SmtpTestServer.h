#pragma once

#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

// One run of tests/mail/smtp_server.py (Debian's python3 with python3-aiosmtpd) on 127.0.0.1,
// on a port the system picks.  The server reports what it sees as JSON events (see the
// script); this class collects them.  The server ends with this object, and on its own when
// the test process dies (its stdin closes).
class SmtpTestServer
{
public:
    struct Options
    {
        QString mode = QStringLiteral("plain"); // plain, starttls, tls, silent
        QString certFile;
        QString keyFile;
        QStringList mechanisms; // AUTH mechanisms offered; none: no AUTH
        QString user;
        QString password;
        QStringList refused;           // recipients answered with 550
        QStringList refusedMechanisms; // offered AUTH mechanisms that refuse every log-in
        bool authRequired = false;     // MAIL only after a log-in (530 otherwise)
        int lineLimit = 0;             // longest data line accepted, CR LF included; 0: the server's default
    };

    SmtpTestServer() = default;
    ~SmtpTestServer();
    SmtpTestServer(const SmtpTestServer &) = delete;
    SmtpTestServer &operator=(const SmtpTestServer &) = delete;

    // Starts the server and waits until it listens; false with a reason when it does not.
    bool start(const Options &options, QString *error);
    void stop();

    quint16 port() const { return m_port; }
    // "127.0.0.1:<port>", the server text for the sender.
    QString serverText() const;

    // Waits until every connection the server saw has closed and the server has been quiet
    // for a moment (or up to timeoutMs), then returns all events so far.
    QList<QJsonObject> settledEvents(int timeoutMs = 5000);

    // Lets the server settle and forgets its events so far.
    void clearEvents();

    // Helpers over settledEvents().
    QList<QJsonObject> eventsOf(const QString &kind);
    QStringList verbs();                          // the commands, in order
    QStringList argumentsOf(const QString &verb); // the arguments of one command, in order

private:
    void readEvents();

    QProcess m_process;
    QByteArray m_pending;
    QList<QJsonObject> m_events;
    quint16 m_port = 0;
    bool m_settled = false;
};
