#include "SettingsLock.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

TSettingsLock::TSettingsLock(const QString &settingsFileName)
{
    if (settingsFileName.isEmpty())
        return;
    const QByteArray name = QFile::encodeName(LockFileName(settingsFileName));
    m_fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_fd < 0)
        return;
    while (::flock(m_fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            ::close(m_fd);
            m_fd = -1;
            return;
        }
    }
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
