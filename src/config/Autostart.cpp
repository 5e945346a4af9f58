/*
 * Turns autostart on or off by creating or removing one desktop entry file, whose presence alone
 * counts as on. SetAutostart works from the path AutostartFilePath gives. Turning it on creates
 * any missing folders, then writes the text from AutostartEntryText atomically; that text quotes
 * the program path through DesktopExecArgument. Turning it off removes the entry. Each failure is
 * thrown as KesError, prefixed with the path concerned.
 */
#include "config/Autostart.h"

#include "config/AtomicFile.h"
#include "lang/KesError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString EntryName = QStringLiteral("Kestrone.desktop");

[[noreturn]] void Fail(const QString &path, const QString &message)
{
    throw KesError(QDir::toNativeSeparators(path) + QStringLiteral(": ") + message);
}

// QFileInfo::exists follows links, so a link pointing nowhere reports false; isSymLink counts it
// anyway. Such a link is then never written over when turning on, and is still removed when
// turning off.
bool EntryPresent(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// Creates the folder and any missing one above it, each readable by the user only (the way
// the desktop's configuration folders are made).
void MakeFolders(const QString &folder)
{
    // cleanPath drops a trailing slash, so the parent differs from the path until the root is
    // reached; at "/" the parent equals the path and the recursion stops.
    const QString path = QDir::cleanPath(folder);
    if (QFileInfo(path).isDir())
        return;
    const QString parent = QFileInfo(path).absolutePath();
    if (parent != path)
        MakeFolders(parent);
    // Parents are made before the folder itself, each with rights 0700, so every folder made here
    // is private to the user.
    if (::mkdir(QFile::encodeName(path).constData(), 0700) == 0)
        return;
    const int error = errno;
    // EEXIST for something that is not a folder is reported as ENOTDIR, which tells the user why
    // the folder could not be made.
    if (error == EEXIST && QFileInfo(path).isDir())
        return; // made by someone else meanwhile
    Fail(path, qt_error_string(error == EEXIST ? ENOTDIR : error));
}

} // namespace

QString AutostartFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/autostart/") + EntryName;
}

bool IsAutostartOn()
{
    return EntryPresent(AutostartFilePath());
}

// Example: /opt/a"b%c becomes "/opt/a\"b%c" after quoting, then "/opt/a\\"b%%c" once the string
// escapes and the % doubling are applied.
QString DesktopExecArgument(const QString &path)
{
    QString quoted;
    quoted.reserve(path.size() + 8);
    quoted += QLatin1Char('"');
    for (const QChar c : path) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    quoted += QLatin1Char('"');

    // The key's value is a string: its own escapes come on top of the quoting.  "%" starts a
    // field code anywhere in Exec, so a literal one is doubled.
    QString value;
    value.reserve(quoted.size() + 8);
    for (const QChar c : quoted) {
        switch (c.unicode()) {
        case '\\':
            value += QStringLiteral("\\\\");
            break;
        case '\n':
            value += QStringLiteral("\\n");
            break;
        case '\r':
            value += QStringLiteral("\\r");
            break;
        case '\t':
            value += QStringLiteral("\\t");
            break;
        case '%':
            value += QStringLiteral("%%");
            break;
        default:
            value += c;
        }
    }
    return value;
}

QByteArray AutostartEntryText(const QString &programPath)
{
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=Kestrone\n"
                                        "Icon=kestrone\n"
                                        "Exec=") +
                         DesktopExecArgument(programPath) +
                         QStringLiteral(" /hide\n"
                                        "Terminal=false\n");
    return text.toUtf8();
}

void SetAutostart(bool on, const QString &programPath)
{
    const QString path = AutostartFilePath();
    if (!on) {
        if (!EntryPresent(path))
            return;
        // unlink removes the entry itself, a link included, and never the file a link points to.
        if (::unlink(QFile::encodeName(path).constData()) != 0)
            Fail(path, qt_error_string(errno));
        return;
    }

    // An entry that already exists is kept unchanged, even when it names another program path.
    if (EntryPresent(path))
        return;
    MakeFolders(QFileInfo(path).absolutePath());
    const QString problem = WriteFileAtomically(path, AutostartEntryText(programPath));
    if (!problem.isEmpty())
        Fail(path, problem);
}
