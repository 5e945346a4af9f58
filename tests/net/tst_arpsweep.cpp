// The ARP sweep's packets: the request it sends and the replies it accepts.
#include "net/ArpSweep.h"
#include "net/IPv4.h"

#include <QtTest>
#include <arpa/inet.h>

namespace {

const THWAddr ownMac = [] {
    THWAddr mac;
    mac.bytes = {0x00, 0xA0, 0xC9, 0x4B, 0x45, 0x10};
    return mac;
}();
const THWAddr deviceMac = [] {
    THWAddr mac;
    mac.bytes = {0x00, 0x1B, 0x78, 0x4B, 0x45, 0x20};
    return mac;
}();

uint32_t net(const char *address)
{
    return ParseIPv4Net(QString::fromLatin1(address));
}

// A reply as a device sends it: sender (MAC, address), target (MAC, address).
QByteArray reply(uint16_t op, const THWAddr &senderMac, const char *sender, const THWAddr &targetMac,
                 const char *target)
{
    // The buffer starts zeroed, so only non-zero fields are written. The fields end at byte 27:
    // hardware type, protocol type, the two address lengths, the opcode (low byte only, since
    // every op used here is below 256), then sender MAC at 8, sender address at 14, target MAC at
    // 18 and target address at 24.
    QByteArray packet(int(TArpSweep::PacketSize), '\0');
    auto *p = reinterpret_cast<uint8_t *>(packet.data());
    p[1] = 1;    // Ethernet
    p[2] = 0x08; // IPv4
    p[4] = 6;
    p[5] = 4;
    p[7] = uint8_t(op);
    std::copy(senderMac.bytes.begin(), senderMac.bytes.end(), p + 8);
    const uint32_t s = net(sender);
    std::memcpy(p + 14, &s, 4);
    std::copy(targetMac.bytes.begin(), targetMac.bytes.end(), p + 18);
    const uint32_t t = net(target);
    std::memcpy(p + 24, &t, 4);
    return packet;
}

} // namespace

class TestArpSweep : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void requestLayout();
    void replies_data();
    void replies();
};

void TestArpSweep::requestLayout()
{
    const auto packet =
        TArpSweep::BuildRequest(ownMac, net("10.222.1.10"), ParseIPv4(QStringLiteral("10.222.1.20")));
    // The target MAC is six zero bytes, because a request asks for that MAC rather than knowing
    // it.
    const QByteArray expected = QByteArray::fromHex("0001 0800 06 04 0001"
                                                    "00a0c94b4510 0ade010a"
                                                    "000000000000 0ade0114");
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(packet.data()), int(packet.size())), expected);
}

void TestArpSweep::replies_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<bool>("accepted");
    const QByteArray good = reply(2, deviceMac, "10.222.1.20", ownMac, "10.222.1.10");
    QTest::newRow("reply") << good << true;
    // 28 bytes plus 18 bytes of padding gives 46, the minimum Ethernet payload, so bytes past the
    // ARP fields must be ignored.
    QTest::newRow("with Ethernet padding") << good + QByteArray(18, '\0') << true;
    // 27 bytes cuts off the last byte of the target address.
    QTest::newRow("short") << good.left(27) << false;
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("request, not a reply")
        << reply(1, deviceMac, "10.222.1.20", THWAddr(), "10.222.1.10") << false;
    QTest::newRow("opcode 3 (reverse request)")
        << reply(3, deviceMac, "10.222.1.20", ownMac, "10.222.1.10") << false;
    QTest::newRow("to another address") << reply(2, deviceMac, "10.222.1.20", ownMac, "10.222.1.11") << false;
    QTest::newRow("gratuitous (sender is the target)")
        << reply(2, deviceMac, "10.222.1.20", THWAddr(), "10.222.1.20") << false;
    QTest::newRow("gratuitous for our address")
        << reply(2, deviceMac, "10.222.1.10", ownMac, "10.222.1.10") << false;
    QTest::newRow("sender 0.0.0.0 (address probe)")
        << reply(2, deviceMac, "0.0.0.0", ownMac, "10.222.1.10") << false;
    THWAddr group = deviceMac;
    // Setting the low bit of the first byte turns the unicast deviceMac into a group address.
    group.bytes[0] = 0x01;
    QTest::newRow("group sender MAC") << reply(2, group, "10.222.1.20", ownMac, "10.222.1.10") << false;
    QTest::newRow("zero sender MAC") << reply(2, THWAddr(), "10.222.1.20", ownMac, "10.222.1.10") << false;
    QByteArray token = good;
    token[1] = 6; // IEEE 802 hardware
    QTest::newRow("other hardware type") << token << false;
    QByteArray ipv6 = good;
    // 0x86DD replaces the IPv4 protocol type 0x0800.
    ipv6[2] = char(0x86);
    ipv6[3] = char(0xDD);
    QTest::newRow("other protocol type") << ipv6 << false;
    QByteArray longAddresses = good;
    longAddresses[4] = 8;
    QTest::newRow("other hardware address length") << longAddresses << false;
}

void TestArpSweep::replies()
{
    QFETCH(QByteArray, packet);
    QFETCH(bool, accepted);
    // The 7 is a marker value: a rejected packet must leave both outputs unwritten, and mac must
    // stay null.
    uint32_t address = 7;
    THWAddr mac;
    const bool got = TArpSweep::ParseReply(reinterpret_cast<const uint8_t *>(packet.constData()),
                                           size_t(packet.size()), net("10.222.1.10"), address, mac);
    QCOMPARE(got, accepted);
    if (accepted) {
        QCOMPARE(FormatIPv4(address), QStringLiteral("10.222.1.20"));
        QCOMPARE(mac, deviceMac);
    } else {
        QCOMPARE(address, 7u); // left alone
        QVERIFY(IsNullHWAddr(mac));
    }
}

// The tests run without creating an application object.
QTEST_APPLESS_MAIN(TestArpSweep)
#include "tst_arpsweep.moc"
