// The neighbour-table rules of the Linux prober, on rows given by the test.

#include "net/IPv4.h"
#include "net/NetLinux.h"

#include <QtTest>
#include <linux/neighbour.h>

// Registers the row list and address types so QFETCH can carry them through the data table.
Q_DECLARE_METATYPE(THWAddr)
Q_DECLARE_METATYPE(QList<TNeighRow>)

namespace {
// Builds a neighbour row from a dotted address, a row type and raw hardware-address bytes of any
// length.
TNeighRow row(const char *ip, TNeighRow::TType type, const QByteArray &hw)
{
    TNeighRow r;
    r.Address = ParseIPv4(QString::fromLatin1(ip));
    r.Type = type;
    r.HWAddr = hw;
    return r;
}

// Parses 12 hex digits into a hardware address for the expected values.
THWAddr mac(const char *hex)
{
    return ParseHWAddr(QString::fromLatin1(hex));
}

const QByteArray macA = QByteArray::fromHex("001b784b4520");
const QByteArray macB = QByteArray::fromHex("3ca62f4b4501");
} // namespace

class TestNetLinux : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pickNeighbour_data();
    void pickNeighbour();
    void typeOfState_data();
    void typeOfState();
};

void TestNetLinux::pickNeighbour_data()
{
    QTest::addColumn<QList<TNeighRow>>("rows");
    QTest::addColumn<bool>("found");
    QTest::addColumn<THWAddr>("expected");

    // The value the output starts with; rows that find nothing must leave it as it is.
    const THWAddr untouched = mac("AABBCCDDEEFF");
    using R = TNeighRow;
    QTest::newRow("dynamic row") << QList<R>{row("10.0.0.2", R::Dynamic, macA)} << true
                                 << mac("001B784B4520");
    QTest::newRow("static row") << QList<R>{row("10.0.0.2", R::Static, macB)} << true << mac("3CA62F4B4501");
    QTest::newRow("invalid row ignored, MAC untouched")
        << QList<R>{row("10.0.0.2", R::Invalid, macA)} << false << untouched;
    QTest::newRow("other row ignored") << QList<R>{row("10.0.0.2", R::Other, macA)} << false << untouched;
    QTest::newRow("no row for the address")
        << QList<R>{row("10.0.0.3", R::Dynamic, macA)} << false << untouched;
    QTest::newRow("empty table") << QList<R>{} << false << untouched;
    // When several usable rows share the address, the last one wins whatever its type.
    QTest::newRow("last match wins (dynamic, then static)")
        << QList<R>{row("10.0.0.2", R::Dynamic, macA), row("10.0.0.2", R::Static, macB)} << true
        << mac("3CA62F4B4501");
    QTest::newRow("last match wins (static, then dynamic)")
        << QList<R>{row("10.0.0.2", R::Static, macB), row("10.0.0.2", R::Dynamic, macA)} << true
        << mac("001B784B4520");
    // Invalid rows are skipped, so a later invalid row does not override an earlier dynamic one.
    QTest::newRow("later invalid row does not win")
        << QList<R>{row("10.0.0.2", R::Dynamic, macA), row("10.0.0.2", R::Invalid, macB)} << true
        << mac("001B784B4520");
    // Rows with fewer than 6 bytes fill from the front and pad with zeros; longer ones keep their
    // first 6 bytes.
    QTest::newRow("shorter address fills the front")
        << QList<R>{row("10.0.0.2", R::Static, QByteArray::fromHex("c0a80101"))} << true
        << mac("C0A801010000");
    QTest::newRow("longer address cut to six bytes")
        << QList<R>{row("10.0.0.2", R::Dynamic, QByteArray::fromHex("0011223344556677"))} << true
        << mac("001122334455");
    QTest::newRow("row without hardware address gives zeros")
        << QList<R>{row("10.0.0.2", R::Dynamic, QByteArray())} << true << THWAddr();
    // Each hit rewrites all 6 bytes, so a short later row leaves nothing from the earlier one.
    QTest::newRow("short row after a full one clears the rest")
        << QList<R>{row("10.0.0.2", R::Dynamic, macA),
                    row("10.0.0.2", R::Dynamic, QByteArray::fromHex("0102"))}
        << true << mac("010200000000");
}

void TestNetLinux::pickNeighbour()
{
    QFETCH(QList<TNeighRow>, rows);
    QFETCH(bool, found);
    QFETCH(THWAddr, expected);
    THWAddr got = mac("AABBCCDDEEFF");
    // Every row looks up 10.0.0.2.
    QCOMPARE(TPing::PickNeighbour(rows, ParseIPv4(QStringLiteral("10.0.0.2")), got), found);
    QCOMPARE(FormatHWAddr(got), FormatHWAddr(expected));
}

void TestNetLinux::typeOfState_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("type");
    // Only NUD_PERMANENT maps to Static. Reachable, stale, delay, probe and noarp map to Dynamic,
    // while incomplete, failed and none map to Invalid.
    QTest::newRow("permanent") << int(NUD_PERMANENT) << int(TNeighRow::Static);
    QTest::newRow("reachable") << int(NUD_REACHABLE) << int(TNeighRow::Dynamic);
    QTest::newRow("stale") << int(NUD_STALE) << int(TNeighRow::Dynamic);
    QTest::newRow("delay") << int(NUD_DELAY) << int(TNeighRow::Dynamic);
    QTest::newRow("probe") << int(NUD_PROBE) << int(TNeighRow::Dynamic);
    QTest::newRow("noarp") << int(NUD_NOARP) << int(TNeighRow::Dynamic);
    QTest::newRow("incomplete") << int(NUD_INCOMPLETE) << int(TNeighRow::Invalid);
    QTest::newRow("failed") << int(NUD_FAILED) << int(TNeighRow::Invalid);
    QTest::newRow("none") << int(NUD_NONE) << int(TNeighRow::Invalid);
}

void TestNetLinux::typeOfState()
{
    QFETCH(int, state);
    QFETCH(int, type);
    QCOMPARE(int(TPing::TypeOfState(uint16_t(state))), type);
}

QTEST_GUILESS_MAIN(TestNetLinux)
#include "tst_netlinux.moc"
