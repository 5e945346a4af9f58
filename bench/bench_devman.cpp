// Device manager figures: filling the window with 10,000 remembered devices, sorting them, and
// exporting and importing a 10,000-device file.
//
// Usage: bench_devman [devices]   (default 10000); runs on the offscreen platform unless
// QT_QPA_PLATFORM says otherwise.

#include "config/DeviceFile.h"
#include "gui/DevMan.h"
#include "scan/DevManModel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTreeView>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Takes the values by copy, so the sort leaves the caller's list as it was, and returns the middle
// element of the sorted list: with five runs that is index 2, the third fastest.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Median of five runs of work, in milliseconds; prepare runs untimed before each.
double timeIt(const std::function<void()> &work, const std::function<void()> &prepare = {})
{
    // Five runs each time, so the median lies in the middle of the five and one slow run (first
    // paint, a cache warming up) cannot shift it.
    std::vector<double> runs;
    for (int i = 0; i < 5; ++i) {
        // Prepare runs before the timer starts, so its cost stays out of the figure, for example
        // the refill that gives every sort the same unsorted rows.
        if (prepare)
            prepare();
        QElapsedTimer timer;
        timer.start();
        work();
        // Nanoseconds divided by 1e6 give milliseconds with a fraction: 2,500,000 ns becomes 2.5
        // ms.
        runs.push_back(timer.nsecsElapsed() / 1e6);
    }
    return median(runs);
}

TDeviceList makeCache(int count)
{
    // A fixed seed builds the same cache on every run, so figures from different runs can be
    // compared.
    QRandomGenerator random(7);
    const TDateTime now = Now();
    TDeviceList cache;
    cache.Reserve(count);
    for (int i = 0; i < count; ++i) {
        TDeviceItem item;
        for (auto &byte : item.HWAddr.bytes)
            byte = uint8_t(random.bounded(256));
        // About half the devices are marked known and half are not.
        item.Known = random.bounded(2) == 0;
        // Every third device (i = 0, 3, 6, …) gets a comment and the rest get an empty one, so
        // both kinds of row are filled and sorted.
        item.Comment = i % 3 == 0 ? QStringLiteral("device %1").arg(i) : QString();
        // Last-seen times are spread at random up to 400 TDateTime units before now, so sorting by
        // that column has real work to do.
        item.LastSeen = now - random.bounded(400.0);
        cache.Add(item);
    }
    return cache;
}

} // namespace

int main(int argc, char *argv[])
{
    // Only an unset or empty variable is replaced, so a platform the user chose stays; it must be
    // set before QApplication is built, since Qt picks the platform then.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // atoi yields 0 for text that is not a number, and std::max turns that into at least one
    // device.
    const int count = argc > 1 ? std::max(1, atoi(argv[1])) : 10000;
    TDeviceList cache = makeCache(count);
    std::printf("devices: %d\n", count);

    // Opening: the window built, its rows filled and sorted, shown and painted once.
    const double open = timeIt([&] {
        // Each timed run builds and destroys its own window, so every run includes the whole cost
        // of opening it.
        TfmDevMan devMan(cache, QLatin1Char('-'));
        devMan.SetSort(0, false);
        devMan.show();
        // Lets the show request be handled, so the first paint falls inside the timed run.
        QApplication::processEvents();
    });
    std::printf("open the window (build, fill, sort by MAC, paint): %8.1f ms\n", open);

    // A second window stays open for all later measurements, so refills and sorts act on rows that
    // are already shown.
    TfmDevMan devMan(cache, QLatin1Char('-'));
    devMan.show();
    QApplication::processEvents();
    std::printf("fill the rows again (after an import):              %8.1f ms\n",
                timeIt([&] { devMan.FillDeviceList(); }));
    for (int column = 0; column < TDevManModel::ColumnCount; ++column) {
        const double sort =
            timeIt([&] { devMan.Model->sort(column, Qt::AscendingOrder); }, [&] { devMan.FillDeviceList(); });
        std::printf("sort by column %d:                                  %8.1f ms\n", column, sort);
    }

    QTemporaryDir dir;
    const QString fileName = dir.filePath(QStringLiteral("devices.xml"));
    std::printf("export the file:                                   %8.1f ms\n",
                timeIt([&] { ExportDevices(cache, fileName); }));
    TDeviceList target;
    std::printf("import into an empty cache (all added):            %8.1f ms\n",
                timeIt([&] { ImportDevices(target, fileName); }, [&] { target.Clear(); }));
    // The file was exported from this cache, so every device it holds is already there and each
    // import overwrites.
    std::printf("import into the same cache (all overwritten):      %8.1f ms\n",
                timeIt([&] { ImportDevices(cache, fileName); }));
    const double importAndFill = timeIt(
        [&] {
            ImportDevices(target, fileName);
            devMan.FillDeviceList();
        },
        [&] { target = cache; });
    std::printf("import and refill the window:                      %8.1f ms\n", importAndFill);
    return 0;
}
