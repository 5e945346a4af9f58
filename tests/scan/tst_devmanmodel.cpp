// The device manager's rows read from a settings store: a last-seen time the store holds in a form
// that cannot be read is shown as unknown and sorts last, never as the moment of reading.
#include "config/SettingsFile.h"
#include "config/XMLConfig.h"
#include "scan/DevManModel.h"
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

QTEST_GUILESS_MAIN(TestDevManModel)
#include "tst_devmanmodel.moc"
