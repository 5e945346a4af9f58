#pragma once

// One run of tests/update/https_server.py (Debian's python3) on 127.0.0.1, on a port the
// system picks, with a certificate made by TestCertificates.  It reports what it sees as lines
// ("connection", "request PATH", "sent N", "closed"); this class collects them.  The server
// ends with this object, and on its own when the test process dies (its stdin closes).

#include <QProcess>
#include <QString>
#include <QStringList>

class HttpsTestServer
{
public:
    struct Options
    {
        int status = 200;
        QString body = QStringLiteral("1.0.5"); // Python escapes such as \n are understood
        qint64 size = -1;                       // >= 0: a body of this many bytes instead
        bool silent = false;                    // accepts connections and never answers
    };

    HttpsTestServer() = default;
    ~HttpsTestServer() { stop(); }
    HttpsTestServer(const HttpsTestServer &) = delete;
    HttpsTestServer &operator=(const HttpsTestServer &) = delete;

    // Starts the server with `certDir`/server.crt and server.key and waits until it listens.
    bool start(const QString &certDir, const Options &options, QString *error)
    {
        QStringList arguments = {QStringLiteral(HTTPS_SERVER_SCRIPT),
                                 QStringLiteral("--cert"),
                                 certDir + QStringLiteral("/server.crt"),
                                 QStringLiteral("--key"),
                                 certDir + QStringLiteral("/server.key"),
                                 QStringLiteral("--status"),
                                 QString::number(options.status),
                                 QStringLiteral("--body"),
                                 options.body};
        if (options.size >= 0)
            arguments << QStringLiteral("--size") << QString::number(options.size);
        if (options.silent)
            arguments << QStringLiteral("--silent");
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral("/usr/bin/python3"), arguments);
        while (m_port == 0 && m_process.waitForReadyRead(10000)) {
            readLines();
            for (const QString &line : std::as_const(m_lines))
                if (line.startsWith(QLatin1String("port ")))
                    m_port = line.mid(5).toUShort();
        }
        if (m_port == 0) {
            *error = QStringLiteral("the HTTPS test server did not start: ") + m_process.errorString();
            return false;
        }
        m_lines.clear();
        return true;
    }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }

    // "127.0.0.1:<port>", the web server's host for the program.
    QString host() const { return QStringLiteral("127.0.0.1:") + QString::number(m_port); }

    // How many reported lines so far begin with `prefix` (reads what the server said meanwhile;
    // the QTRY macros' event processing lets it arrive).
    int count(const QString &prefix)
    {
        readLines();
        int n = 0;
        for (const QString &line : std::as_const(m_lines))
            n += line.startsWith(prefix) ? 1 : 0;
        return n;
    }

    QStringList lines()
    {
        readLines();
        return m_lines;
    }

private:
    void readLines()
    {
        m_pending += m_process.readAllStandardOutput();
        qsizetype end;
        while ((end = m_pending.indexOf('\n')) >= 0) {
            m_lines.append(QString::fromUtf8(m_pending.left(end)));
            m_pending.remove(0, end + 1);
        }
    }

    QProcess m_process;
    QByteArray m_pending;
    QStringList m_lines;
    quint16 m_port = 0;
};
