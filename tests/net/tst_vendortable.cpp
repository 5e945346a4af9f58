/*
 * Checks how TVendorTable turns KEY=name text into a lookup from the first three bytes of a
 * hardware address to a vendor name, both for a small table built in the test and for the built-in
 * table. In the data-driven rows an expected empty string means no match. One test reads the
 * resource snapshot and checks its line form directly. Another checks that threads racing through
 * VendorOf all end up with the same BuiltIn instance.
 */
#include "net/VendorTable.h"

#include <QFile>
#include <QRegularExpression>
#include <QtTest>

#include <thread>
#include <vector>

namespace {

// Test shorthand that builds a hardware address from a hex literal through ParseHWAddr.
THWAddr mac(const char *text)
{
    return ParseHWAddr(QString::fromLatin1(text));
}

} // namespace

class TestVendorTable : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // First, so that the threads race to build the table.
    void builtInTableIsSharedAcrossThreads();
    void lookupRules_data();
    void lookupRules();
    void builtInTable_data();
    void builtInTable();
    void builtInTableHasTheLineForm();
};

// Each address either differs from a key in the table below only in its last three bytes or names
// a key the parser must skip, so the expected name shows which lines were accepted and where the
// name text was cut.
void TestVendorTable::lookupRules_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("vendor");
    QTest::newRow("exact line") << "001A2B000000"
                                << "Acme Networks";
    QTest::newRow("other bytes ignored") << "001A2BFFFFFF"
                                         << "Acme Networks";
    QTest::newRow("no line") << "00FFEE112233"
                             << "";
    QTest::newRow("blanks kept") << "00000A000000"
                                 << "  Padded Name  ";
    QTest::newRow("single blank") << "00000B000000"
                                  << " ";
    QTest::newRow("earlier twin wins") << "00000C000000"
                                       << "First Corp";
    QTest::newRow("lower-case key") << "0000AB000000"
                                    << "Lower Key Ltd";
    QTest::newRow("equals sign in name") << "00000D000000"
                                         << "A=B Industries";
    QTest::newRow("empty name") << "00000E000000"
                                << "";
    QTest::newRow("line without =") << "00000F000000"
                                    << "";
    QTest::newRow("five-digit key") << "000010000000"
                                    << "";
    QTest::newRow("LF ending") << "000011000000"
                               << "Unix Line";
    QTest::newRow("last line unterminated") << "FFFFFE000000"
                                            << "Last";
}

void TestVendorTable::lookupRules()
{
    QFETCH(QString, address);
    QFETCH(QString, vendor);
    // Most lines end in CR LF, but 000011 ends in a bare LF and FFFFFE has no ending, so both
    // cases must still be read. The rows expect the name to start after the first '=' with its
    // blanks kept, the earlier of two equal keys to win, a lower-case key to match, and lines with
    // no '=', an empty name or a five-digit key to give an empty result.
    const TVendorTable table(QByteArray("001A2B=Acme Networks\r\n"
                                        "00000A=  Padded Name  \r\n"
                                        "00000B= \r\n"
                                        "00000C=First Corp\r\n"
                                        "00000C=Second Corp\r\n"
                                        "0000ab=Lower Key Ltd\r\n"
                                        "00000D=A=B Industries\r\n"
                                        "00000E=\r\n"
                                        "00000F\r\n"
                                        "00010=Short Key\r\n"
                                        "000011=Unix Line\n"
                                        "FFFFFE=Last"));
    const QString found = table.VendorOf(ParseHWAddr(address));
    QCOMPARE(found, vendor);
}

void TestVendorTable::builtInTable_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("vendor");
    QTest::newRow("Cisco") << "00000C123456"
                           << "Cisco Systems, Inc";
    QTest::newRow("non-ASCII name") << "00035F000000"
                                    << QString::fromUtf8("Prüftechnik Condition Monitoring GmbH & Co. KG");
    QTest::newRow("first of a twin") << "0001C8000000"
                                     << "THOMAS CONRAD CORP.";
    QTest::newRow("first of three") << "080030000000"
                                    << "NETWORK RESEARCH CORPORATION";
    QTest::newRow("unassigned") << "FFFFFF000000"
                                << "";
    QTest::newRow("no address") << "000000000000"
                                << "XEROX CORPORATION";
}

void TestVendorTable::builtInTable()
{
    QFETCH(QString, address);
    QFETCH(QString, vendor);
    // The free VendorOf takes no table, so these rows check real vendor names, one of them with
    // non-ASCII letters, and keys listed more than once, where the first line must win.
    QCOMPARE(VendorOf(ParseHWAddr(address)), vendor);
}

void TestVendorTable::builtInTableHasTheLineForm()
{
    // The committed snapshot that tools/gen-oui.py writes: UTF-8 without a byte-order mark,
    // KEY=name lines ended by CR LF, keys six upper-case hex digits in ascending order.
    QFile file(":/OUIBin.txt");
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    QVERIFY(!content.startsWith("\xEF\xBB\xBF"));
    QVERIFY(content.endsWith("\r\n"));
    QVERIFY(!content.contains("\r\r") && !content.contains("\n\n"));
    const QString text = QString::fromUtf8(content);
    QCOMPARE(text.toUtf8(), content); // valid UTF-8
    // Because the content ends in CR LF, splitting leaves an empty last element; the loop stops
    // before it so only real lines are matched.
    const QStringList lines = text.split("\r\n");
    QCOMPARE(lines.last(), QString());
    // Unlike the hand-built table above, names here may not contain '='. The order check uses >=
    // so that repeated keys stay allowed.
    static const QRegularExpression form("^[0-9A-F]{6}=[^=\r\n]*$");
    QString previous;
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        QVERIFY2(form.match(lines[i]).hasMatch(), qPrintable(lines[i]));
        QVERIFY2(lines[i].left(6) >= previous, qPrintable(lines[i]));
        previous = lines[i].left(6);
    }
    // Both counts stop an empty or truncated snapshot from passing the loop trivially.
    QVERIFY(lines.size() > 10000);
    QVERIFY(TVendorTable::BuiltIn().Count() > 10000);
}

void TestVendorTable::builtInTableIsSharedAcrossThreads()
{
    // Each thread writes only its own slot, which exists before the threads start, and join makes
    // those writes visible to the checks below. Equal pointers show that every thread saw one
    // shared instance.
    std::vector<const TVendorTable *> seen(4, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] {
            VendorOf(mac("00000C000000"));
            seen[i] = &TVendorTable::BuiltIn();
        });
    for (auto &thread : threads)
        thread.join();
    for (const TVendorTable *table : seen)
        QCOMPARE(table, &TVendorTable::BuiltIn());
}

QTEST_GUILESS_MAIN(TestVendorTable)
#include "tst_vendortable.moc"
