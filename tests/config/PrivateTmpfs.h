#pragma once

// A small tmpfs for tests of a full file system, mounted in a mount namespace of the test's own
// (the first use moves the calling thread there, with mounts private), so that nothing outside
// the test sees it.  Needs root.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

class TPrivateTmpfs
{
public:
    // Mounts a tmpfs of kib KiB on folder, which must exist.  Error() says why it failed.
    TPrivateTmpfs(const QString &folder, int kib) : m_folder(QFile::encodeName(folder))
    {
        static const int namespaceError = [] {
            if (::unshare(CLONE_NEWNS) != 0 ||
                ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
                return errno;
            return 0;
        }();
        if (namespaceError != 0) {
            m_error = QStringLiteral("private mount namespace: ") +
                      QString::fromLocal8Bit(std::strerror(namespaceError));
            return;
        }
        const QByteArray options = "size=" + QByteArray::number(kib) + "k,mode=0700";
        if (::mount("kestrone-test", m_folder.constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                    options.constData()) != 0)
            m_error = QStringLiteral("tmpfs: ") + QString::fromLocal8Bit(std::strerror(errno));
        else
            m_mounted = true;
    }
    ~TPrivateTmpfs()
    {
        if (m_mounted)
            ::umount2(m_folder.constData(), MNT_DETACH);
    }
    TPrivateTmpfs(const TPrivateTmpfs &) = delete;
    TPrivateTmpfs &operator=(const TPrivateTmpfs &) = delete;

    bool Mounted() const { return m_mounted; }
    QString Error() const { return m_error; }

    // Fills the file system to the last byte with the file "filler"; true when it is full.
    bool FillUp() const
    {
        const int fd =
            ::open((m_folder + "/filler").constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        const QByteArray block(4096, 'f');
        for (qsizetype size = block.size(); size > 0; size /= 2) {
            while (::write(fd, block.constData(), size_t(size)) == size) {
            }
        }
        const bool full = errno == ENOSPC;
        ::close(fd);
        return full;
    }
    // Frees what FillUp took.
    void MakeRoom() const { ::unlink((m_folder + "/filler").constData()); }

private:
    QByteArray m_folder;
    QString m_error;
    bool m_mounted = false;
};
