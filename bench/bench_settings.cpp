// Settings file and vendor table figures: load and save times of a settings file holding
// 10,000 remembered devices, the cost of the file's identity and of the writers' lock, the time
// and heap of joining two writers' changes to them, and vendor lookups per second.
//
// Usage: bench_settings [devices]   (default 10000)

#include "config/SettingsFile.h"
#include "config/SettingsLock.h"
#include "config/SettingsMerge.h"
#include "net/VendorTable.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <memory>
#include <sys/stat.h>
#include <vector>

// The heap in use and its high-water mark, counted by taking over the C allocator's entry points
// (everything in the process allocates through them: C++, Qt).  Not with a sanitizer, which
// takes them over itself.
#if defined(__SANITIZE_ADDRESS__)
#define KES_COUNT_HEAP 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
#define KES_COUNT_HEAP 0
#endif
#endif
#if !defined(KES_COUNT_HEAP) && defined(__GLIBC__)
// Heap counting is on only on glibc with no sanitizer; anywhere else the macro stays undefined,
// and #if reads an undefined name as 0, so counting is off.
#define KES_COUNT_HEAP 1
#endif

#if KES_COUNT_HEAP
#include <malloc.h>

extern "C" {
// glibc's own allocator entry points, so the replacements below can reach the real allocator
// without calling themselves.
void *__libc_malloc(size_t size);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *block, size_t size);
void *__libc_memalign(size_t alignment, size_t size);
void __libc_free(void *block);
}

namespace {

// Sum of the usable sizes of all live blocks; atomic, since every thread allocates through the
// counted functions.
std::atomic<long long> heapInUse{0};
std::atomic<long long> heapPeak{0};

void counted(void *block)
{
    if (!block)
        return;
    // The usable size can be larger than the size asked for; counting it on both sides makes
    // allocation and free add and subtract the same amount for each block.
    const long long now = heapInUse += (long long)malloc_usable_size(block);
    long long peak = heapPeak.load();
    // Raises the peak only while the new level is higher; when the exchange fails, peak is
    // reloaded with the value another thread wrote, and the loop ends as soon as that value is not
    // lower.
    while (now > peak && !heapPeak.compare_exchange_weak(peak, now)) {
    }
}

void uncounted(void *block)
{
    if (block)
        heapInUse -= (long long)malloc_usable_size(block);
}

} // namespace

extern "C" {
void *malloc(size_t size)
{
    void *block = __libc_malloc(size);
    counted(block);
    return block;
}
void *calloc(size_t count, size_t size)
{
    void *block = __libc_calloc(count, size);
    counted(block);
    return block;
}
void *realloc(void *old, size_t size)
{
    // The old block's size is read before the call, because a successful realloc may free that
    // block.
    const long long before = old ? (long long)malloc_usable_size(old) : 0;
    void *block = __libc_realloc(old, size);
    // On success the old size leaves the count and the new block is added; with size 0 the old
    // block is released, so only its size is subtracted; on a failed nonzero request the old block
    // stays live and the count does not change.
    if (block || size == 0) {
        heapInUse -= before;
        counted(block);
    }
    return block;
}
void *memalign(size_t alignment, size_t size)
{
    void *block = __libc_memalign(alignment, size);
    counted(block);
    return block;
}
void *aligned_alloc(size_t alignment, size_t size)
{
    // aligned_alloc and posix_memalign both go through the counted memalign, so each block is
    // counted once.
    return memalign(alignment, size);
}
int posix_memalign(void **result, size_t alignment, size_t size)
{
    void *block = memalign(alignment, size);
    // posix_memalign returns the error code instead of setting errno, and leaves *result untouched
    // on failure.
    if (!block)
        return ENOMEM;
    *result = block;
    return 0;
}
void free(void *block)
{
    // The size must be read while the block is still live, so it is subtracted before the real
    // free.
    uncounted(block);
    __libc_free(block);
}
}
#endif

namespace {

// Heap above the level at the start: now and at its highest since the start (-1 where not
// counted).
struct THeapWatch
{
#if KES_COUNT_HEAP
    // Records the level in use at the start and resets the shared peak to it, so Peak gives the
    // high-water mark since this watch began; a later watch resets it again.
    long long start = heapPeak = heapInUse.load();
    long long Now() const
    {
        return heapInUse - start;
    }
    long long Peak() const
    {
        return heapPeak - start;
    }
#else
    // -1 marks figures that were not counted; the report below checks for it before printing heap
    // sizes.
    long long Now() const
    {
        return -1;
    }
    long long Peak() const
    {
        return -1;
    }
#endif
};

// A secret store that holds nothing and answers at once.
class TEmptyPasswordStore : public TPasswordStore
{
public:
    // Reports that no secret is stored and clears the output, so loading finds no password and
    // needs no keyring.
    Status Read(const QString &, QString *password) override
    {
        password->clear();
        return Status::NotFound;
    }
    // Writes succeed without storing anything.
    Status Write(const QString &, const QString &) override { return Status::Ok; }
    Status Remove(const QString &) override { return Status::NotFound; }
    QString LastError() const override { return QString(); }
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Times a single call of work, in milliseconds; the caller takes the median over rounds.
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
    // A language built from an in-memory text holding only the English section header.
    TLanguage language(QByteArray("[English]\r\n"));
    language.SelectLanguage("English");
    // The same en_US locale is set on every file's store, so numbers and times are written the
    // same way in each round.
    const QLocale locale("en_US");

    QRandomGenerator random(42);
    TDeviceList cache;
    const TDateTime now = Now();
    for (int i = 0; i < devices; ++i) {
        TDeviceItem item;
        item.HWAddr = randomMac(random);
        item.Known = i % 3 == 0;
        item.Comment = i % 4 == 0 ? QString() : QStringLiteral("Device %1 in room %2").arg(i).arg(i % 17);
        // Up to 399.999 days back, in thousandths of a day; the next line rounds to whole seconds:
        // 1.2345 days × 86400 = 106,660.8, rounded to 106,661 s. The file keeps whole seconds, so
        // the times read back match these exactly.
        item.LastSeen = now - random.bounded(400000) / 1000.0; // whole seconds, within a year
        item.LastSeen = std::round(item.LastSeen * 86400) / 86400;
        cache.Add(item);
    }
    TSettings settings;
    // Six column widths and a fixed window box, so the saved settings are the same in every round.
    settings.ColWidth = {100, 120, 60, 150, 200, 150};
    settings.WindowLeft = 10;
    settings.WindowTop = 10;
    settings.WindowWidth = 800;
    settings.WindowHeight = 600;

    std::printf("Settings file with %d cached devices (%d rounds, median)\n", devices, rounds);

    std::vector<double> firstSave, load, unchangedSave, oneChangeSave, allChangedSave, mergedSave;
    for (int round = 0; round < rounds; ++round) {
        // The file is deleted each round, so the first save always creates a new file.
        QFile::remove(SettingsFilePath());
        {
            // The first writer is destroyed at the end of this block, before the load below is
            // timed.
            TSettingsFile file(&passwords);
            file.Store().SetLocale(locale);
            TSettings scratch;
            TDeviceList scratchCache;
            // Loads from the file that does not exist yet, the same load-then-save order the other
            // writers follow.
            file.LoadSettings(scratch, scratchCache, language);
            TSettings firstSettings = settings;
            TDeviceList firstCache = cache;
            // Saves copies, so settings and cache stay as built for the later rounds.
            firstSave.push_back(timeMs([&] { file.SaveSettings(firstSettings, firstCache, language); }));
        }
        TSettingsFile file(&passwords);
        file.Store().SetLocale(locale);
        TSettings loaded;
        TDeviceList loadedCache;
        load.push_back(timeMs([&] { file.LoadSettings(loaded, loadedCache, language); }));
        // The load must return every saved device; any other count ends the run with 1.
        if (loadedCache.Count() != devices) {
            std::printf("loaded %lld devices, expected %d\n", qlonglong(loadedCache.Count()), devices);
            return 1;
        }
        unchangedSave.push_back(timeMs([&] { file.SaveSettings(loaded, loadedCache, language); }));
        // One device seen one second later (1/86400 of a day): a save with a single change.
        loadedCache[devices / 2].LastSeen += 1.0 / 86400;
        oneChangeSave.push_back(timeMs([&] { file.SaveSettings(loaded, loadedCache, language); }));
        // A second writer (a headless scan next to the window) that loaded the file before.
        TSettingsFile other(&passwords);
        other.Store().SetLocale(locale);
        TSettings otherSettings;
        TDeviceList otherCache;
        other.LoadSettings(otherSettings, otherCache, language);
        // Every device seen 60 seconds later, so the next save rewrites all entries.
        for (qsizetype i = 0; i < loadedCache.Count(); ++i)
            loadedCache[i].LastSeen += 60.0 / 86400;
        allChangedSave.push_back(timeMs([&] { file.SaveSettings(loaded, loadedCache, language); }));
        // The other writer flips one device's known mark and saves over a file that changed since
        // it loaded, so its save has to join both writers' changes.
        otherCache[devices / 3].Known = !otherCache[devices / 3].Known;
        mergedSave.push_back(timeMs([&] { other.SaveSettings(otherSettings, otherCache, language); }));
        // The file holds whole seconds: the joined time is the other writer's to the second.
        if (otherCache.Count() != devices ||
            std::abs(otherCache[devices / 2].LastSeen - loadedCache[devices / 2].LastSeen) > 0.5 / 86400) {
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

    // The file's identity: by path (after a write) and from the descriptor read (at load).
    {
        const int calls = 100000;
        const QByteArray name = QFile::encodeName(SettingsFilePath());
        // 100,000 calls; per-call microseconds are total ms × 1000 / calls.
        const double byPath = timeMs([&] {
            for (int i = 0; i < calls; ++i)
                TXMLConfig::IdentityOf(SettingsFilePath());
        });
        QFile opened(SettingsFilePath());
        opened.open(QIODevice::ReadOnly);
        // fstat on the already open descriptor: the cost of the identity read at load time.
        struct stat info = {};
        const double byDescriptor = timeMs([&] {
            for (int i = 0; i < calls; ++i)
                ::fstat(opened.handle(), &info);
        });
        std::printf("  identity by path (stat)            %9.3f us\n", byPath * 1000 / calls);
        std::printf("  identity from the descriptor       %9.3f us\n", byDescriptor * 1000 / calls);
    }
    // The lock: taken when free, and how long after another holder lets go it is taken (the
    // bounded wait polls while it serves events).
    {
        const int calls = 2000;
        // Each iteration takes the lock and gives it back at once, when its object is destroyed at
        // the end of the loop body.
        const double free = timeMs([&] {
            for (int i = 0; i < calls; ++i)
                TSettingsLock lock(SettingsFilePath());
        });
        std::printf("  lock taken when free               %9.3f us\n", free * 1000 / calls);
        std::vector<double> late;
        for (int round = 0; round < rounds; ++round) {
            auto holder = std::make_unique<TSettingsLock>(SettingsFilePath(), 0);
            QElapsedTimer released;
            // Fifty ms after the waiting lock starts, the timer drops the holder and starts the
            // clock; it can fire only because the waiting lock serves events while it polls.
            QTimer::singleShot(50, [&] {
                holder.reset();
                released.start();
            });
            TSettingsLock waiting(SettingsFilePath());
            // Time from the holder's release until the waiting lock was taken.
            late.push_back(released.nsecsElapsed() / 1e6);
        }
        std::printf("  lock taken after the holder's end  %9.1f ms later\n", median(late));
    }

    // Joining two writers' changes: the window and a headless scan both started from the same
    // file (base), and each changed 1% of the devices (known mark, comment or last-seen time,
    // a third each), added 0.1% and forgot 0.1%.
    {
        TSettingsState base;
        base.Settings = settings;
        base.Language = QStringLiteral("English");
        base.Cache = cache;
        TSettingsState mine = base, theirs = base;
        const int step = 100; // 1%
        for (int i = 0; i < devices; i += step) {
            // Mine changes device i and theirs device i + 50, so the two sides never touch the
            // same device: for i = 0, mine changes 0 and theirs 50.
            for (auto [side, index] : {std::pair{&mine, i}, std::pair{&theirs, i + step / 2}}) {
                if (index >= devices)
                    continue;
                TDeviceItem &item = side->Cache[index];
                // The kind of change comes from the hundred: index 0 or 50 flips the known mark,
                // 100 or 150 edits the comment, 200 or 250 moves the last-seen time.
                switch ((index / step) % 3) {
                case 0:
                    item.Known = !item.Known;
                    break;
                case 1:
                    item.Comment += QStringLiteral(" (moved)");
                    break;
                default:
                    // One hour later (1/24 of a day).
                    item.LastSeen += 1.0 / 24;
                    break;
                }
            }
        }
        // Ten devices for 10,000, and at least one for small caches.
        const int tenth = std::max(1, devices / 1000); // 0.1%
        for (int i = 0; i < tenth; ++i) {
            for (TSettingsState *side : {&mine, &theirs}) {
                TDeviceItem item;
                item.HWAddr = randomMac(random);
                item.LastSeen = now;
                side->Cache.Add(item);
            }
            // The sides forget devices at different positions, one third and two thirds through
            // the cache, so no device is forgotten twice.
            mine.Cache.Remove(mine.Cache[devices / 3 + i].HWAddr);
            theirs.Cache.Remove(theirs.Cache[2 * devices / 3 + i].HWAddr);
        }
        // Each side forgets as many devices as it adds, so the joined cache keeps the base count:
        // 10,000 − 20 + 20 = 10,000.
        const qsizetype expected = qsizetype(devices);
        std::vector<double> mergeMs;
        long long peak = 0, kept = 0;
        for (int round = 0; round < rounds; ++round) {
            // A new watch each round, so the peak covers this merge's temporaries, and Now, read
            // while merged is still alive, gives the memory of the joined state.
            const THeapWatch heap;
            TSettingsState merged;
            mergeMs.push_back(timeMs([&] { merged = MergeSettings(base, mine, theirs); }));
            peak = std::max(peak, heap.Peak());
            kept = heap.Now();
            if (merged.Cache.Count() != expected) {
                std::printf("the merge kept %lld devices, expected %lld\n", qlonglong(merged.Cache.Count()),
                            qlonglong(expected));
                return 1;
            }
        }
        std::printf("Joining two writers' changes to %d devices (1%% changed, 0.1%% added and forgotten on "
                    "each side)\n",
                    devices);
        std::printf("  merge                              %9.1f ms\n", median(mergeMs));
        // A negative peak means the heap was not counted, so this line is left out.
        if (peak >= 0) {
            std::printf("  heap at its peak during the merge  %9.2f MB (the joined state kept: %.2f MB)\n",
                        peak / 1048576.0, kept / 1048576.0);
        }
    }

    // The first call to TVendorTable::BuiltIn is timed and reported as the index build; the next
    // line calls it again only for the prefix count.
    const double build = timeMs([] { TVendorTable::BuiltIn(); });
    std::printf("Vendor table: %lld prefixes, index built in %.1f ms\n",
                qlonglong(TVendorTable::BuiltIn().Count()), build);
    std::vector<THWAddr> addresses;
    addresses.reserve(100000);
    // 100,000 random MACs, cycled by the modulo below, so 2,000,000 lookups query each of them 20
    // times.
    for (int i = 0; i < 100000; ++i)
        addresses.push_back(randomMac(random));
    const int lookups = 2000000;
    qsizetype found = 0;
    const double ms = timeMs([&] {
        for (int i = 0; i < lookups; ++i)
            found += VendorOf(addresses[size_t(i) % addresses.size()]).isEmpty() ? 0 : 1;
    });
    // Lookups divided by ms give lookups per ms; dividing by 1000 gives millions per second:
    // 2,000,000 in 400 ms is 5 million/s.
    std::printf("  %d lookups in %.1f ms: %.2f million lookups/s (%lld found)\n", lookups, ms,
                lookups / ms / 1000.0, qlonglong(found));
    return 0;
}
