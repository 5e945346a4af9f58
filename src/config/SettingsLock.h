#pragma once

#include <QString>

// The advisory lock beside the settings file ("<file>.lock"), held by a writer from reading
// the file on disk to replacing it, so that two writers' read-modify-write never interleave.
// Every program that writes the file takes it: the window, the headless scan, the device
// commands.  The kernel drops the lock when the process ends, even by a crash.
//
// The lock file lies beside the file the path resolves to, so that writers reaching one file
// through a symbolic link and through its real path exclude each other.  It holds nothing: it
// is made with mode 0644 (owned by the settings file's owner when root makes it), taken through
// a read-only descriptor when it cannot be opened for writing, and never through a symbolic
// link.
//
// Waiting for another holder is bounded: the constructor tries until waitMs have passed,
// serving the calling thread's events meanwhile when that is the application's thread (user
// input aside), so that a window stays drawn and a quit signal is heard.  Without the lock,
// Locked() is false and Error() says why (in the current language).
class TSettingsLock
{
public:
    static constexpr int DefaultWaitMs = 5000;

    explicit TSettingsLock(const QString &settingsFileName, int waitMs = DefaultWaitMs);
    ~TSettingsLock();
    TSettingsLock(const TSettingsLock &) = delete;
    TSettingsLock &operator=(const TSettingsLock &) = delete;

    bool Locked() const { return m_fd >= 0; }
    QString Error() const { return m_error; }
    static QString LockFileName(const QString &settingsFileName);
    // The settings file's path with every symbolic link on the way resolved (also a dangling
    // one's target); the path as given when it cannot be resolved.
    static QString ResolvedFileName(const QString &settingsFileName);

private:
    int m_fd = -1;
    QString m_error;
};
