#include "SettingsLock.h"

#include "lang/LangClass.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString ownerName(uid_t uid)
{
    const struct passwd *entry = ::getpwuid(uid);
    // A uid with no passwd entry is shown as its number.
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QString::number(uid);
}

// Root makes the lock file its settings file's owner's (or its folder's, before the first save).
void giveToSettingsOwner(int fd, const QString &settingsFileName)
{
    if (::geteuid() != 0)
        return;
    struct stat owner = {};
    // When neither the settings file nor its folder can be stat'ed, the lock file keeps the owner
    // it was created with.
    if (::stat(QFile::encodeName(settingsFileName).constData(), &owner) != 0 &&
        ::stat(QFile::encodeName(QFileInfo(settingsFileName).absolutePath()).constData(), &owner) != 0)
        return;
    struct stat lock = {};
    // Ownership is changed only when it differs; the lock is taken whatever fchown returns.
    if (::fstat(fd, &lock) == 0 && (lock.st_uid != owner.st_uid || lock.st_gid != owner.st_gid))
        (void)::fchown(fd, owner.st_uid, owner.st_gid);
}

// Names the lock file and its owner (its folder's when it is not there).
QString cannotLock(const QString &lockName, int error)
{
    struct stat info = {};
    if (::lstat(QFile::encodeName(lockName).constData(), &info) != 0)
        ::stat(QFile::encodeName(QFileInfo(lockName).absolutePath()).constData(), &info);
    return FormatText(Translate(QStringLiteral("Cannot lock %s (owner %s): %s")),
                      {lockName, ownerName(info.st_uid), systemError(error)});
}

} // namespace

TSettingsLock::TSettingsLock(const QString &settingsFileName, int waitMs)
{
    // An empty name leaves the object unlocked, with an empty Error().
    if (settingsFileName.isEmpty())
        return;
    const QString resolved = ResolvedFileName(settingsFileName);
    const QString lockName = LockFileName(resolved);
    const QByteArray name = QFile::encodeName(lockName);
    int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    // errno is saved at once because giveToSettingsOwner makes system calls that can overwrite it.
    int error = errno;
    if (fd >= 0) {
        giveToSettingsOwner(fd, resolved);
    } else if (error == EACCES || error == EPERM || error == EROFS) {
        // flock works on a read-only descriptor just the same.
        fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            error = errno;
    }
    if (fd < 0) {
        m_error = cannotLock(lockName, error);
        return;
    }

    const QDeadlineTimer deadline(waitMs);
    QCoreApplication *app = QCoreApplication::instance();
    // Events are served only on the application's thread; any other thread just sleeps between
    // tries.
    const bool serveEvents = app && app->thread() == QThread::currentThread();
    for (;;) {
        // On success the descriptor is kept in m_fd and so escapes the close after the loop.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            m_fd = fd;
            return;
        }
        // EWOULDBLOCK means another holder and EINTR an interrupted call; both retry, any other
        // error gives up at once.
        if (errno != EWOULDBLOCK && errno != EINTR) {
            m_error = cannotLock(lockName, errno);
            break;
        }
        // The deadline is checked only after a failed try, so a waitMs of 0 still makes one
        // attempt.
        if (deadline.hasExpired()) {
            m_error = FormatText(Translate(QStringLiteral("The settings file %s is in use by another program "
                                                          "(%s is locked); nothing was saved.")),
                                 {settingsFileName, lockName});
            break;
        }
        if (serveEvents)
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        QThread::msleep(10);
    }
    ::close(fd);
}

TSettingsLock::~TSettingsLock()
{
    if (m_fd >= 0)
        ::close(m_fd); // drops the lock
}

QString TSettingsLock::LockFileName(const QString &settingsFileName)
{
    return settingsFileName + QStringLiteral(".lock");
}

QString TSettingsLock::ResolvedFileName(const QString &settingsFileName)
{
    QString path = QFileInfo(settingsFileName).absoluteFilePath();
    // A chain of links is followed to its end (a loop ends after a bounded number of steps).
    for (int step = 0; step < 40; ++step) {
        const QFileInfo info(path);
        if (!info.isSymLink())
            break;
        path = info.symLinkTarget(); // absolute, also for a dangling link
    }
    const QFileInfo info(path);
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    // Only the folder is canonicalised, since the loop has already resolved the file itself; for
    // example, with cfg linking to /data/k, ".../cfg/Kestrone.cfg" becomes "/data/k/Kestrone.cfg".
    // A missing folder gives an empty canonical path, so the path is returned as followed.
    return folder.isEmpty() ? path : QDir(folder).filePath(info.fileName());
}
