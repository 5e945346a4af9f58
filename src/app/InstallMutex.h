#pragma once

#include <QString>

// Two named objects held for the life of the process so that an installer or uninstaller can
// tell that a copy of the program is running.  The program itself never looks at them; any
// number of copies may run.
//
// On Linux each name is a lock file that every running copy holds a shared lock on:
//   "Kestrone"          in the session's runtime folder: $XDG_RUNTIME_DIR/Kestrone
//                       (/dev/shm/Kestrone-<uid> where there is none);
//   "Global\Kestrone"   machine-wide: /dev/shm/Global\Kestrone (the name as it stands,
//                       backslash included; readable and writable by everyone).
// The kernel drops the locks when the process ends, however it ends, so a crash leaves
// nothing held.  An installer opens the file without creating it and asks for an exclusive
// lock without waiting; failure means a copy runs (the README gives the shell form).  An
// existing file is opened without O_CREAT, so another user's file in /dev/shm opens also where
// fs.protected_regular is on.
class TInstallMutex
{
public:
    explicit TInstallMutex(const QString &mutexName);
    ~TInstallMutex();
    TInstallMutex(const TInstallMutex &) = delete;
    TInstallMutex &operator=(const TInstallMutex &) = delete;

    // The lock file of a name: the session's one and the machine-wide one.
    static QString LocalPath(const QString &mutexName);
    static QString GlobalPath(const QString &mutexName);

    QString MutexName;
    int LocalHandle = -1; // file descriptor holding the lock; -1 when it could not be made
    int GlobalHandle = -1;
};
