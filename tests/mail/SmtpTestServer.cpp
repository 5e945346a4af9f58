/*
 * Runs an SMTP test server as a python3 child process, turning the Options into command-line
 * flags, and reads its standard output as newline-separated JSON events. start blocks until a
 * "ready" event reports the port, after which serverText gives the address for the client under
 * test. settledEvents, eventsOf, verbs and argumentsOf wait until every connection the server saw
 * has closed before returning the recorded events. clearEvents drops them between clients. stop
 * closes the child's input so it exits, kills it after a timeout, and runs from the destructor.
 */
#include "SmtpTestServer.h"

#include <QDeadlineTimer>
#include <QJsonDocument>

#ifndef SMTP_SERVER_SCRIPT
#error "SMTP_SERVER_SCRIPT must name tests/mail/smtp_server.py"
#endif

SmtpTestServer::~SmtpTestServer()
{
    stop();
}

bool SmtpTestServer::start(const Options &options, QString *error)
{
    QStringList arguments = {QStringLiteral(SMTP_SERVER_SCRIPT), QStringLiteral("--mode"), options.mode};
    // The key file is passed only together with a certificate. User and password are always
    // passed, and a line limit only when positive.
    if (!options.certFile.isEmpty())
        arguments << QStringLiteral("--cert") << options.certFile << QStringLiteral("--key")
                  << options.keyFile;
    if (!options.mechanisms.isEmpty())
        arguments << QStringLiteral("--auth") << options.mechanisms.join(QLatin1Char(','));
    arguments << QStringLiteral("--user") << options.user << QStringLiteral("--password") << options.password;
    for (const QString &address : options.refused)
        arguments << QStringLiteral("--refuse") << address;
    for (const QString &mechanism : options.refusedMechanisms)
        arguments << QStringLiteral("--refuse-auth") << mechanism;
    if (options.authRequired)
        arguments << QStringLiteral("--auth-required");
    if (options.lineLimit > 0)
        arguments << QStringLiteral("--line-limit") << QString::number(options.lineLimit);

    // Forwarding stderr keeps standard output limited to the JSON event lines.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral("/usr/bin/python3"), arguments);
    if (!m_process.waitForStarted(5000)) {
        *error = QStringLiteral("cannot start /usr/bin/python3: ") + m_process.errorString();
        return false;
    }
    // Allows up to ten seconds for the ready event. The loop stops early if no output arrives in
    // the remaining time.
    const QDeadlineTimer deadline(10000);
    while (m_port == 0 && !deadline.hasExpired()) {
        if (!m_process.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
            break;
        }
        readEvents();
        // Scans all buffered events, because the ready event may arrive in a batch with others.
        for (const QJsonObject &event : std::as_const(m_events)) {
            if (event.value(QStringLiteral("ev")).toString() == QLatin1String("ready"))
                m_port = static_cast<quint16>(event.value(QStringLiteral("port")).toInt());
        }
    }
    if (m_port == 0) {
        *error = QStringLiteral("the SMTP test server did not start (is python3-aiosmtpd installed?)");
        // Stops the child so a failed start leaves no process running.
        stop();
        return false;
    }
    m_settled = true; // nothing happens before a client comes
    return true;
}

void SmtpTestServer::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.closeWriteChannel(); // the server ends at the end of its input
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

QString SmtpTestServer::serverText() const
{
    return QStringLiteral("127.0.0.1:%1").arg(m_port);
}

// Keeps an incomplete trailing line in m_pending until its newline arrives. For example, after
// reading {"ev":"connect"}\n{"ev": only the first object is parsed. Lines that are not JSON
// objects are only warned about.
void SmtpTestServer::readEvents()
{
    m_pending += m_process.readAllStandardOutput();
    qsizetype end;
    while ((end = m_pending.indexOf('\n')) >= 0) {
        const QByteArray line = m_pending.left(end);
        m_pending.remove(0, end + 1);
        const QJsonDocument document = QJsonDocument::fromJson(line);
        if (document.isObject())
            m_events.append(document.object());
        else
            qWarning("SMTP test server wrote: %s", line.constData());
    }
}

QList<QJsonObject> SmtpTestServer::settledEvents(int timeoutMs)
{
    // Settled: every connection the server saw has closed (its last event), or, when it saw
    // none, nothing has come for a moment: the server may not have accepted the connection
    // yet when the sender returns.
    constexpr int QuietMs = 300;
    const QDeadlineTimer deadline(timeoutMs);
    QDeadlineTimer quiet(QuietMs);
    for (;;) {
        const qsizetype before = m_events.size();
        readEvents();
        // Any new event restarts the quiet period.
        if (m_events.size() != before)
            quiet.setRemainingTime(QuietMs);
        qsizetype connects = 0;
        qsizetype closes = 0;
        for (const QJsonObject &event : std::as_const(m_events)) {
            const QString kind = event.value(QStringLiteral("ev")).toString();
            if (kind == QLatin1String("connect"))
                ++connects;
            else if (kind == QLatin1String("close"))
                ++closes;
        }
        // For example, two connects and one close means not settled, so polling continues every 50
        // ms until the deadline passes or the server exits.
        m_settled = connects > 0 ? closes >= connects : quiet.hasExpired();
        if (m_settled || deadline.hasExpired() || m_process.state() == QProcess::NotRunning)
            break;
        m_process.waitForReadyRead(50);
    }
    return m_events;
}

void SmtpTestServer::clearEvents()
{
    // Settles first, so events from the previous client cannot leak into the next batch.
    if (!m_settled)
        settledEvents();
    m_events.clear();
    m_settled = false; // the next client is on its way
}

QList<QJsonObject> SmtpTestServer::eventsOf(const QString &kind)
{
    QList<QJsonObject> found;
    // Each call waits for the events to settle before filtering them by kind.
    for (const QJsonObject &event : settledEvents()) {
        if (event.value(QStringLiteral("ev")).toString() == kind)
            found.append(event);
    }
    return found;
}

QStringList SmtpTestServer::verbs()
{
    QStringList found;
    for (const QJsonObject &event : eventsOf(QStringLiteral("cmd")))
        found.append(event.value(QStringLiteral("verb")).toString());
    return found;
}

// Returns the argument of each command with this verb, in the order the server received them.
QStringList SmtpTestServer::argumentsOf(const QString &verb)
{
    QStringList found;
    for (const QJsonObject &event : eventsOf(QStringLiteral("cmd"))) {
        if (event.value(QStringLiteral("verb")).toString() == verb)
            found.append(event.value(QStringLiteral("arg")).toString());
    }
    return found;
}
