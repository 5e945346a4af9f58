/*
 * Checks the hardware-address helpers with Qt Test. FormatHWAddr is compared against fixed
 * strings, ParseHWAddr is checked through its formatted result, and a random format-then-parse
 * round trip is run. It also covers the null, broadcast and equality tests, and IsPrivate on
 * addresses read by ParseHWAddrText. Each data-driven slot has a _data slot whose rows reach it
 * through QFETCH.
 */
#include "types/HWAddr.h"

#include <QRandomGenerator>
#include <QtTest>

// Registers THWAddr as a meta type so it can be a QTest column and come back through QFETCH.
Q_DECLARE_METATYPE(THWAddr)

namespace {
// Fills bytes in list order; bytes past the list keep what THWAddr() gives them, which the null
// row expects to be zero.
THWAddr mac(std::initializer_list<int> bytes)
{
    THWAddr a;
    int i = 0;
    for (int b : bytes)
        a.bytes[i++] = uint8_t(b);
    return a;
}
} // namespace

class TestHWAddr : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void format_data();
    void format();
    void parse_data();
    void parse();
    void roundTrip();
    void tests();
    void isPrivate_data();
    void isPrivate();
};

void TestHWAddr::format_data()
{
    QTest::addColumn<THWAddr>("address");
    QTest::addColumn<QChar>("separator");
    QTest::addColumn<QString>("expected");
    const THWAddr sample = mac({0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E});
    QTest::newRow("none") << sample << QChar() << "001A2B3C4D5E";
    QTest::newRow("dash") << sample << QChar('-') << "00-1A-2B-3C-4D-5E";
    QTest::newRow("colon") << sample << QChar(':') << "00:1A:2B:3C:4D:5E";
    QTest::newRow("null") << THWAddr() << QChar() << "000000000000";
    QTest::newRow("broadcast colon") << mac({255, 255, 255, 255, 255, 255}) << QChar(':')
                                     << "FF:FF:FF:FF:FF:FF";
}

void TestHWAddr::format()
{
    QFETCH(THWAddr, address);
    QFETCH(QChar, separator);
    QFETCH(QString, expected);
    QCOMPARE(FormatHWAddr(address, separator), expected);
}

void TestHWAddr::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("lower case") << "001a2b3c4d5e"
                                << "001A2B3C4D5E";
    QTest::newRow("upper case") << "001A2B3C4D5E"
                                << "001A2B3C4D5E";
    // Only the bare 12-digit form is read: the 17-character dash form, like the 11- and
    // 13-character rows, yields the all-zero address.
    QTest::newRow("dash form is not read") << "00-1A-2B-3C-4D-5E"
                                           << "000000000000";
    // Each two-character pair is read on its own, so an unreadable pair becomes 00 while its
    // neighbours survive; "0G" and a blank followed by 0 count as unreadable too.
    QTest::newRow("bad pair gives 00, others read") << "00ZZ2B3C4D5E"
                                                    << "00002B3C4D5E";
    QTest::newRow("half-bad pair") << "0G1A2B3C4D5E"
                                   << "001A2B3C4D5E";
    QTest::newRow("11 characters") << "001A2B3C4D5"
                                   << "000000000000";
    QTest::newRow("13 characters") << "001A2B3C4D5E0"
                                   << "000000000000";
    QTest::newRow("empty") << ""
                           << "000000000000";
    QTest::newRow("blanks") << " 01A2B3C4D5E"
                            << "001A2B3C4D5E";
}

void TestHWAddr::parse()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    // The rows show that FormatHWAddr's default separator gives the plain 12-digit form.
    QCOMPARE(FormatHWAddr(ParseHWAddr(text)), expected);
}

void TestHWAddr::roundTrip()
{
    auto *rng = QRandomGenerator::global();
    // A thousand random addresses must survive formatting and parsing unchanged, reaching byte
    // values the fixed rows miss.
    for (int n = 0; n < 1000; ++n) {
        THWAddr a;
        for (auto &b : a.bytes)
            b = uint8_t(rng->bounded(256));
        QVERIFY(SameHWAddr(ParseHWAddr(FormatHWAddr(a)), a));
    }
}

void TestHWAddr::tests()
{
    QVERIFY(IsNullHWAddr(THWAddr()));
    QVERIFY(!IsNullHWAddr(mac({0, 0, 0, 0, 0, 1})));
    QVERIFY(IsBroadcastHWAddr(mac({255, 255, 255, 255, 255, 255})));
    QVERIFY(!IsBroadcastHWAddr(mac({255, 255, 255, 255, 255, 254})));
    QVERIFY(SameHWAddr(mac({1, 2, 3, 4, 5, 6}), mac({1, 2, 3, 4, 5, 6})));
    QVERIFY(!SameHWAddr(mac({1, 2, 3, 4, 5, 6}), mac({1, 2, 3, 4, 5, 7})));
}

void TestHWAddr::isPrivate_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("expected");
    // The first byte decides: its lowest bit is the group bit, the next the local bit.
    QTest::newRow("vendor unicast 00") << "00:1A:2B:3C:4D:5E" << false;
    QTest::newRow("vendor unicast 3C") << "3C:22:FB:00:00:01" << false;
    // Private means local bit set and group bit clear: 0x02 is 00000010, so only the local bit is
    // set.
    QTest::newRow("local x2") << "02:4B:45:53:00:30" << true;
    QTest::newRow("local x6") << "36:11:22:33:44:55" << true;
    QTest::newRow("local xA") << "DA:A1:19:00:00:01" << true;
    QTest::newRow("local xE") << "AE:00:00:00:00:01" << true;
    QTest::newRow("local bit alone in F2") << "F2:00:00:00:00:01" << true;
    // These first bytes have neither low bit set, e.g. 0x58 is 01011000, so they are not private.
    QTest::newRow("x4: local bit clear") << "04:00:00:00:00:01" << false;
    QTest::newRow("x8: local bit clear") << "58:00:00:00:00:01" << false;
    QTest::newRow("xC: local bit clear") << "FC:00:00:00:00:01" << false;
    QTest::newRow("multicast x1") << "01:00:5E:00:00:FB" << false;
    // Once the group bit is set the local bit no longer counts: 0x33 is 00110011.
    QTest::newRow("multicast and local x3") << "33:33:00:00:00:01" << false;
    QTest::newRow("multicast and local xF") << "CF:00:00:00:00:01" << false;
    QTest::newRow("broadcast") << "FF:FF:FF:FF:FF:FF" << false;
    QTest::newRow("none") << "00:00:00:00:00:00" << false;
    QTest::newRow("QEMU/KVM 52:54:00") << "52:54:00:12:34:56" << true;
    QTest::newRow("Docker 02:42") << "02:42:AC:11:00:02" << true;
    QTest::newRow("VirtualBox 08:00:27 is a vendor's") << "08:00:27:00:00:01" << false;
}

void TestHWAddr::isPrivate()
{
    QFETCH(QString, text);
    QFETCH(bool, expected);
    // Unlike ParseHWAddr this returns an optional, and it must accept the colon form, since an
    // empty result fails the row.
    const std::optional<THWAddr> address = ParseHWAddrText(text);
    QVERIFY(address);
    QCOMPARE(address->IsPrivate(), expected);
}

QTEST_APPLESS_MAIN(TestHWAddr)
#include "tst_hwaddr.moc"
