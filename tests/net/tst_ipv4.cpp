/*
 * Qt Test cases for the IPv4 text helpers: ParseIPv4 and FormatIPv4 with their network-order
 * forms, single ranges in TIPv4PairItem, and comma-separated lists in TIPv4PairList. Each
 * data-driven slot pairs with its _data table through QFETCH. The error cases preset fields or
 * earlier list contents so the checks can tell what a failed parse left behind. Range and list
 * failures are expected as a KesError whose message repeats the offending text.
 */
#include "lang/KesError.h"
#include "net/IPv4.h"
#include "net/IPv4PairList.h"

#include <QtTest>

class TestIPv4 : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parse_data();
    void parse();
    void formatBothOrders();
    void rangeItem_data();
    void rangeItem();
    void rangeItemError();
    void list_data();
    void list();
    void listErrorKeepsEarlierRanges();
    void displayTextReadsBack();
    void count();
};

void TestIPv4::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected"); // dotted, or "0" for no address

    QTest::newRow("plain") << "192.168.1.1"
                           << "192.168.1.1";
    // Blanks and tabs are accepted before a field but not after one; this row and the leading tab
    // pass, while the next two rows must fail.
    QTest::newRow("leading blank after first dot") << "10. 0.0.1"
                                                   << "10.0.0.1";
    QTest::newRow("leading tab") << "\t10.0.0.1"
                                 << "10.0.0.1";
    QTest::newRow("blank before first dot") << "10 .0.0.1"
                                            << "0";
    QTest::newRow("trailing blank") << "10.0.0.1 "
                                    << "0";
    QTest::newRow("plus sign") << "+10.0.0.1"
                               << "10.0.0.1";
    // Field values are kept modulo 256 rather than range-checked: -1 gives 255, and 300 gives 300
    // - 256 = 44.
    QTest::newRow("minus one is 255") << "10.0.0.-1"
                                      << "10.0.0.255";
    QTest::newRow("300 wraps to 44") << "10.0.0.300"
                                     << "10.0.0.44";
    QTest::newRow("256 wraps to 0") << "10.0.0.256"
                                    << "10.0.0.0";
    // Prefixes pick the base: $, x, X, 0x and 0X give hex, & gives octal (&300 = 3*64 = 192, &250
    // = 168), and % gives binary (%11000000 = 192).
    QTest::newRow("dollar hex") << "$C0.$a8.1.1"
                                << "192.168.1.1";
    QTest::newRow("x hex") << "xC0.XA8.1.1"
                           << "192.168.1.1";
    QTest::newRow("0x hex") << "0xC0.0XA8.1.1"
                            << "192.168.1.1";
    QTest::newRow("octal") << "&300.&250.1.1"
                           << "192.168.1.1";
    QTest::newRow("binary") << "%11000000.168.1.%1"
                            << "192.168.1.1";
    // Leading zeros without a prefix stay decimal, so 010 is 10, not octal 8.
    QTest::newRow("leading zeros decimal") << "010.000.000.001"
                                           << "10.0.0.1";
    QTest::newRow("three fields") << "10.0.0"
                                  << "0";
    QTest::newRow("fourth dot") << "10.0.0.1.5"
                                << "0";
    QTest::newRow("empty field") << "10..0.1"
                                 << "0";
    QTest::newRow("empty text") << ""
                                << "0";
    QTest::newRow("letters") << "a.b.c.d"
                             << "0";
    // A digit outside the chosen base fails the whole address rather than ending the field.
    QTest::newRow("octal digit 8") << "&8.0.0.1"
                                   << "0";
    QTest::newRow("binary digit 2") << "%2.0.0.1"
                                    << "0";
    QTest::newRow("prefix without digits") << "$.0.0.1"
                                           << "0";
    QTest::newRow("sign without digits") << "-.0.0.1"
                                         << "0";
    // A field may be as large as 2^64 - 1 and keeps only its low byte 0xFF. One more overflows 64
    // bits and is rejected, as is the hex value 2^64 two rows below.
    QTest::newRow("64-bit max fits") << "10.0.0.18446744073709551615"
                                     << "10.0.0.255";
    QTest::newRow("beyond 64 bits") << "10.0.0.18446744073709551616"
                                    << "0";
    QTest::newRow("huge hex") << "10.0.0.$10000000000000000"
                              << "0";
    // 0 doubles as the failure result, so the all-zero address cannot be told apart from bad text.
    QTest::newRow("all zero reads as no address") << "0.0.0.0"
                                                  << "0";
    // Only ASCII digits count; a non-ASCII digit character is refused.
    QTest::newRow("unicode digit") << QString::fromUtf8("10.0.0.\u0661") << "0";
}

void TestIPv4::parse()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    const uint32_t value = ParseIPv4(text);
    if (expected == QLatin1String("0"))
        QCOMPARE(value, 0u);
    else
        QCOMPARE(FormatIPv4(value), expected);
}

void TestIPv4::formatBothOrders()
{
    // FormatIPv4 reads the value with the first octet in the most significant byte.
    QCOMPARE(FormatIPv4(0xC0A80101u), QStringLiteral("192.168.1.1"));
    QCOMPARE(FormatIPv4(0x0A00000Au), QStringLiteral("10.0.0.10"));
    // Network order: the octets lie in memory in text order.
    const unsigned char bytes[4] = {0xC0, 0xA8, 0x01, 0x0A};
    uint32_t net;
    // Building the value with memcpy rather than an integer literal keeps the octets in text order
    // on either host byte order.
    memcpy(&net, bytes, 4);
    QCOMPARE(FormatIPv4Net(net), QStringLiteral("192.168.1.10"));
    QCOMPARE(ParseIPv4Net(QStringLiteral("192.168.1.10")), net);
    // SwapIPv4 reverses all four bytes, so applying it twice returns the input.
    QCOMPARE(SwapIPv4(0x11223344u), 0x44332211u);
    QCOMPARE(SwapIPv4(SwapIPv4(0xC0A8010Au)), 0xC0A8010Au);
}

void TestIPv4::rangeItem_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");
    QTest::addColumn<QString>("toText");

    QTest::newRow("range") << "192.168.1.1-192.168.1.254"
                           << "192.168.1.1"
                           << "192.168.1.254"
                           << "192.168.1.1-192.168.1.254";
    // FromText stores the lower address in First whatever the input order and trims blanks around
    // the dash. ToText writes the form without blanks.
    QTest::newRow("reversed with blanks") << "192.168.1.254 - 192.168.1.1"
                                          << "192.168.1.1"
                                          << "192.168.1.254"
                                          << "192.168.1.1-192.168.1.254";
    // A lone address becomes a range of one, and ToText prints it once.
    QTest::newRow("single") << "10.0.0.5"
                            << "10.0.0.5"
                            << "10.0.0.5"
                            << "10.0.0.5";
    QTest::newRow("control characters trimmed") << "\t10.0.0.1\r\n-10.0.0.9 "
                                                << "10.0.0.1"
                                                << "10.0.0.9"
                                                << "10.0.0.1-10.0.0.9";
}

void TestIPv4::rangeItem()
{
    QFETCH(QString, text);
    QFETCH(QString, first);
    QFETCH(QString, last);
    QFETCH(QString, toText);
    TIPv4PairItem item;
    item.FromText(text);
    QCOMPARE(FormatIPv4(item.First), first);
    QCOMPARE(FormatIPv4(item.Last), last);
    QCOMPARE(item.ToText(), toText);
}

void TestIPv4::rangeItemError()
{
    const QStringList bad = {"10.0.0", "10.0.0.1.5", "0.0.0.0-10.0.0.5",          "10.0.0.1-", "-10.0.0.1",
                             "   ",    "",           "10.0.0.1-10.0.0.2-10.0.0.3"};
    for (const QString &text : bad) {
        TIPv4PairItem item;
        // Non-zero starting values show whether a failed FromText wrote either field before
        // throwing.
        item.First = 7;
        item.Last = 9;
        try {
            item.FromText(text);
            QFAIL(qPrintable(QStringLiteral("accepted: ") + text));
        } catch (const KesError &e) {
            // The message is the input text exactly as given, followed by a fixed suffix.
            QCOMPARE(e.message(), text + QStringLiteral(" is not a valid range"));
        }
        QCOMPARE(item.First, 7u); // unchanged on failure
        QCOMPARE(item.Last, 9u);
    }
}

void TestIPv4::list_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("toText");

    QTest::newRow("empty") << "" << 0 << "";
    // The list splits on commas without trimming. Each item's own FromText strips the blanks, and
    // ToText joins items with bare commas.
    QTest::newRow("blanks stay in items")
        << " 10.0.0.1 , 10.0.0.9 - 10.0.0.20" << 2 << "10.0.0.1,10.0.0.9-10.0.0.20";
    // Double quotes group an item and are dropped, so the blanks inside survive until the item
    // trims them.
    QTest::newRow("quoted item") << "\"10.0.0.1 - 10.0.0.3\",10.0.0.7" << 2 << "10.0.0.1-10.0.0.3,10.0.0.7";
    QTest::newRow("quoted single") << "\"10.0.0.1\"" << 1 << "10.0.0.1";
}

void TestIPv4::list()
{
    QFETCH(QString, text);
    QFETCH(int, count);
    QFETCH(QString, toText);
    TIPv4PairList list;
    list.FromText(text);
    QCOMPARE(list.Count(), count);
    QCOMPARE(list.ToText(), toText);
}

void TestIPv4::listErrorKeepsEarlierRanges()
{
    TIPv4PairList list;
    // This range must not survive the next call, because FromText replaces the list's contents.
    list.FromText(QStringLiteral("10.1.1.1"));
    try {
        // The empty item after the comma yields a message with nothing before the suffix, while
        // the range parsed before it stays in the list.
        list.FromText(QStringLiteral("10.0.0.1,"));
        QFAIL("accepted a trailing comma");
    } catch (const KesError &e) {
        QCOMPARE(e.message(), QStringLiteral(" is not a valid range"));
    }
    QCOMPARE(list.ToText(), QStringLiteral("10.0.0.1"));

    try {
        list.FromText(QStringLiteral(",10.0.0.1"));
        QFAIL("accepted a leading comma");
    } catch (const KesError &) {
    }
    // A leading comma fails on the first item, so nothing is kept.
    QCOMPARE(list.Count(), 0);

    try {
        list.FromText(QStringLiteral("10.0.0.1,,10.0.0.2"));
        QFAIL("accepted a doubled comma");
    } catch (const KesError &) {
    }
    // Items are kept up to the first empty one, which gives one range here.
    QCOMPARE(list.Count(), 1);

    // A quoted comma does not split: the item "10.0.0.1,10.0.0.2" is one bad range.
    try {
        list.FromText(QStringLiteral("\"10.0.0.1,10.0.0.2\""));
        QFAIL("accepted a quoted comma");
    } catch (const KesError &e) {
        QCOMPARE(e.message(), QStringLiteral("10.0.0.1,10.0.0.2 is not a valid range"));
    }
}

void TestIPv4::displayTextReadsBack()
{
    TIPv4PairList list;
    list.FromText(QStringLiteral("10.0.0.1-10.0.0.5,192.168.1.7"));
    // Display text puts blanks around the dash and after the comma. Reading it back must give the
    // same ToText.
    QCOMPARE(list.ToDisplayText(), QStringLiteral("10.0.0.1 - 10.0.0.5, 192.168.1.7"));
    TIPv4PairList again;
    again.FromText(list.ToDisplayText());
    QCOMPARE(again.ToText(), list.ToText());
    // An empty list displays as empty text.
    QCOMPARE(TIPv4PairList().ToDisplayText(), QString());
}

void TestIPv4::count()
{
    TIPv4PairItem item;
    // Count is Last - First + 1: 0x0A00FFFF - 0x0A000001 + 1 = 65535, and starting one address
    // lower gives 65536.
    item.FromText(QStringLiteral("10.0.0.1-10.0.255.255"));
    QCOMPARE(item.Count(), quint64(65535));
    item.FromText(QStringLiteral("10.0.0.0-10.0.255.255"));
    QCOMPARE(item.Count(), quint64(65536));
    // The expected value is built in quint64: 0xFFFFFFFF - 0x01000000 + 1 = 4278190080.
    item.FromText(QStringLiteral("1.0.0.0-255.255.255.255"));
    QCOMPARE(item.Count(), quint64(0xFFFFFFFFu) - 0x01000000u + 1);
    // Setting the fields directly bypasses FromText's ordering. A reversed pair counts as 0 rather
    // than wrapping round.
    item.First = 5;
    item.Last = 4;
    QCOMPARE(item.Count(), quint64(0));
}

// QTEST_APPLESS_MAIN runs the slots without creating an application object.
QTEST_APPLESS_MAIN(TestIPv4)
#include "tst_ipv4.moc"
