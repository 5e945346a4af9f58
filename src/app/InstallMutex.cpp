#include "InstallMutex.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Opens the marker file, creating it when missing.  An existing file is opened without
// O_CREAT: where fs.protected_regular is on, the kernel refuses O_CREAT on another user's file
// in a shared sticky folder such as /dev/shm, even when the file exists and may be opened.
int openMarker(const QByteArray &name)
{
    // O_NOFOLLOW: a link planted under the name (the machine-wide folder is shared) is refused.
    for (int attempt = 0; attempt < 3; ++attempt) {
        int fd = ::open(name.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        if (fd >= 0 || errno != ENOENT)
            return fd;
        fd = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd >= 0) {
            ::fchmod(fd, 0666); // like an object every account may open (the creator's umask aside)
            return fd;
        }
        if (errno != EEXIST) // another copy may have created it in between: open that one
            return -1;
    }
    return -1;
}

int holdSharedLock(const QString &path)
{
    const int fd = openMarker(QFile::encodeName(path));
    if (fd < 0)
        return -1;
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
