#include "SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>

#include <unistd.h>

namespace {

// Time for a running copy to take and answer a request; it answers from its event loop, so
// only a copy busy in a long modal step (never the case for the window) would take longer.
constexpr int AnswerWaitMs = 5000;

const char RaiseLine[] = "raise\n";
const char StayLine[] = "stay\n";
const char DoneLine[] = "done\n";

// The file's canonical path where it exists; else its folder's, with the name, so that a file
// not written yet and its later self give one name.
QString canonicalPath(const QString &path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    if (!canonical.isEmpty())
        return canonical;
    const QString folder = info.absoluteDir().canonicalPath();
    return folder.isEmpty() ? info.absoluteFilePath() : folder + QLatin1Char('/') + info.fileName();
}

} // namespace

TSingleInstance::TSingleInstance(const QString &settingsFile, QObject *parent)
    : QObject(parent), m_name(SocketName(settingsFile))
{}

TSingleInstance::~TSingleInstance() = default;

QString TSingleInstance::SocketName(const QString &settingsFile)
{
    QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::tempPath();
    const QByteArray file =
        QCryptographicHash::hash(canonicalPath(settingsFile).toUtf8(), QCryptographicHash::Sha256)
            .toHex()
            .left(16);
    return folder + QStringLiteral("/kestrone-") + QString::number(::getuid()) + QLatin1Char('-') +
           QString::fromLatin1(file) + QStringLiteral(".sock");
}

bool TSingleInstance::HandToRunningCopy(TRequest request)
{
    if (send(request))
        return true;
    if (listen())
        return false;
    // Another copy started at the same moment may have won the name meanwhile.
    if (send(request))
        return true;
    // Nobody answers on the name: a socket file left by a copy that crashed.
    QLocalServer::removeServer(m_name);
    listen();
    return false;
}

bool TSingleInstance::Listening() const
{
    return m_server && m_server->isListening();
}

bool TSingleInstance::send(TRequest request)
{
    QLocalSocket socket;
    socket.connectToServer(m_name);
    if (!socket.waitForConnected(AnswerWaitMs))
        return false;
    socket.write(request == TRequest::Raise ? RaiseLine : StayLine);
    if (!socket.waitForBytesWritten(AnswerWaitMs))
        return false;
    // The running copy answers once it has acted; a socket that closes without an answer
    // belonged to a copy that is going away.
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(AnswerWaitMs))
            return false;
    }
    return socket.readLine() == DoneLine;
}

bool TSingleInstance::listen()
{
    if (!m_server) {
        m_server = new QLocalServer(this);
        m_server->setSocketOptions(QLocalServer::UserAccessOption);
        connect(m_server, &QLocalServer::newConnection, this, &TSingleInstance::serve);
    }
    return m_server->listen(m_name);
}

void TSingleInstance::serve()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > 64) // not one of ours
                    socket->abort();
                return;
            }
            const QByteArray line = socket->readLine();
            if (line == RaiseLine) {
                Q_EMIT raiseRequested();
            } else if (line != StayLine) {
                socket->abort();
                return;
            }
            socket->write(DoneLine);
            socket->flush();
            socket->disconnectFromServer();
        });
    }
}
