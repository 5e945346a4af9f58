// The device manager's rows read from a settings store: a last-seen time the store holds in a form
// that cannot be read is shown as unknown and sorts last, never as the moment of reading.
#include "config/SettingsFile.h"
#include "config/XMLConfig.h"
#include "scan/DevManModel.h"
#include "scan/DeviceModel.h"
#include "types/DateTime.h"

#include <QtTest>

namespace {

const QDateTime now(QDate(2026, 3, 13), QTime(15, 0, 0));

// Three items in cache order: seen three days ago, the LastSeen text given (no attribute for a
// null text), seen today.
TDeviceList readCache(const QString &lastSeen)
{
    TXMLConfig store;
    store.SetInteger(QStringLiteral("Cache/Count"), 3);
    const char *macs[] = {"00000000000A", "00000000000B", "00000000000C"};
    for (int i = 0; i < 3; ++i)
        store.SetText(QStringLiteral("Cache/Item%1/HWAddr").arg(i), QLatin1String(macs[i]));
    store.SetDateTime(QStringLiteral("Cache/Item0/LastSeen"), DateTimeFromQt(now.addDays(-3)));
    if (!lastSeen.isNull())
        store.SetText(QStringLiteral("Cache/Item1/LastSeen"), lastSeen);
    store.SetDateTime(QStringLiteral("Cache/Item2/LastSeen"), DateTimeFromQt(now.addSecs(-3600)));
    TDeviceList cache;
    ReadDeviceCache(store, cache);
    return cache;
}

QStringList column(const TDevManModel &model, int column)
{
    QStringList texts;
    for (int row = 0; row < model.Count(); ++row)
        texts.append(model.Text(row, column));
    return texts;
}

} // namespace

class TestDevManModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { Clock::setNow(now); }
    void cleanup() { Clock::reset(); }
    void unreadableLastSeenIsUnknown_data();
    void unreadableLastSeenIsUnknown();
    void aLaterScanMakesItKnown();
    void privateAddressShown_data();
    void privateAddressShown();
};

void TestDevManModel::unreadableLastSeenIsUnknown_data()
{
    QTest::addColumn<QString>("lastSeen");
    QTest::newRow("words") << QStringLiteral("yesterday");
    QTest::newRow("no such day") << QStringLiteral("2026-02-31T10:00:00");
    QTest::newRow("empty") << QString(QLatin1String(""));
    QTest::newRow("missing") << QString();
}

void TestDevManModel::unreadableLastSeenIsUnknown()
{
    QFETCH(QString, lastSeen);
    const TDeviceList cache = readCache(lastSeen);
    QVERIFY(!cache[1].SeenAt());
    QVERIFY(cache[0].SeenAt() && cache[2].SeenAt());

    TDevManModel model;
    model.Fill(cache, QLatin1Char('-'));
    const QString unknown = TDevManModel::UnknownLastSeenText();
    QCOMPARE(column(model, TDevManModel::ColLastSeen),
             QStringList({QStringLiteral("3 days ago"), unknown, QStringLiteral("Today")}));

    // Last in either direction.
    model.sort(TDevManModel::ColLastSeen, Qt::AscendingOrder);
    QCOMPARE(column(model, TDevManModel::ColLastSeen),
             QStringList({QStringLiteral("3 days ago"), QStringLiteral("Today"), unknown}));
    model.sort(TDevManModel::ColLastSeen, Qt::DescendingOrder);
    QCOMPARE(column(model, TDevManModel::ColLastSeen),
             QStringList({QStringLiteral("Today"), QStringLiteral("3 days ago"), unknown}));
    QCOMPARE(model.Text(2, TDevManModel::ColMACAddress), QStringLiteral("00-00-00-00-00-0B"));
}

void TestDevManModel::aLaterScanMakesItKnown()
{
    TDeviceList cache = readCache(QStringLiteral("yesterday"));
    const THWAddr mac = cache[1].HWAddr;
    cache.SetLastSeen(mac, Now()); // even at the moment of reading
    QCOMPARE(cache[1].SeenAt(), std::optional<TDateTime>(Now()));
    TDevManModel model;
    model.Fill(cache, QChar());
    QCOMPARE(model.Text(1, TDevManModel::ColLastSeen), QStringLiteral("Today"));
}

// Both device lists mark a private address (the marker and its tool tip: beside the MAC in the main
// list, beside the vendor in the device manager, whose first column has the ball) and say
// "Private address" where the vendor table has no name for it; a vendor's MAC keeps its vendor,
// and a MAC of no vendor that is not private stays empty.
void TestDevManModel::privateAddressShown_data()
{
    QTest::addColumn<QString>("mac");
    QTest::addColumn<QString>("vendor");
    QTest::addColumn<bool>("isPrivate");
    QTest::newRow("vendor's MAC") << "00113200AA01"
                                  << "Synology Incorporated" << false;
    QTest::newRow("no vendor, not private") << "AC0000000001"
                                            << "" << false;
    QTest::newRow("random phone MAC") << "DA0000000001"
                                      << "Private address" << true;
    QTest::newRow("QEMU/KVM") << "525400123456"
                              << "Private address" << true;
    QTest::newRow("Docker") << "0242AC110002"
                            << "Private address" << true;
    QTest::newRow("multicast with the local bit") << "330000000001"
                                                  << "" << false;
}

void TestDevManModel::privateAddressShown()
{
    QFETCH(QString, mac);
    QFETCH(QString, vendor);
    QFETCH(bool, isPrivate);
    const THWAddr address = ParseHWAddr(mac);
    TDeviceList cache;
    cache.Lookup(address);
    TDevManModel devMan;
    devMan.Fill(cache, QChar());
    TDeviceModel mainList;
    TDeviceModel::Row row;
    row.Entry.HWAddr = address;
    row.Vendor = devMan.RowAt(0).Vendor; // the merge takes the vendor table's name alike
    mainList.AppendRow(row);

    const auto images = [](int image) -> QVariant {
        return image;
    };
    const std::pair<TListModel *, int> lists[] = {{&devMan, TDevManModel::ColVendor},
                                                  {&mainList, TDeviceModel::ColMACAddress}};
    for (const auto &[model, markerColumn] : lists) {
        model->SetImageDecoration(images);
        const int vendorColumn =
            model == &devMan ? int(TDevManModel::ColVendor) : int(TDeviceModel::ColVendor);
        QCOMPARE(model->Text(0, vendorColumn), vendor);
        const QModelIndex macCell = model->index(0, markerColumn);
        QCOMPARE(model->data(macCell, Qt::DecorationRole).isValid(), isPrivate);
        if (isPrivate)
            QCOMPARE(model->data(macCell, Qt::DecorationRole).toInt(), int(TListModel::ImagePrivate));
        QCOMPARE(
            model->data(macCell, Qt::ToolTipRole).toString().startsWith(QStringLiteral("Private address:")),
            isPrivate);
        // The ball stays where it was.
        QCOMPARE(model->data(model->index(0, 0), Qt::DecorationRole).toInt(), int(TListModel::ImageUnknown));
    }
}

QTEST_GUILESS_MAIN(TestDevManModel)
#include "tst_devmanmodel.moc"
