// The settings store and the whole settings load on a file as a damaged disk or a hand edit
// may leave it, then a save and a second load of what was saved.

#include "config/PasswordStore.h"
#include "config/SettingsFile.h"
#include "lang/KesError.h"
#include "lang/LangClass.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>

namespace {

class TNoPasswordStore : public TPasswordStore
{
public:
    Status Read(const QString &, QString *) override { return Status::Unavailable; }
    Status Write(const QString &, const QString &) override { return Status::Unavailable; }
    Status Remove(const QString &) override { return Status::Unavailable; }
    QString LastError() const override { return QStringLiteral("none"); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    static TLanguage language(QByteArray("\xEF\xBB\xBF[English]\n[Deutsch]\nYes = Ja\n"));
    const QString path = dir.filePath(QStringLiteral("Kestrone.cfg"));
    QDir(dir.path()).removeRecursively();
    QDir().mkpath(dir.path());
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return 0;
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    SetSettingsFilePath(path);
    TNoPasswordStore passwords;
    try {
        TSettings settings;
        TDeviceList cache;
        TSettingsFile store(&passwords);
        const TLoadResult result = store.LoadSettings(settings, cache, language);
        if (!result.BrokenFileError.isEmpty())
            return 0;
        store.SaveSettings(settings, cache, language);

        TSettings again;
        TDeviceList againCache;
        TSettingsFile reread(&passwords);
        if (!reread.LoadSettings(again, againCache, language).BrokenFileError.isEmpty())
            __builtin_trap(); // what was saved must read back
    } catch (const KesError &) {
    }
    return 0;
}
