#include "InstallMutex.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int holdSharedLock(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    // O_NOFOLLOW: a link planted under the name (the machine-wide folder is shared) is refused.
    const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0)
        return -1;
    ::fchmod(fd, 0666); // like an object every account may open (the creator's umask aside)
    int rc;
    do {
        rc = ::flock(fd, LOCK_SH | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

QString TInstallMutex::LocalPath(const QString &mutexName)
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty())
        return QFile::decodeName(runtime) + QLatin1Char('/') + mutexName;
    return QStringLiteral("/dev/shm/%1-%2").arg(mutexName).arg(::getuid());
}

QString TInstallMutex::GlobalPath(const QString &mutexName)
{
    return QStringLiteral("/dev/shm/Global\\") + mutexName;
}

TInstallMutex::TInstallMutex(const QString &mutexName) : MutexName(mutexName)
{
    LocalHandle = holdSharedLock(LocalPath(mutexName));
    GlobalHandle = holdSharedLock(GlobalPath(mutexName));
}

TInstallMutex::~TInstallMutex()
{
    if (LocalHandle >= 0)
        ::close(LocalHandle);
    if (GlobalHandle >= 0)
        ::close(GlobalHandle);
}
