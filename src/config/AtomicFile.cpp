#include "AtomicFile.h"

#include "lang/LangClass.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

QString WriteFileAtomically(const QString &fileName, const QByteArray &content, bool ownerOnly)
{
    // A device node, FIFO or folder is never replaced by a regular file.
    struct stat target = {};
    if (::stat(QFile::encodeName(fileName).constData(), &target) == 0 && !S_ISREG(target.st_mode))
        return Translate(QStringLiteral("not a regular file"));
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    if (ownerOnly && ::fchmod(file.handle(), S_IRUSR | S_IWUSR) != 0)
        return systemError();
    // The new file keeps the owner and group of the one it replaces: root writing a user's file
    // must not lock the user out of it.  Only root may give a file away; anyone else's new file
    // is theirs anyway.
    struct stat old = {};
    struct stat made = {};
    if (::stat(QFile::encodeName(fileName).constData(), &old) == 0 && S_ISREG(old.st_mode) &&
        ::fstat(file.handle(), &made) == 0 && (made.st_uid != old.st_uid || made.st_gid != old.st_gid) &&
        ::fchown(file.handle(), old.st_uid, old.st_gid) != 0 && errno != EPERM)
        return systemError();
    if (file.write(content) != content.size())
        return file.errorString();
    // A short content sits in the write buffer until the file is closed, and commit() does not
    // see a failure of that last write (a full disk): it would put the cut file in place.  So
    // the buffer goes out and the data reaches the disk here, each checked, before the rename.
    if (!file.flush())
        return file.errorString();
    if (::fsync(file.handle()) != 0 && errno != EINVAL && errno != EROFS)
        return systemError();
    if (!file.commit())
        return file.errorString();
    // Flushing the folder makes the rename itself survive a power cut.
    const QByteArray folder = QFile::encodeName(QFileInfo(fileName).absolutePath());
    const int folderHandle = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderHandle >= 0) {
        ::fsync(folderHandle);
        ::close(folderHandle);
    }
    return QString();
}
