#include "AtomicFile.h"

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
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    if (ownerOnly && ::fchmod(file.handle(), S_IRUSR | S_IWUSR) != 0)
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
