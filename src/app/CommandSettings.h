#pragma once

#include "session/WatchSession.h"

#include <QString>

// What the headless commands (--scan and the device commands) share.

// A command's message on standard error, "kestrone: " first.
void PrintCommandError(const QString &message);

// Loads the settings file into a command's session (the caller prints the warnings); the
// session's failed saves go to standard error from now on.  Messages are in English unless the file names a
// language; English is chosen before loading, so that a command never writes a language into a file that
// names none (the window would then skip its first-run choice).
// aging: whether the load forgets the unknown devices that aged.
TSessionLoad LoadCommandSettings(TWatchSession &session,
                                 TWatchSession::TAging aging = TWatchSession::TAging::ForgetAged);

// For the commands that read or change the file but never scan: loads it with a malformed file
// left in place, prints the warnings, and false after printing the message when the file could
// not be read (the command then exits with 2).
bool LoadCommandSettingsInPlace(TWatchSession &session);
