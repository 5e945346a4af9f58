// The language-file parser and the lookup on what it read.

#include "lang/KesError.h"
#include "lang/LangClass.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const TLanguage language(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    const QStringList sections = language.SectionNames();
    for (const QString &section : sections) {
        const QStringList keys = language.SectionKeys(section);
        (void)language.IsRightToLeft(section);
        TLanguage &mutableLanguage = const_cast<TLanguage &>(language);
        try {
            // SelectLanguage is not const, hence the cast; every section parsed from these bytes
            // must then select without throwing.
            mutableLanguage.SelectLanguage(section);
        } catch (const KesError &) {
            __builtin_trap(); // every listed section can be selected
        }
        // Each key listed for the section is looked up while that section is the selected one.
        for (const QString &key : keys)
            (void)language.Translate(key);
    }
    (void)language.ListLanguages();
    return 0;
}
