/*
 * Checks the rules of TDeviceList, whose records are keyed by hardware address, and the first-in
 * first-out order of TIPv4Queue. For an address not yet present, reads such as IsKnown, GetComment
 * and GetLastSeen create a default record, and so do setters. Contains and IndexOf only look. When
 * records are duplicated, reads, writes and Remove all act on the first one.
 */
#include "scan/DeviceList.h"
#include "scan/IPv4Queue.h"

#include <QtTest>

namespace {
// Addresses differ only in the last byte, so each test can name distinct devices by a small
// number.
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
    // Sets a fixed time through Clock before each test and resets it afterwards, so the LastSeen
    // of a new record can be compared with Now().
    void init() { Clock::setNow(QDateTime(QDate(2026, 3, 1), QTime(10, 0))); }
    void cleanup() { Clock::reset(); }

    void readsAddRecord();
    void containsAndIndexOfNeverAdd();
    void setterCreatesRecord();
    void duplicatesActOnFirst();
    void removeAbsentIsHarmless();
    void queueIsFifo();
};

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

void TestDeviceList::containsAndIndexOfNeverAdd()
{
    TDeviceList cache;
    QVERIFY(!cache.Contains(mac(1)));
    QCOMPARE(cache.IndexOf(mac(1)), -1);
    QCOMPARE(cache.Count(), 0);
    cache.SetKnown(mac(1), true);
    cache.SetKnown(mac(2), false);
    QVERIFY(cache.Contains(mac(2)));
    QCOMPARE(cache.IndexOf(mac(2)), 1);
}

void TestDeviceList::setterCreatesRecord()
{
    TDeviceList cache;
    cache.SetComment(mac(9), QStringLiteral("printer"));
    QCOMPARE(cache.Count(), 1);
    QCOMPARE(cache[0].Comment, QStringLiteral("printer"));
    QCOMPARE(cache[0].Known, false);
}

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

    // Only the first match is removed.
    cache.Remove(mac(5));
    QCOMPARE(cache.Count(), 1);
    QCOMPARE(cache[0].Comment, QStringLiteral("second")); // the later duplicate now shows
}

void TestDeviceList::removeAbsentIsHarmless()
{
    TDeviceList cache;
    cache.SetKnown(mac(1), true);
    cache.Remove(mac(2));
    QCOMPARE(cache.Count(), 1);
}

void TestDeviceList::queueIsFifo()
{
    TIPv4Queue queue;
    queue.Push(3);
    queue.Push(1);
    queue.Push(2);
    QCOMPARE(queue.Count(), 3);
    QCOMPARE(queue.Pop(), 3u);
    QCOMPARE(queue.Pop(), 1u);
    QCOMPARE(queue.Pop(), 2u);
    QCOMPARE(queue.Count(), 0);
    queue.Push(7);
    queue.Clear();
    QCOMPARE(queue.Count(), 0);
}

QTEST_APPLESS_MAIN(TestDeviceList)
#include "tst_devicelist.moc"
