#pragma once

// One run of tests/alert/push_server.py (Debian's python3) on 127.0.0.1, on a port the system
// picks: plain http, or https with a certificate made by TestCertificates.  Every request it
// read comes back as a TRequest.  The server ends with this object, and on its own when the test
// process dies (its stdin closes).

#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class PushTestServer
{
public:
    struct Options
    {
        int status = 200;
        bool silent = false; // accepts connections and never answers
        QString certDir;     // https with certDir/<certName>.crt and .key; empty: http
        QString certName = QStringLiteral("server");

        static Options Answering(int status)
        {
            Options options;
            options.status = status;
            return options;
        }
        static Options Silent()
        {
            Options options;
            options.silent = true;
            return options;
        }
    };
    struct TRequest
    {
        QString line;                   // "POST /path HTTP/1.1"
        QMap<QString, QString> headers; // lower-case names
        QString body;
    };

    PushTestServer() = default;
    ~PushTestServer() { stop(); }
    PushTestServer(const PushTestServer &) = delete;
    PushTestServer &operator=(const PushTestServer &) = delete;

    bool start(const Options &options, QString *error)
    {
        QStringList arguments = {QStringLiteral(PUSH_SERVER_SCRIPT), QStringLiteral("--status"),
                                 QString::number(options.status)};
        if (!options.certDir.isEmpty())
            arguments << QStringLiteral("--cert")
                      << options.certDir + QLatin1Char('/') + options.certName + ".crt"
                      << QStringLiteral("--key")
                      << options.certDir + QLatin1Char('/') + options.certName + ".key";
        if (options.silent)
            arguments << QStringLiteral("--silent");
        m_https = !options.certDir.isEmpty();
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral("/usr/bin/python3"), arguments);
        while (m_port == 0 && m_process.waitForReadyRead(10000)) {
            while (m_process.canReadLine()) {
                const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
                if (line.startsWith(QLatin1String("port ")))
                    m_port = line.mid(5).toUShort();
            }
        }
        if (m_port == 0) {
            *error = QStringLiteral("the push test server did not start: ") + m_process.errorString();
            return false;
        }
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

    // "http://127.0.0.1:<port>" (or https).
    QString url() const
    {
        return (m_https ? QStringLiteral("https://") : QStringLiteral("http://")) +
               QStringLiteral("127.0.0.1:") + QString::number(m_port);
    }

    // The requests read so far (what the server said meanwhile is read first).
    QList<TRequest> requests()
    {
        m_process.waitForReadyRead(0);
        while (m_process.canReadLine()) {
            const QByteArray line = m_process.readLine().trimmed();
            if (!line.startsWith("request "))
                continue;
            const QJsonObject object = QJsonDocument::fromJson(line.mid(8)).object();
            TRequest request;
            request.line = object.value(QStringLiteral("line")).toString();
            request.body = object.value(QStringLiteral("body")).toString();
            const QJsonObject headers = object.value(QStringLiteral("headers")).toObject();
            for (auto it = headers.begin(); it != headers.end(); ++it)
                request.headers.insert(it.key(), it.value().toString());
            m_requests << request;
        }
        return m_requests;
    }

private:
    QProcess m_process;
    quint16 m_port = 0;
    bool m_https = false;
    QList<TRequest> m_requests;
};
