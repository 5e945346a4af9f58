/*
 * Runs --settings, --set and --set-password on the settings file, loaded with a malformed file
 * left in place. The listing prints each key and its value as a plain tab-separated field and
 * returns without saving. The two setters go through SettingValues and then save. A KesError they
 * throw gives exit 2 before the save, so a rejected value is never written. The password comes
 * from readSecret, so it never appears among the arguments.
 */
#include "SettingsCommand.h"

#include "CommandSettings.h"

#include "lang/KesError.h"
#include "net/NetPlatform.h"
#include "session/SettingValues.h"
#include "session/WatchSession.h"
#include "types/PlainText.h"

#include <QFile>

#include <cstdio>
#include <termios.h>
#include <unistd.h>

namespace {

// All of standard input, without echo on a terminal; one line end at the end dropped.
QString readSecret()
{
    const bool terminal = ::isatty(STDIN_FILENO);
    termios saved{};
    // The prompt and echo change happen only when the terminal attributes could be read. TCSAFLUSH
    // also drops input typed before the prompt.
    if (terminal && ::tcgetattr(STDIN_FILENO, &saved) == 0) {
        std::fputs("Password: ", stderr);
        std::fflush(stderr);
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    QByteArray bytes;
    QFile input;
    if (input.open(stdin, QIODevice::ReadOnly))
        bytes = terminal ? input.readLine() : input.readAll();
    if (terminal) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        std::fputs("\n", stderr);
    }
    // Only one line end is stripped, so "secret\r\n" becomes "secret" while other trailing
    // whitespace stays part of the password.
    if (bytes.endsWith('\n'))
        bytes.chop(1);
    if (bytes.endsWith('\r'))
        bytes.chop(1);
    return QString::fromUtf8(bytes);
}

} // namespace

int RunSettingsCommand(const TCommandLine &commandLine)
{
    TDeviceModel list;
    TWatchSession session(list, PlatformProbes());
    if (!LoadCommandSettingsInPlace(session))
        return 2;

    const QStringList &args = commandLine.SettingsArguments;
    try {
        switch (commandLine.Settings) {
        case TSettingsCommand::None:
            return 0;
        case TSettingsCommand::List: {
            QString text;
            for (const TSettingText &setting : SettingTexts(session.Settings))
                text += setting.Key + QLatin1Char('\t') + PlainTextField(setting.Value) + QLatin1Char('\n');
            const QByteArray bytes = text.toUtf8();
            std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
            return 0;
        }
        case TSettingsCommand::Set: {
            QList<std::pair<QString, QString>> values;
            // Arguments are taken in pairs; with five arguments, indexes 0–1 and 2–3 are used and
            // the last one is ignored.
            for (qsizetype i = 0; i + 1 < args.size(); i += 2)
                values.append({args[i], args[i + 1]});
            SetSettingTexts(session, values);
            break;
        }
        case TSettingsCommand::SetPassword:
            SetSecretSetting(session, args.at(0), readSecret());
            break;
        }
    } catch (const KesError &error) {
        PrintCommandError(error.message());
        return 2;
    }
    // Both setters reach this save.
    return session.Save() ? 0 : 2; // a failure's message is on standard error
}
