// The packet formats of the name sources: multicast DNS (PTR answers with compression), NetBIOS
// node status, SSDP search replies and UPnP descriptions, hostile messages among them, and the
// rule for the names that come out.

#include "net/DnsMessage.h"
#include "net/IPv4.h"
#include "net/NetBiosStatus.h"
#include "net/UpnpDescription.h"
#include "types/DeviceNames.h"

#include <QtTest>

namespace {

// Builds a DNS-style message byte by byte.
struct TMsg
{
    // Bytes written so far, which form the message under construction.
    QByteArray b;
    TMsg &u8(int v)
    {
        b.append(char(v));
        return *this;
    }
    // Writes big-endian, high byte first, as DNS fields are laid out. u32 is two u16 calls, with
    // the high half first.
    TMsg &u16(int v) { return u8(v >> 8).u8(v & 0xFF); }
    TMsg &u32(quint32 v) { return u16(int(v >> 16)).u16(int(v & 0xFFFF)); }
    // Writes the 12-byte header: the id, the flags, then the question, answer, authority and
    // additional counts.
    TMsg &header(int id, int flags, int qd, int an, int ns = 0, int ar = 0)
    {
        return u16(id).u16(flags).u16(qd).u16(an).u16(ns).u16(ar);
    }
    // Labels, then either the root or a pointer.
    TMsg &name(const QList<QByteArray> &labels, int pointer = -1)
    {
        for (const QByteArray &label : labels)
            u8(int(label.size())).b.append(label);
        // A pointer is two bytes with the top two bits set and the offset in the low 14 bits; for
        // example, 0xC000 | 12 points at the first byte after the header.
        return pointer < 0 ? u8(0) : u16(0xC000 | pointer);
    }
    // Offset of the next byte to be written, used to note where a name starts so that later
    // pointers can refer to it.
    qsizetype pos() const { return b.size(); }
};

const QList<QByteArray> reverse20 = {"20", "1", "222", "10", "in-addr", "arpa"};

} // namespace

class TestNameSources : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void reverseNames_data();
    void reverseNames();
    void ptrQueryAsksEveryAddress();
    void mdnsAnswerWithCompression();
    void hostileDnsMessages_data();
    void hostileDnsMessages();
    void recordCountIsBounded();
    void netbiosNodeStatus_data();
    void netbiosNodeStatus();
    void netbiosRequestLayout();
    void hostileNetbiosAnswers_data();
    void hostileNetbiosAnswers();
    void ssdpReplies_data();
    void ssdpReplies();
    void locationAddress_data();
    void locationAddress();
    void upnpDescriptions_data();
    void upnpDescriptions();
    void nameText_data();
    void nameText();
    void bestName_data();
    void bestName();
};

void TestNameSources::reverseNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("address");
    QTest::newRow("plain") << "20.1.222.10.in-addr.arpa" << true << "10.222.1.20";
    QTest::newRow("final dot, capitals") << "20.1.222.10.IN-ADDR.ARPA." << true << "10.222.1.20";
    QTest::newRow("three parts") << "1.222.10.in-addr.arpa" << false << "";
    QTest::newRow("octet too big") << "256.1.222.10.in-addr.arpa" << false << "";
    // A leading zero is refused even though 020 could read as 20.
    QTest::newRow("leading zero") << "020.1.222.10.in-addr.arpa" << false << "";
    QTest::newRow("not a number") << "x.1.222.10.in-addr.arpa" << false << "";
    QTest::newRow("other zone") << "20.1.222.10.ip6.arpa" << false << "";
    QTest::newRow("empty part") << "20..222.10.in-addr.arpa" << false << "";
}

void TestNameSources::reverseNames()
{
    QFETCH(QString, name);
    QFETCH(bool, ok);
    QFETCH(QString, address);
    // Preset to 7 so a failed parse can be seen to leave the output alone.
    uint32_t value = 7;
    QCOMPARE(TDnsMessage::ReverseAddress(name, value), ok);
    if (ok) {
        QCOMPARE(value, ParseIPv4(address));
        // ReverseName must produce the canonical spelling: lower case with no final dot.
        QCOMPARE(TDnsMessage::ReverseName(value), name.toLower().remove(QRegularExpression("\\.$")));
    } else {
        QCOMPARE(value, 7u);
    }
}

void TestNameSources::ptrQueryAsksEveryAddress()
{
    const QByteArray query =
        TDnsMessage::PtrQuery(0x1234, {ParseIPv4("10.222.1.20"), ParseIPv4("10.222.1.7")}, true);
    TMsg expected;
    // Flags 0, two questions and no answers.
    expected.header(0x1234, 0, 2, 0);
    // Type 12 is PTR. Class 0x8001 is class 1 with the top bit that the final true argument asks
    // for.
    expected.name(reverse20).u16(12).u16(0x8001);
    expected.name({"7", "1", "222", "10", "in-addr", "arpa"}).u16(12).u16(0x8001);
    QCOMPARE(query, expected.b);
    const QByteArray plain = TDnsMessage::PtrQuery(1, {ParseIPv4("10.222.1.20")}, false);
    // The class is the last two bytes, so its high byte sits at size - 2 and must lack the 0x80
    // bit.
    QCOMPARE(uint8_t(plain[plain.size() - 2]), uint8_t(0)); // no unicast-response bit
}

void TestNameSources::mdnsAnswerWithCompression()
{
    // As an mDNS responder answers: the question echoed, the PTR answer with the cache-flush
    // bit, its target's "local" compressed onto the question's, a second PTR whose owner is a
    // pointer to the first, and an address record in the additional section.
    TMsg m;
    // Flags 0x8400 mark an authoritative response, followed by one question, two answers and one
    // additional record.
    m.header(0, 0x8400, 1, 2, 0, 1);
    const int question = int(m.pos());
    // The question name is 9 bytes (1+1, 1+5, root), so its local label starts at question + 2 =
    // 14. Type and class follow, putting the owner at 25.
    m.name({"x", "local"}).u16(1).u16(1);
    const int owner = int(m.pos());
    // TTL is 120. The data length comes next, taken from the target built separately.
    m.name(reverse20).u16(12).u16(0x8001).u32(120);
    TMsg target;
    // The target is the label Living-Room-TV followed by a pointer to local in the question, which
    // reads as Living-Room-TV.local.
    target.name({"Living-Room-TV"}, question + 2);
    m.u16(int(target.b.size())).b.append(target.b);
    // Where the first answer's data begins: the owner name (26 bytes) plus type, class, TTL and
    // length (10 bytes).
    const int targetAt = owner + int(TMsg().name(reverse20).b.size()) + 10;
    // The second answer's owner is a pointer back to the first answer's owner name.
    m.u16(0xC000 | owner).u16(12).u16(1).u32(120);
    TMsg second;
    second.name({QByteArray("K\xC3\xBC"
                            "che")},
                targetAt + 15);
    m.u16(int(second.b.size())).b.append(second.b);
    // The additional record is type 1, an address owned by a pointer to the first target. It must
    // not appear among the PTR results.
    m.u16(0xC000 | targetAt).u16(1).u16(0x8001).u32(120).u16(4).u32(0x0ADE0114);

    QList<TDnsPtr> records;
    // Any value other than the message's id, so the check below shows that ParsePtrRecords wrote
    // it.
    uint16_t id = 99;
    QVERIFY(TDnsMessage::ParsePtrRecords(m.b, records, &id));
    QCOMPARE(id, 0);
    QCOMPARE(records.size(), 2);
    QCOMPARE(records[0].Owner, QStringLiteral("20.1.222.10.in-addr.arpa"));
    QCOMPARE(records[0].Target, QStringLiteral("Living-Room-TV.local"));
    QCOMPARE(records[1].Owner, QStringLiteral("20.1.222.10.in-addr.arpa"));
    // The UTF-8 label bytes must come out as the same characters.
    QCOMPARE(records[1].Target, QString::fromUtf8("K\xC3\xBC"
                                                  "che.local"));
}

void TestNameSources::hostileDnsMessages_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("records");

    // Wraps the given data in a response with one PTR answer (class 1, TTL 10). Its data length is
    // measured from the bytes, so each row changes only the data.
    const auto withAnswer = [](const std::function<void(TMsg &)> &rdata) {
        TMsg m;
        m.header(0, 0x8400, 0, 1);
        TMsg r;
        rdata(r);
        m.name(reverse20).u16(12).u16(1).u32(10).u16(int(r.b.size())).b.append(r.b);
        return m.b;
    };
    QTest::newRow("well formed") << withAnswer([](TMsg &r) { r.name({"ok", "local"}); }) << true << 1;

    TMsg self;
    // The answer's owner is a pointer to offset 12, which is the pointer itself.
    self.header(0, 0x8400, 0, 1).u16(0xC00C);
    QTest::newRow("pointer to itself") << self.b << false << 0;

    TMsg loop; // two names pointing at each other
    // The name at 12 is label a, then at 14 a pointer to 16. The name at 16 is label b, then a
    // pointer back to 12.
    loop.header(0, 0x8400, 1, 0).u8(1).b.append('a');
    loop.u16(0xC000 | 16).u8(1).b.append('b');
    loop.u16(0xC000 | 12);
    QTest::newRow("pointer loop") << loop.b << false << 0;

    TMsg forward;
    // The question name at 12 points to offset 20, but the message ends after 19 bytes.
    forward.header(0, 0x8400, 1, 0).u16(0xC000 | 20).u16(1).u16(1).u8(0);
    QTest::newRow("forward pointer") << forward.b << false << 0;

    TMsg outside;
    // Points to offset 0x3FFF, far past the 14-byte message.
    outside.header(0, 0x8400, 1, 0).u16(0xFFFF);
    QTest::newRow("pointer outside") << outside.b << false << 0;

    QList<QByteArray> many;
    for (int i = 0; i < 5; ++i)
        many.append(QByteArray(60, 'a'));
    // Five 60-byte labels take 5 * 61 + 1 = 306 bytes, beyond the 255 allowed for a name.
    QTest::newRow("name over 255 bytes") << withAnswer([&](TMsg &r) { r.name(many); }) << false << 0;

    QByteArray cut = withAnswer([](TMsg &r) { r.name({"ok", "local"}); });
    // Dropping three bytes removes the end of the target name, including its root.
    cut.chop(3);
    QTest::newRow("cut short") << cut << false << 0;

    TMsg longData;
    // The data length says 500, but only the 3 bytes of the name x follow.
    longData.header(0, 0x8400, 0, 1).name(reverse20).u16(12).u16(1).u32(10).u16(500).name({"x"});
    QTest::newRow("data length past the end") << longData.b << false << 0;

    TMsg label;
    // 0x40 has the top bits 01, so it is neither a plain label length nor a pointer.
    label.header(0, 0x8400, 0, 1).u8(0x40).b.append("abc");
    QTest::newRow("extended label type") << label.b << false << 0;

    QByteArray query = withAnswer([](TMsg &r) { r.name({"ok"}); });
    // Clearing the high flags byte drops the response bit.
    query[2] = 0;
    QTest::newRow("a query, not a response") << query << false << 0;

    QByteArray error = withAnswer([](TMsg &r) { r.name({"ok"}); });
    // Byte 3 is the low flags byte, and its low four bits hold the response code.
    error[3] = 3; // NXDOMAIN
    QTest::newRow("error response") << error << false << 0;

    TMsg counts;
    // Every count claims 65535 entries, with nothing after the header.
    counts.header(0, 0x8400, 0, 0xFFFF, 0xFFFF, 0xFFFF);
    QTest::newRow("counts beyond the message") << counts.b << false << 0;

    // Three bytes cannot hold the 12-byte header.
    QTest::newRow("header only, cut") << QByteArray("\0\0\x84", 3) << false << 0;
    QTest::newRow("empty") << QByteArray() << false << 0;

    // Bytes after the target name but within the data length are ignored, and the record still
    // counts.
    const QByteArray pointerPastTarget = withAnswer([](TMsg &r) { r.name({"a"}).b.append("trailing"); });
    QTest::newRow("data longer than its name") << pointerPastTarget << true << 1;
}

void TestNameSources::hostileDnsMessages()
{
    QFETCH(QByteArray, message);
    QFETCH(bool, ok);
    QFETCH(int, records);
    QList<TDnsPtr> found;
    QCOMPARE(TDnsMessage::ParsePtrRecords(message, found), ok);
    QCOMPARE(found.size(), records);
}

void TestNameSources::recordCountIsBounded()
{
    TMsg m;
    // 1000 answers, each a PTR whose data is one pointer back to the first owner. The message
    // stays small while claiming many records.
    m.header(0, 0x8400, 0, 1000);
    const int owner = int(m.pos());
    m.name(reverse20).u16(12).u16(1).u32(1).u16(2).u16(0xC000 | owner);
    for (int i = 1; i < 1000; ++i)
        m.u16(0xC000 | owner).u16(12).u16(1).u32(1).u16(2).u16(0xC000 | owner);
    QList<TDnsPtr> records;
    QVERIFY(TDnsMessage::ParsePtrRecords(m.b, records));
    // Parsing still succeeds but stops collecting at MaxRecords.
    QCOMPARE(records.size(), TDnsMessage::MaxRecords);
}

namespace {

// Builds a node status answer: one record named by the encoded wildcard, with type 0x21 and class
// 1. Its data is a name count; then, for each name, 15 padded bytes, a suffix byte and 16 flag
// bits; then 46 trailing bytes. A non-negative claimed value overrides the count byte.
QByteArray nodeStatus(int id, const QList<std::tuple<QByteArray, int, bool>> &names, int claimed = -1)
{
    TMsg m;
    m.header(id, 0x8400, 0, 1);
    QByteArray encoded;
    for (int i = 0; i < 16; ++i) {
        // Encodes the 16-byte name * padded with zero bytes. Each byte becomes two letters, 'A'
        // plus its high nibble and 'A' plus its low nibble, giving 32 in all.
        const int c = i == 0 ? '*' : 0;
        encoded.append(char('A' + (c >> 4))).append(char('A' + (c & 0xF)));
    }
    m.name({encoded}).u16(0x21).u16(1).u32(0);
    TMsg data;
    data.u8(claimed < 0 ? int(names.size()) : claimed);
    for (const auto &[name, suffix, group] : names) {
        // leftJustified with truncation pads short names with blanks and cuts long ones to 15
        // bytes.
        QByteArray padded = name.leftJustified(15, ' ', true);
        data.b.append(padded);
        // The group flag differs from the unique one only by the 0x8000 bit.
        data.u8(suffix).u16(group ? 0x8400 : 0x0400);
    }
    data.b.append(QByteArray(46, '\0')); // unit id and statistics
    m.u16(int(data.b.size())).b.append(data.b);
    return m.b;
}

} // namespace

void TestNameSources::netbiosNodeStatus_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("workstation");

    // The result is a unique, non-group name. Here DESKTOP-7QX2 carries suffixes 0x00 and 0x20,
    // while WORKGROUP and the browse entry are group names.
    QTest::newRow("windows desktop") << nodeStatus(0x4242, {{"WORKGROUP", 0x00, true},
                                                            {"DESKTOP-7QX2", 0x00, false},
                                                            {"DESKTOP-7QX2", 0x20, false},
                                                            {"WORKGROUP", 0x1E, true},
                                                            {"\x01\x02__MSBROWSE__\x02", 0x01, true}})
                                     << 5 << "DESKTOP-7QX2";
    // A unique name carrying only suffix 0x20 is still taken.
    QTest::newRow("file server name only")
        << nodeStatus(0x4242, {{"WORKGROUP", 0x00, true}, {"NAS", 0x20, false}}) << 2 << "NAS";
    // Group names alone give no workstation name.
    QTest::newRow("groups only") << nodeStatus(0x4242, {{"WORKGROUP", 0x00, true}}) << 1 << "";
    // Name bytes are read as UTF-8.
    QTest::newRow("utf-8 name") << nodeStatus(0x4242, {{"K\xC3\x9C"
                                                        "CHE",
                                                        0x00, false}})
                                << 1
                                << QString::fromUtf8("K\xC3\x9C"
                                                     "CHE");
    QTest::newRow("no names") << nodeStatus(0x4242, {}) << 0 << "";
}

void TestNameSources::netbiosNodeStatus()
{
    QFETCH(QByteArray, message);
    QFETCH(int, count);
    QFETCH(QString, workstation);
    uint16_t id = 0;
    QList<TNetBiosName> names;
    QVERIFY(TNetBiosStatus::Parse(message, id, names));
    QCOMPARE(id, 0x4242);
    QCOMPARE(names.size(), count);
    QCOMPARE(TNetBiosStatus::WorkstationName(names), workstation);
}

void TestNameSources::netbiosRequestLayout()
{
    const QByteArray request = TNetBiosStatus::Request(0xBEEF);
    // A 12-byte header, a 34-byte name (length byte, 32 letters, root) and 4 bytes of type and
    // class.
    QCOMPARE(request.size(), 12 + 34 + 4);
    // Id 0xBEEF, flags 0, one question.
    QCOMPARE(request.left(6), QByteArray("\xBE\xEF\0\0\0\x01", 6));
    // Length 32, then CK for * (0x2A gives 'A'+2 and 'A'+10), then A for the first zero nibble of
    // the padding.
    QCOMPARE(request.mid(12, 4), QByteArray("\x20"
                                            "CK",
                                            3)
                                     .append('A'));
    // Type 0x21 and class 1.
    QCOMPARE(request.right(4), QByteArray("\0\x21\0\x01", 4));
}

void TestNameSources::hostileNetbiosAnswers_data()
{
    QTest::addColumn<QByteArray>("message");
    const QByteArray good = nodeStatus(1, {{"PC", 0x00, false}});
    // Claims 200 names while the data holds one.
    QTest::newRow("more names claimed than sent") << nodeStatus(1, {{"PC", 0x00, false}}, 200);
    QByteArray cut = good;
    // Removes the 46 trailing bytes and the last 4 bytes of the name entry, so the data length
    // runs past the end.
    cut.chop(50);
    QTest::newRow("cut") << cut;
    QByteArray type = good;
    // Offset 47 is the low byte of the type, just after the 12-byte header and the 34-byte name.
    type[12 + 34 + 1] = 0x20; // NB, not NBSTAT
    QTest::newRow("wrong record type") << type;
    QByteArray query = good;
    query[2] = 0;
    QTest::newRow("a query") << query;
    TMsg loop;
    // The answer's owner points at itself, as in the DNS case.
    loop.header(1, 0x8400, 0, 1).u16(0xC00C);
    QTest::newRow("looping name") << loop.b;
    QTest::newRow("empty") << QByteArray();
}

void TestNameSources::hostileNetbiosAnswers()
{
    QFETCH(QByteArray, message);
    uint16_t id = 0;
    QList<TNetBiosName> names;
    QVERIFY(!TNetBiosStatus::Parse(message, id, names));
}

void TestNameSources::ssdpReplies_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("location");
    // A 200 reply whose LOCATION header gives the description URL.
    QTest::newRow("usual") << QByteArray("HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=1800\r\nEXT:\r\n"
                                         "LOCATION: http://10.222.1.70:49152/description.xml\r\n"
                                         "SERVER: Linux/5.10 UPnP/1.0 Box/1.0\r\nST: upnp:rootdevice\r\n\r\n")
                           << "http://10.222.1.70:49152/description.xml";
    // Header names match in any case, a bare LF ends lines, and blanks around the value are
    // trimmed.
    QTest::newRow("lower case, bare LF, blanks") << QByteArray("HTTP/1.1  200  OK\nst:upnp:rootdevice\n"
                                                               "location:    http://10.222.1.70/d.xml   \n\n")
                                                 << "http://10.222.1.70/d.xml";
    QTest::newRow("mixed case, HTTP/1.0, no blank")
        << QByteArray("http/1.0 200 OK\r\nLocation:http://10.0.0.2:80/x\r\n\r\n") << "http://10.0.0.2:80/x";
    // Headers end at the first blank line, so anything after it is not read.
    QTest::newRow("header after the blank line")
        << QByteArray("HTTP/1.1 200 OK\r\n\r\nLOCATION: http://10.0.0.2/x\r\n") << "";
    QTest::newRow("not 200") << QByteArray("HTTP/1.1 404 Not Found\r\nLOCATION: http://10.0.0.2/x\r\n\r\n")
                             << "";
    QTest::newRow("a search, not a reply")
        << QByteArray("M-SEARCH * HTTP/1.1\r\nLOCATION: http://10.0.0.2/x\r\n\r\n") << "";
    QTest::newRow("no location") << QByteArray("HTTP/1.1 200 OK\r\nST: upnp:rootdevice\r\n\r\n") << "";
    // Only http locations are taken.
    QTest::newRow("https") << QByteArray("HTTP/1.1 200 OK\r\nLOCATION: https://10.0.0.2/x\r\n\r\n") << "";
    QTest::newRow("file") << QByteArray("HTTP/1.1 200 OK\r\nLOCATION: file:///etc/passwd\r\n\r\n") << "";
    QTest::newRow("empty location") << QByteArray("HTTP/1.1 200 OK\r\nLOCATION:\r\n\r\n") << "";
    // A very long location and a very large reply are both refused.
    QTest::newRow("huge location") << QByteArray("HTTP/1.1 200 OK\r\nLOCATION: http://10.0.0.2/" +
                                                 QByteArray(2000, 'a') + "\r\n\r\n")
                                   << "";
    QTest::newRow("oversized reply") << QByteArray("HTTP/1.1 200 OK\r\nLOCATION: http://10.0.0.2/x\r\n" +
                                                   QByteArray(9000, 'x') + "\r\n\r\n")
                                     << "";
    QTest::newRow("empty") << QByteArray() << "";
}

void TestNameSources::ssdpReplies()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, location);
    // Preset so the test can see that a refused reply leaves found empty rather than keeping its
    // old text.
    QString found = QStringLiteral("stale");
    QCOMPARE(TUpnpDescription::ParseSearchReply(reply, found), !location.isEmpty());
    QCOMPARE(found, location);
}

void TestNameSources::locationAddress_data()
{
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("address");
    QTest::newRow("port and path") << "http://10.222.1.70:49152/description.xml"
                                   << "10.222.1.70";
    QTest::newRow("bare") << "http://192.168.0.1"
                          << "192.168.0.1";
    // Only a dotted IPv4 host gives an address; host names and https are refused.
    QTest::newRow("host name") << "http://tv.local:8080/d.xml"
                               << "";
    QTest::newRow("https") << "https://10.0.0.2/x"
                           << "";
    QTest::newRow("octet too big") << "http://10.0.0.256/x"
                                   << "";
}

void TestNameSources::locationAddress()
{
    QFETCH(QString, location);
    QFETCH(QString, address);
    uint32_t value = 0;
    QCOMPARE(TUpnpDescription::LocationAddress(location, value), !address.isEmpty());
    if (!address.isEmpty())
        QCOMPARE(value, ParseIPv4(address));
}

void TestNameSources::upnpDescriptions_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QStringList>("fields"); // friendly name, maker, model

    // Fields come from the root device only. The embedded device's names are skipped even though
    // the root's modelName follows them, and &amp; is decoded.
    QTest::newRow("media renderer, embedded device after the root's fields")
        << QByteArray(
               "<?xml version=\"1.0\"?>\n<root xmlns=\"urn:schemas-upnp-org:device-1-0\">"
               "<specVersion><major>1</major><minor>0</minor></specVersion><device>"
               "<deviceType>urn:schemas-upnp-org:device:MediaRenderer:1</deviceType>"
               "<friendlyName>Living Room TV</friendlyName><manufacturer>Acme &amp; Sons</manufacturer>"
               "<deviceList><device><friendlyName>Inner</friendlyName><modelName>Inner Model</modelName>"
               "</device></deviceList><modelName>X-55</modelName></device></root>")
        << true << QStringList{"Living Room TV", "Acme & Sons", "X-55"};
    // Namespace prefixes are ignored. A missing field leaves its string empty while the parse
    // still succeeds.
    QTest::newRow("prefixed elements, missing model")
        << QByteArray(
               "<u:root xmlns:u=\"urn:schemas-upnp-org:device-1-0\"><u:device>"
               "<u:friendlyName>NAS</u:friendlyName><u:manufacturer>Syn</u:manufacturer></u:device></u:root>")
        << true << QStringList{"NAS", "Syn", ""};
    QTest::newRow("no device") << QByteArray("<root><specVersion/></root>") << false
                               << QStringList{"", "", ""};
    // XML errors before the device element fail the parse.
    QTest::newRow("malformed before the device")
        << QByteArray("<root><a></b><device>") << false << QStringList{"", "", ""};
    QTest::newRow("not XML") << QByteArray("HTTP junk") << false << QStringList{"", "", ""};
}

void TestNameSources::upnpDescriptions()
{
    QFETCH(QByteArray, xml);
    QFETCH(bool, ok);
    QFETCH(QStringList, fields);
    QString friendly, maker, model;
    QCOMPARE(TUpnpDescription::ParseDescription(xml, friendly, maker, model), ok);
    QCOMPARE(QStringList({friendly, maker, model}), fields);
}

void TestNameSources::nameText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("name");
    QTest::newRow("as it is") << "Living Room TV"
                              << "Living Room TV";
    // Tab, CR, LF and ESC each become one blank, and blanks at the ends are trimmed. The leading
    // blank and tab go, CR LF leaves two blanks between TV and Box, ESC leaves one before [31m,
    // and the final blank and LF go.
    QTest::newRow("controls become blanks, ends trimmed") << " \tTV\r\nBox\x1b[31m \n"
                                                          << "TV  Box [31m";
    // The right-to-left override character is dropped, not turned into a blank.
    QTest::newRow("bidi controls removed") << QString::fromUtf8("evil\u202Egnp.exe") << "evilgnp.exe";
    // Longer text is cut to MaxDeviceNameLength characters.
    QTest::newRow("long") << QString(1000, QLatin1Char('a'))
                          << QString(MaxDeviceNameLength, QLatin1Char('a'));
    // The emoji is a UTF-16 surrogate pair at positions Max - 1 and Max. Cutting at Max would
    // split it, so the whole pair goes.
    QTest::newRow("no half surrogate pair")
        << QString(MaxDeviceNameLength - 1, QLatin1Char('a')) + QString::fromUtf8("\U0001F600")
        << QString(MaxDeviceNameLength - 1, QLatin1Char('a'));
}

void TestNameSources::nameText()
{
    QFETCH(QString, text);
    QFETCH(QString, name);
    QCOMPARE(DeviceNameText(text), name);
}

void TestNameSources::bestName_data()
{
    QTest::addColumn<QStringList>("names"); // dns, mdns, netbios, upnp
    QTest::addColumn<QString>("best");
    // Best takes the first non-empty name in the order Dns, Mdns, NetBios, Upnp.
    QTest::newRow("reverse DNS first") << QStringList{"pc.lan", "pc.local", "PC", "My PC"} << "pc.lan";
    QTest::newRow("then mDNS") << QStringList{"", "pc.local", "PC", "My PC"} << "pc.local";
    QTest::newRow("then NetBIOS") << QStringList{"", "", "PC", "My PC"} << "PC";
    QTest::newRow("then UPnP") << QStringList{"", "", "", "My PC"} << "My PC";
    QTest::newRow("none") << QStringList{"", "", "", ""} << "";
}

void TestNameSources::bestName()
{
    QFETCH(QStringList, names);
    QFETCH(QString, best);
    TDeviceNames n;
    n.Dns = names[0];
    n.Mdns = names[1];
    n.NetBios = names[2];
    n.Upnp = names[3];
    QCOMPARE(n.Best(), best);
}

// QTEST_GUILESS_MAIN runs the slots under a core application without widgets.
QTEST_GUILESS_MAIN(TestNameSources)
#include "tst_namesources.moc"
