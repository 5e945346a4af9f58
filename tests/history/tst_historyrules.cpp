/*
 * Checks DeriveHistory, which turns each scan into history events while updating a THistoryState
 * it carries from one scan to the next. scanOf builds each THistoryScan from a short script,
 * giving it a time, its rows, whether it was stopped, its gateway and the addresses it covered.
 * sequences feeds a row's scans in order into a single state and turns each event into compact
 * text with describe. It then compares the text per scan with the expected line. stateAfterwards
 * reads the state itself after three scans.
 */
#include "history/HistoryRules.h"
#include "net/IPv4.h"

#include <QTest>
#include <QTimeZone>

namespace {

// Devices are single letters: A is 00000000000A.
THWAddr mac(QChar letter)
{
    // describe reverses this by taking the last character of FormatHWAddr, so each letter must
    // stay a single distinct character.
    return ParseHWAddr(QStringLiteral("00000000000") + letter);
}

uint32_t address(int lastOctet)
{
    return ParseIPv4(QStringLiteral("10.0.0.") + QString::number(lastOctet));
}

// One scan from its script: "A@5" (A found at 10.0.0.5), "A@5=nas" (with a name), "stop" (the
// scan was stopped), "cover=10-20" (it covered 10.0.0.10 to .20 only; otherwise all of
// 10.0.0.x), "gw=1" (the gateway is 10.0.0.1).
THistoryScan scanOf(const QString &script, int index)
{
    THistoryScan scan;
    // Scans are 900 seconds apart from a fixed UTC start, so index 2 is at 00:30; stateAfterwards
    // relies on scanOf("", i).Time repeating the time of scan i.
    scan.Time = QDateTime(QDate(2026, 12, 1), QTime(0, 0), Qt::UTC).addSecs(900 * index);
    // Without a "cover=" token the scan covers every last octet, 0 to 255.
    int first = 0, last = 255;
    for (const QString &token : script.split(' ', Qt::SkipEmptyParts)) {
        if (token == "stop") {
            scan.Stopped = true;
        } else if (token.startsWith("cover=")) {
            // For "cover=10-20", mid(6) is "10-20", so first is 10 and last is 20.
            const QStringList bounds = token.mid(6).split('-');
            first = bounds[0].toInt();
            last = bounds[1].toInt();
        } else if (token.startsWith("gw=")) {
            scan.Gateway = address(token.mid(3).toInt());
        } else {
            // For "A@5=nas", token[0] is 'A' and mid(2) splits into "5" and "nas"; for "A@5"
            // parts.value(1) gives an empty name. Empty scripts yield no tokens because of
            // SkipEmptyParts.
            const QStringList parts = token.mid(2).split('=');
            scan.Rows.append({mac(token[0]), address(parts[0].toInt()), parts.value(1)});
        }
    }
    scan.Covers = [first, last](uint32_t a) {
        const int octet = int(a & 0xFF);
        return (a >> 8) == (address(0) >> 8) && octet >= first && octet <= last;
    };
    return scan;
}

QString describe(const THistoryEvent &e)
{
    // Gives texts such as "new A@5=nas" or "mac-changed B@1<A gw", the form used in the expected
    // column.
    QString text = HistoryEventKindText(e.Kind) + ' ' + FormatHWAddr(e.HWAddr).right(1) + '@' +
                   QString::number(e.Address & 0xFF);
    if (!e.Name.isEmpty())
        text += '=' + e.Name;
    if (e.Kind == THistoryEventKind::MacChanged)
        text += '<' + FormatHWAddr(e.PreviousHWAddr).right(1);
    if (e.Gateway)
        text += " gw";
    return text;
}

} // namespace

class TestHistoryRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sequences_data();
    void sequences();
    void stateAfterwards();
};

void TestHistoryRules::sequences_data()
{
    // A scan script may be empty or blank, which is a finished scan that found nothing and covered
    // all of 10.0.0.x.
    QTest::addColumn<QString>("scans");    // one script per scan, separated by "|"
    QTest::addColumn<int>("goneAfter");    // N
    QTest::addColumn<QString>("watched");  // the letters of the watched devices
    QTest::addColumn<QString>("expected"); // each scan's events, ", " between, "|" between scans

    // The trailing "|" stands for a last scan with no events: "new A@5=nas" and "" joined with " |
    // " and simplified give "new A@5=nas |".
    QTest::newRow("seen twice: new once") << "A@5=nas | A@5=nas" << 2 << "A"
                                          << "new A@5=nas |";
    // With N of 2, A is missing from scans 1 and 2, so "gone" comes with scan 2 and scan 3 adds
    // nothing.
    QTest::newRow("watched, gone after two") << "A@5 | | | " << 2 << "A"
                                             << "new A@5 | | gone A@5 |";
    QTest::newRow("watched, gone after three") << "A@5 | | | | " << 3 << "A"
                                               << "new A@5 | | | gone A@5 |";
    QTest::newRow("gone, then back, then gone again") << "A@5 | | A@5 | " << 1 << "A"
                                                      << "new A@5 | gone A@5 | back A@5 | gone A@5";
    // No device is watched, so missing scans raise no "gone", yet A's return still gives "back".
    QTest::newRow("unwatched: back but never gone") << "A@5 | | | A@5" << 1 << ""
                                                    << "new A@5 | | | back A@5";
    QTest::newRow("missing from one scan: back") << "A@5 B@6 | B@6 | A@5 B@6" << 2 << "A"
                                                 << "new A@5, new B@6 | | back A@5";
    // Scans covering only .10 to .20 do not see address 5, so they count neither as missing nor as
    // a return.
    QTest::newRow("not covered: neither gone nor back") << "A@5 | cover=10-20 | cover=10-20 | A@5" << 1 << "A"
                                                        << "new A@5 | | | ";
    QTest::newRow("only covering scans count") << "A@5 | | cover=10-20 | " << 2 << "A"
                                               << "new A@5 | | | gone A@5";
    QTest::newRow("stopped: not missing") << "A@5 | stop | stop | stop" << 1 << "A"
                                          << "new A@5 | | | ";
    QTest::newRow("stopped: no back, the next finished scan tells") << "A@5 | | stop A@5 | A@5" << 1 << "A"
                                                                    << "new A@5 | gone A@5 | | back A@5";
    QTest::newRow("stopped: new still counts") << "stop A@5" << 2 << "A"
                                               << "new A@5";
    // After the move to 30, the scan covering 1 to 9 does not count, while the one covering 25 to
    // 35 misses A at 30.
    QTest::newRow("moved: its new address counts") << "A@5 | A@30 | cover=1-9 | cover=25-35" << 1 << "A"
                                                   << "new A@5 | | | gone A@30";
    // A is not watched, so it never goes "gone" after B takes the gateway address.
    QTest::newRow("gateway answers with another MAC") << "gw=1 A@1 | gw=1 B@1 | gw=1 B@1" << 2 << ""
                                                      << "new A@1 gw | mac-changed B@1<A gw, new B@1 gw |";
    QTest::newRow("gateway back to its own MAC")
        << "gw=1 A@1 | gw=1 B@1 | gw=1 A@1" << 2 << ""
        << "new A@1 gw | mac-changed B@1<A gw, new B@1 gw | mac-changed A@1<B gw, back A@1 gw";
    QTest::newRow("address silent for a scan, then another MAC") << "A@5 | | B@5" << 5 << ""
                                                                 << "new A@5 | | mac-changed B@5<A, new B@5";
    QTest::newRow("two devices swap addresses") << "A@5 B@6 | A@6 B@5" << 2 << ""
                                                << "new A@5, new B@6 | mac-changed A@6<B, mac-changed B@5<A";
    QTest::newRow("one device at two addresses") << "A@5 A@6 | A@5 A@6" << 2 << ""
                                                 << "new A@5 |";
    // The scan lists C first, but the gone events come in the order A, B, C.
    QTest::newRow("gone in MAC order") << "C@7 A@5 B@6 | | " << 2 << "ABC"
                                       << "new C@7, new A@5, new B@6 | | "
                                          "gone A@5, gone B@6, gone C@7";
}

void TestHistoryRules::sequences()
{
    QFETCH(QString, scans);
    QFETCH(int, goneAfter);
    QFETCH(QString, watched);
    QFETCH(QString, expected);

    QSet<THWAddr> watchedSet;
    for (QChar letter : watched)
        watchedSet.insert(mac(letter));
    THistoryState state;
    QStringList perScan;
    // split keeps the empty pieces, so every "|" adds one scan, and i sets its time.
    const QStringList scripts = scans.split('|');
    for (int i = 0; i < scripts.size(); ++i) {
        QStringList texts;
        for (const THistoryEvent &e : DeriveHistory(state, scanOf(scripts[i], i), goneAfter, watchedSet))
            texts << describe(e);
        perScan << texts.join(", ");
    }
    // simplified makes the spacing around each "|" irrelevant in both the result and the expected
    // text.
    QCOMPARE(perScan.join(" | ").simplified(), expected.simplified());
}

void TestHistoryRules::stateAfterwards()
{
    // The state keeps first and last sighting, the last address and name, and ends the presence
    // interval whenever the device is missing or moves.
    THistoryState state;
    // No device is watched here, so only the state matters, not any gone events.
    DeriveHistory(state, scanOf("A@5=nas", 0), 2, {});
    // Sets the interval to 7 by hand to see whether the next scan keeps it or starts a new one.
    state.Devices[mac('A')].Interval = 7;
    DeriveHistory(state, scanOf("A@5=nas", 1), 2, {});
    QCOMPARE(state.Devices[mac('A')].Interval, 7); // extended
    DeriveHistory(state, scanOf("A@6=nas", 2), 2, {});
    const THistoryDevice &device = state.Devices[mac('A')];
    QCOMPARE(device.Interval, 0); // moved: a new interval
    QCOMPARE(device.Address, address(6));
    QCOMPARE(device.FirstSeen, scanOf("", 0).Time);
    QCOMPARE(device.LastSeen, scanOf("", 2).Time);
    // The old address stays mapped to A after the move, while device.Address already holds .6.
    QCOMPARE(state.AddressOwner.value(address(5)), mac('A'));
}

QTEST_GUILESS_MAIN(TestHistoryRules)
#include "tst_historyrules.moc"
