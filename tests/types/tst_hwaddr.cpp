#include "types/HWAddr.h"

#include <QRandomGenerator>
#include <QtTest>

Q_DECLARE_METATYPE(THWAddr)

namespace {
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
    QTest::newRow("dash form is not read") << "00-1A-2B-3C-4D-5E"
                                           << "000000000000";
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
    QCOMPARE(FormatHWAddr(ParseHWAddr(text)), expected);
}

void TestHWAddr::roundTrip()
{
    auto *rng = QRandomGenerator::global();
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

QTEST_APPLESS_MAIN(TestHWAddr)
#include "tst_hwaddr.moc"
