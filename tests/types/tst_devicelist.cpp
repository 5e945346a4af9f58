/*
 * Unit tests, run by QtTest, for the device cache TDeviceList and the address queue TIPv4Queue,
 * with the clock pinned for each test. The list tests separate lookups that never add (Contains,
 * IndexOf, const Find) from getters and setters, which append a default record for an unknown
 * hardware address. They also check that duplicate addresses are handled by the first match. The
 * queue tests check FIFO order and, through a data-driven table, how PushHosts expands an IPv4
 * range while skipping addresses ending in .0 or .255.
 */
#include "net/IPv4.h"
#include "scan/IPv4Queue.h"
#include "types/DeviceList.h"

#include <QtTest>

namespace {
// Builds hardware addresses that differ only in the last byte, so mac(1) and mac(2) are distinct
// keys while two calls of mac(5) compare equal through SameHWAddr.
THWAddr mac(int last)
{
    THWAddr a;
    a.bytes = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, uint8_t(last)};
    return a;
}
} // namespace

class TestDeviceList : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Pins the clock before each test so a new record's LastSeen can be compared exactly with
    // Now(); cleanup restores it so no later code inherits the fixed time.
    void init() { Clock::setNow(QDateTime(QDate(2026, 3, 1), QTime(10, 0))); }
    void cleanup() { Clock::reset(); }

    void readsAddRecord();
    void containsIndexOfAndFindNeverAdd();
    void setterCreatesRecord();
    void duplicatesActOnFirst();
    void removeAbsentIsHarmless();
    void queueIsFifo();
    void queueHosts_data();
    void queueHosts();
    void queueHugeRangeStaysSmall();
};

// IsKnown, GetComment and GetLastSeen each append a default record for an unknown address, with
// Known false, an empty comment and LastSeen at the pinned time, so reading three different
// addresses leaves Count at 3.
void TestDeviceList::readsAddRecord()
{
    TDeviceList cache;
    QCOMPARE(cache.IsKnown(mac(1)), false);
    QCOMPARE(cache.Count(), 1);
    const TDeviceItem &item = cache[0];
    QVERIFY(SameHWAddr(item.HWAddr, mac(1)));
    QCOMPARE(item.Known, false);
    QCOMPARE(item.Comment, QString());
    QCOMPARE(item.LastSeen, Now());

    QCOMPARE(cache.GetComment(mac(2)), QString());
    QCOMPARE(cache.GetLastSeen(mac(3)), Now());
    QCOMPARE(cache.Count(), 3);
    cache.IsKnown(mac(1)); // present: no new record
    QCOMPARE(cache.Count(), 3);
}

// On an empty list the pure lookups report false, -1 and nullptr and add nothing. Setters append
// in call order, so mac(2) lands at index 1, and Find returns a pointer into the list itself,
// equal to &cache[0].
void TestDeviceList::containsIndexOfAndFindNeverAdd()
{
    TDeviceList cache;
    QVERIFY(!cache.Contains(mac(1)));
    QCOMPARE(cache.IndexOf(mac(1)), -1);
    QCOMPARE(std::as_const(cache).Find(mac(1)), nullptr);
    QCOMPARE(cache.Count(), 0);
    cache.SetKnown(mac(1), true);
    cache.SetKnown(mac(2), false);
    QVERIFY(cache.Contains(mac(2)));
    QCOMPARE(cache.IndexOf(mac(2)), 1);
    const TDeviceItem *found = std::as_const(cache).Find(mac(1));
    QVERIFY(found && found->Known);
    QCOMPARE(found, &cache[0]);
    QCOMPARE(cache.Count(), 2);
}

void TestDeviceList::setterCreatesRecord()
{
    TDeviceList cache;
    cache.SetComment(mac(9), QStringLiteral("printer"));
    QCOMPARE(cache.Count(), 1);
    QCOMPARE(cache[0].Comment, QStringLiteral("printer"));
    QCOMPARE(cache[0].Known, false);
}

// Add appends without checking for an existing address, so two mac(5) records coexist. Reads and
// SetKnown act only on index 0, and Remove drops just that first match, leaving "second" at index
// 0.
void TestDeviceList::duplicatesActOnFirst()
{
    TDeviceList cache;
    TDeviceItem first = TDeviceItem::Create(mac(5));
    first.Comment = QStringLiteral("first");
    TDeviceItem second = TDeviceItem::Create(mac(5));
    second.Comment = QStringLiteral("second");
    second.Known = true;
    cache.Add(first);
    cache.Add(second);

    QCOMPARE(cache.GetComment(mac(5)), QStringLiteral("first"));
    QCOMPARE(cache.IsKnown(mac(5)), false);
    cache.SetKnown(mac(5), true);
    QCOMPARE(cache[0].Known, true);
    QCOMPARE(cache[1].Comment, QStringLiteral("second"));

    cache.Remove(mac(5));
    QCOMPARE(cache.Count(), 1);
    QCOMPARE(cache[0].Comment, QStringLiteral("second")); // the later duplicate now shows
}

// Removing an address that is not present leaves the list unchanged.
void TestDeviceList::removeAbsentIsHarmless()
{
    TDeviceList cache;
    cache.SetKnown(mac(1), true);
    cache.Remove(mac(2));
    QCOMPARE(cache.Count(), 1);
}

// Pop returns values in push order, not sorted order: 3, 1, 2.
void TestDeviceList::queueIsFifo()
{
    TIPv4Queue queue;
    queue.Push(3);
    queue.Push(1);
    queue.Push(2);
    QCOMPARE(queue.Count(), 3u);
    QCOMPARE(queue.Pop(), 3u);
    QCOMPARE(queue.Pop(), 1u);
    QCOMPARE(queue.Pop(), 2u);
    QCOMPARE(queue.Count(), 0u);
    queue.Push(7);
    queue.Clear();
    QCOMPARE(queue.Count(), 0u);
}

void TestDeviceList::queueHosts_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");
    QTest::addColumn<QStringList>("expectHead"); // the first addresses handed out
    QTest::addColumn<quint64>("count");
    QTest::newRow("/24") << "192.168.1.0"
                         << "192.168.1.255" << QStringList{"192.168.1.1", "192.168.1.2"} << quint64(254);
    QTest::newRow("/30 keeps network and broadcast of the block")
        << "10.0.0.4"
        << "10.0.0.7" << QStringList{"10.0.0.4", "10.0.0.5", "10.0.0.6", "10.0.0.7"} << quint64(4);
    QTest::newRow("across .255 and .0")
        << "10.0.0.250"
        << "10.0.1.5" << QStringList{"10.0.0.250", "10.0.0.251", "10.0.0.252", "10.0.0.253",
                                     "10.0.0.254", "10.0.1.1",   "10.0.1.2"}
        << quint64(10);
    QTest::newRow("/23") << "10.0.0.0"
                         << "10.0.1.255" << QStringList{"10.0.0.1"} << quint64(508);
    QTest::newRow("/25 keeps .127") << "10.0.0.0"
                                    << "10.0.0.127" << QStringList{"10.0.0.1"} << quint64(127);
    QTest::newRow("only .0") << "10.0.0.0"
                             << "10.0.0.0" << QStringList{} << quint64(0);
    QTest::newRow("reversed") << "10.0.0.9"
                              << "10.0.0.1" << QStringList{} << quint64(0);
    QTest::newRow("top of the address space")
        << "255.255.255.250"
        << "255.255.255.255" << QStringList{"255.255.255.250"} << quint64(5);
}

void TestDeviceList::queueHosts()
{
    QFETCH(QString, first);
    QFETCH(QString, last);
    QFETCH(QStringList, expectHead);
    QFETCH(quint64, count);
    TIPv4Queue queue;
    // Count is checked before any Pop. The expected head is then popped in order, and the rest is
    // drained so every remaining address is checked against IsEdgeAddress and the total still
    // matches.
    queue.PushHosts(ParseIPv4(first), ParseIPv4(last));
    QCOMPARE(queue.Count(), count);
    for (const QString &address : expectHead)
        QCOMPARE(FormatIPv4(queue.Pop()), address);
    quint64 rest = 0;
    while (queue.Count() > 0) {
        QVERIFY(!TIPv4Queue::IsEdgeAddress(queue.Pop()));
        ++rest;
    }
    QCOMPARE(rest + expectHead.size(), count);
}

// An address pushed singly before PushHosts comes out first, and the range then starts at 1.0.0.1.
// The range holds 126 times 65536 /24 blocks of 254 hosts each, so the test checks Count and pops
// only two.
void TestDeviceList::queueHugeRangeStaysSmall()
{
    TIPv4Queue queue;
    queue.Push(ParseIPv4(QStringLiteral("1.2.3.4")));
    queue.PushHosts(ParseIPv4(QStringLiteral("1.0.0.0")), ParseIPv4(QStringLiteral("126.255.255.255")));
    QCOMPARE(queue.Count(), quint64(1) + quint64(126) * 65536 * 254);
    QCOMPARE(FormatIPv4(queue.Pop()), QStringLiteral("1.2.3.4"));
    QCOMPARE(FormatIPv4(queue.Pop()), QStringLiteral("1.0.0.1"));
}

// QTEST_APPLESS_MAIN runs the slots without an application object, and the moc include is needed
// because this .cpp defines a Q_OBJECT class.
QTEST_APPLESS_MAIN(TestDeviceList)
#include "tst_devicelist.moc"
