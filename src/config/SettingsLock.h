#pragma once

#include <QString>

// The advisory lock beside the settings file ("<file>.lock"), held by a writer from reading
// the file on disk to replacing it, so that two writers' read-modify-write never interleave.
// Every program that writes the file takes it: the window, the headless scan, the device
// commands.  The constructor waits until the lock is free.  Where the lock file cannot be made
// (a folder that cannot be written), the writer goes on without it; the save then fails on
// its own.  The kernel drops the lock when the process ends, even by a crash.
class TSettingsLock
{
public:
    explicit TSettingsLock(const QString &settingsFileName);
    ~TSettingsLock();
    TSettingsLock(const TSettingsLock &) = delete;
    TSettingsLock &operator=(const TSettingsLock &) = delete;

    bool Locked() const { return m_fd >= 0; }
    static QString LockFileName(const QString &settingsFileName);

private:
    int m_fd = -1;
};
