#include "CommandSettings.h"

#include "lang/LangClass.h"

#include <cstdio>

void PrintCommandError(const QString &message)
{
    std::fprintf(stderr, "kestrone: %s\n", message.toLocal8Bit().constData());
}

TSessionLoad LoadCommandSettings(TWatchSession &session, TWatchSession::TAging aging)
{
    if (AppLanguage().CurrentLanguage().isEmpty())
        AppLanguage().SelectLanguage(QStringLiteral("English"));
    QObject::connect(&session, &TWatchSession::saveFailed,
                     [](const QString &message, bool) { PrintCommandError(message); });
    QObject::connect(&session, &TWatchSession::saveNotice, &PrintCommandError);
    return session.Load(aging);
}

bool LoadCommandSettingsInPlace(TWatchSession &session)
{
    session.KeepMalformedFileInPlace(); // a listing moves nothing; a change of a broken file fails
    // The file as it is: devices age in the sessions that watch (the window, --scan).
    const TSessionLoad loaded = LoadCommandSettings(session, TWatchSession::TAging::KeepAll);
    if (!loaded.BrokenFileError.isEmpty()) {
        PrintCommandError(loaded.BrokenFileError);
        return false;
    }
    for (const QString &warning : loaded.Warnings)
        PrintCommandError(warning);
    return true;
}
