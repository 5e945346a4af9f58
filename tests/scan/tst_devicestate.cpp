// The device's state in both device lists: the ball's tool tip says it in words (known or
// unknown, watched).
#include "net/IPv4.h"
#include "scan/DevManModel.h"
#include "scan/DeviceMark.h"
#include "scan/DeviceModel.h"

#include <QtTest>

namespace {

struct Device
{
    const char *address;
    int lastByte; // of the MAC
    bool known;
    bool watched;
};

// Neither the addresses nor the MACs are in the order of the states.
const Device devices[] = {
    {"10.0.0.1", 1, true, true},   // known, watched
    {"10.0.0.2", 2, false, false}, // unknown
    {"10.0.0.3", 3, true, false},  // known
    {"10.0.0.4", 4, false, true},  // unknown, watched
};

THWAddr macOf(int lastByte)
{
    THWAddr mac;
    mac.bytes = {0, 0x11, 0x22, 0x33, 0x44, uint8_t(lastByte)};
    return mac;
}

TDeviceList cacheOf()
{
    TDeviceList cache;
    for (const Device &d : devices) {
        TDeviceItem item = TDeviceItem::Create(macOf(d.lastByte));
        item.Known = d.known;
        item.Watch = d.watched;
        cache.Add(item);
    }
    return cache;
}

// The main list's rows as the merge of a scan makes them: marks from the cache.
void fillMainList(TDeviceModel &model, const TDeviceList &cache)
{
    model.SetSortingEnabled(false);
    for (const Device &d : devices) {
        TDeviceModel::Row row;
        row.Entry.HWAddr = macOf(d.lastByte);
        row.IPAddr = ParseIPv4(QLatin1String(d.address));
        ApplyDeviceMark(row, cache.Find(row.Entry.HWAddr));
        model.AppendRow(row);
    }
    model.SetSortingEnabled(true);
}

} // namespace

class TestDeviceState : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void ballToolTipSaysTheState();
    void sortByState_data();
    void sortByState();
};

void TestDeviceState::ballToolTipSaysTheState()
{
    const TDeviceList cache = cacheOf();
    TDeviceModel mainList;
    fillMainList(mainList, cache);
    TDevManModel devMan;
    devMan.Fill(cache, QLatin1Char('-'));
    // By the MAC's last byte.
    const QHash<int, QString> expected = {{1, QStringLiteral("Known device\nWatched device")},
                                          {2, QStringLiteral("Unknown device")},
                                          {3, QStringLiteral("Known device")},
                                          {4, QStringLiteral("Unknown device\nWatched device")}};
    for (int row = 0; row < 4; ++row) {
        QCOMPARE(mainList.index(row, 0).data(Qt::ToolTipRole).toString(),
                 expected[mainList.RowAt(row).Entry.HWAddr.bytes[5]]);
        QCOMPARE(devMan.index(row, 0).data(Qt::ToolTipRole).toString(),
                 expected[devMan.RowAt(row).Entry.HWAddr.bytes[5]]);
        // Only the ball's cell says it.
        QVERIFY(!mainList.index(row, TDeviceModel::ColName).data(Qt::ToolTipRole).isValid());
    }

    // Marks changed on a listed row show in its tool tip at once.
    mainList.SetSortingEnabled(false);
    TDeviceList changed = cache;
    changed.SetWatch(macOf(1), false);
    changed.SetKnown(macOf(2), true);
    changed.SetWatch(macOf(2), true);
    for (int row = 0; row < 4; ++row)
        ApplyDeviceMark(mainList, row, changed.Find(mainList.RowAt(row).Entry.HWAddr));
    devMan.SetWatch(devMan.Count() - 1, false);
    for (int row = 0; row < 4; ++row) {
        const int device = mainList.RowAt(row).Entry.HWAddr.bytes[5];
        if (device == 1)
            QCOMPARE(mainList.index(row, 0).data(Qt::ToolTipRole).toString(), QStringLiteral("Known device"));
        if (device == 2)
            QCOMPARE(mainList.index(row, 0).data(Qt::ToolTipRole).toString(),
                     QStringLiteral("Known device\nWatched device"));
    }
    QCOMPARE(devMan.index(devMan.Count() - 1, 0).data(Qt::ToolTipRole).toString(),
             QStringLiteral("Unknown device"));
}

void TestDeviceState::sortByState_data()
{
    QTest::addColumn<bool>("descending");
    QTest::addColumn<QList<int>>("expected"); // the MACs' last bytes, top to bottom
    // Unknown first (watched or not, by address), then known and watched, then known.
    QTest::newRow("ascending") << false << QList<int>{2, 4, 1, 3};
    QTest::newRow("descending") << true << QList<int>{3, 1, 4, 2};
}

void TestDeviceState::sortByState()
{
    QFETCH(bool, descending);
    QFETCH(QList<int>, expected);
    const Qt::SortOrder order = descending ? Qt::DescendingOrder : Qt::AscendingOrder;
    const TDeviceList cache = cacheOf();
    const auto lastBytes = [](const auto &model) {
        QList<int> bytes;
        for (int row = 0; row < model.Count(); ++row)
            bytes.append(model.RowAt(row).Entry.HWAddr.bytes[5]);
        return bytes;
    };

    TDeviceModel mainList;
    QCOMPARE(mainList.StateSortColumn(), int(TDeviceModel::SortByState));
    mainList.sort(TDeviceModel::SortByState, order);
    fillMainList(mainList, cache); // the end of a scan sorts by the state kept
    QCOMPARE(lastBytes(mainList), expected);
    // The header's "no column" keeps the state; another column outside the list too.
    mainList.sort(-1, Qt::AscendingOrder);
    mainList.sort(TDeviceModel::SortByState + 1, Qt::AscendingOrder);
    QCOMPARE(mainList.SortColumn(), int(TDeviceModel::SortByState));
    QCOMPARE(mainList.SortOrder(), order);
    // A device marked known moves among the known ones at the next sort.
    TDeviceList changed = cache;
    changed.SetKnown(macOf(2), true);
    mainList.SetSortingEnabled(false);
    for (int row = 0; row < mainList.Count(); ++row)
        ApplyDeviceMark(mainList, row, changed.Find(mainList.RowAt(row).Entry.HWAddr));
    mainList.SetSortingEnabled(true);
    QCOMPARE(lastBytes(mainList), descending ? (QList<int>{3, 2, 1, 4}) : (QList<int>{4, 1, 2, 3}));

    // The device manager's rows of one state by MAC; these MACs share the addresses' order.
    TDevManModel devMan;
    devMan.Fill(cache, QLatin1Char('-'));
    devMan.sort(TDevManModel::SortByState, order);
    QCOMPARE(lastBytes(devMan), expected);
}

QTEST_GUILESS_MAIN(TestDeviceState)
#include "tst_devicestate.moc"
