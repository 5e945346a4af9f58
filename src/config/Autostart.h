#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QString>

// Starting the program hidden when the user logs on, through the desktop's per-user autostart
// folder: the entry $XDG_CONFIG_HOME/autostart/Kestrone.desktop.  The entry's presence alone
// means autostart is on; its content is never read back.

// Where the entry lives.
QString AutostartFilePath();

// True when the entry exists (a dangling link counts as an entry too).  Never fails.
bool IsAutostartOn();

// on: writes the entry when there is none, creating missing folders (private to the user);
// an entry that exists is left as it is, whatever it holds.  The file is written atomically,
// with the Exec line naming programPath followed by " /hide".
// Off: removes the entry; no entry is no error.
// Throws KesError with the system's message (and the path concerned) on failure.
void SetAutostart(bool on, const QString &programPath = QCoreApplication::applicationFilePath());

// The program path as one argument of a desktop entry's Exec key: in double quotes with ", `,
// $ and \ escaped by a backslash, then escaped as a string value (backslashes doubled, line
// breaks and tabs written as \n, \r, \t) and every "%" doubled.
QString DesktopExecArgument(const QString &path);

// The whole entry written for programPath.
QByteArray AutostartEntryText(const QString &programPath);
