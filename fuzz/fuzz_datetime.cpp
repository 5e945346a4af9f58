// Date-time texts as the settings and device files hold them, in a few locales' forms.

#include "config/DateTimeFormat.h"

#include <QLocale>
#include <QString>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const TDateTimeFormat formats[] = {
        TDateTimeFormat(QLocale(QLocale::English, QLocale::UnitedStates)),
        TDateTimeFormat(QLocale(QLocale::German, QLocale::Germany)),
        TDateTimeFormat(QLocale(QLocale::Japanese, QLocale::Japan)),
    };
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const TDateTimeFormat &format : formats) {
        const auto value = format.Parse(text);
        // What was read writes out and reads back the same.
        if (value && format.Parse(format.Format(*value)) != value)
            __builtin_trap();
    }
    return 0;
}
