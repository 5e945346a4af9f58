#include "CommandSettings.h"

#include "lang/LangClass.h"

#include <cstdio>

void PrintCommandError(const QString &message)
{
    std::fprintf(stderr, "kestrone: %s\n", message.toLocal8Bit().constData());
}

TLoadResult LoadCommandSettings(TSettingsFile &file, TSettings &settings, TDeviceList &cache)
{
    if (AppLanguage().CurrentLanguage().isEmpty())
        AppLanguage().SelectLanguage(QStringLiteral("English"));
    return file.LoadSettings(settings, cache);
}
