// Settings file and vendor table figures: load and save times of a settings file holding
// 10,000 remembered devices, and vendor lookups per second.
//
// Usage: bench_settings [devices]   (default 10000)

#include "config/SettingsFile.h"
#include "net/VendorTable.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// A secret store that holds nothing and answers at once.
class TEmptyPasswordStore : public TPasswordStore
{
public:
    Status Read(const QString &, QString *password) override
    {
        password->clear();
        return Status::NotFound;
    }
    Status Write(const QString &, const QString &) override { return Status::Ok; }
    Status Remove(const QString &) override { return Status::NotFound; }
    QString LastError() const override { return QString(); }
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

template <typename F> double timeMs(F &&work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e6;
}

THWAddr randomMac(QRandomGenerator &random)
{
    THWAddr address;
    for (auto &byte : address.bytes)
        byte = uint8_t(random.bounded(256));
    return address;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int devices = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 10000;
    const int rounds = 7;
    QTemporaryDir dir;
    SetSettingsFilePath(dir.filePath("Kestrone.cfg"));
    TEmptyPasswordStore passwords;
    TLanguage language(QByteArray("[English]\r\n"));
    language.SelectLanguage("English");
    const QLocale locale("en_US");

    QRandomGenerator random(42);
    TDeviceList cache;
    const TDateTime now = Now();
    for (int i = 0; i < devices; ++i) {
        TDeviceItem item;
        item.HWAddr = randomMac(random);
        item.Known = i % 3 == 0;
        item.Comment = i % 4 == 0 ? QString() : QStringLiteral("Device %1 in room %2").arg(i).arg(i % 17);
        item.LastSeen = now - random.bounded(400000) / 1000.0; // whole seconds, within a year
        item.LastSeen = std::round(item.LastSeen * 86400) / 86400;
        cache.Add(item);
    }
    TSettings settings;
    settings.ColWidth = {100, 120, 60, 150, 200, 150};
    settings.WindowLeft = 10;
    settings.WindowTop = 10;
    settings.WindowWidth = 800;
    settings.WindowHeight = 600;

    std::printf("Settings file with %d cached devices (%d rounds, median)\n", devices, rounds);

    std::vector<double> firstSave, load, unchangedSave, oneChangeSave, allChangedSave, mergedSave;
    for (int round = 0; round < rounds; ++round) {
        QFile::remove(SettingsFilePath());
        {
            TSettingsFile file(&passwords);
            file.Store().SetLocale(locale);
            TSettings scratch;
            TDeviceList scratchCache;
            file.LoadSettings(scratch, scratchCache, language);
            TSettings firstSettings = settings;
            TDeviceList firstCache = cache;
            firstSave.push_back(timeMs([&] { file.SaveSettings(firstSettings, firstCache, language); }));
        }
        TSettingsFile file(&passwords);
        file.Store().SetLocale(locale);
        TSettings loaded;
        TDeviceList loadedCache;
        load.push_back(timeMs([&] { file.LoadSettings(loaded, loadedCache, language); }));
        if (loadedCache.Count() != devices) {
            std::printf("loaded %lld devices, expected %d\n", qlonglong(loadedCache.Count()), devices);
            return 1;
        }
        unchangedSave.push_back(timeMs([&] { file.SaveSettings(loaded, loadedCache, language); }));
        loadedCache[devices / 2].LastSeen += 1.0 / 86400;
        oneChangeSave.push_back(timeMs([&] { file.SaveSettings(loaded, loadedCache, language); }));
        // A second writer (a headless scan next to the window) that loaded the file before.
        TSettingsFile other(&passwords);
        other.Store().SetLocale(locale);
        TSettings otherSettings;
        TDeviceList otherCache;
        other.LoadSettings(otherSettings, otherCache, language);
        for (qsizetype i = 0; i < loadedCache.Count(); ++i)
            loadedCache[i].LastSeen += 60.0 / 86400;
        allChangedSave.push_back(timeMs([&] { file.SaveSettings(loaded, loadedCache, language); }));
        otherCache[devices / 3].Known = !otherCache[devices / 3].Known;
        mergedSave.push_back(timeMs([&] { other.SaveSettings(otherSettings, otherCache, language); }));
        if (otherCache.Count() != devices ||
            otherCache[devices / 2].LastSeen != loadedCache[devices / 2].LastSeen) {
            std::printf("the merge lost the other writer's changes\n");
            return 1;
        }
    }
    std::printf("  file size                          %9lld bytes\n", QFileInfo(SettingsFilePath()).size());
    std::printf("  first save (new file)              %9.1f ms\n", median(firstSave));
    std::printf("  load                               %9.1f ms\n", median(load));
    std::printf("  save, nothing changed (no write)   %9.1f ms\n", median(unchangedSave));
    std::printf("  save, one device changed           %9.1f ms\n", median(oneChangeSave));
    std::printf("  save, every device changed         %9.1f ms\n", median(allChangedSave));
    std::printf("  save joining another writer's file %9.1f ms\n", median(mergedSave));

    const double build = timeMs([] { TVendorTable::BuiltIn(); });
    std::printf("Vendor table: %lld prefixes, index built in %.1f ms\n",
                qlonglong(TVendorTable::BuiltIn().Count()), build);
    std::vector<THWAddr> addresses;
    addresses.reserve(100000);
    for (int i = 0; i < 100000; ++i)
        addresses.push_back(randomMac(random));
    const int lookups = 2000000;
    qsizetype found = 0;
    const double ms = timeMs([&] {
        for (int i = 0; i < lookups; ++i)
            found += VendorOf(addresses[size_t(i) % addresses.size()]).isEmpty() ? 0 : 1;
    });
    std::printf("  %d lookups in %.1f ms: %.2f million lookups/s (%lld found)\n", lookups, ms,
                lookups / ms / 1000.0, qlonglong(found));
    return 0;
}
