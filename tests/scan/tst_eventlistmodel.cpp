// The events window's rows: newest first, a filter by kind that keeps the rows it hides, sorting
// by each column (no address and no name last in either direction), and the event's wording for
// a changed MAC, the gateway's said so.
#include "lang/LangClass.h"
#include "net/IPv4.h"
#include "scan/EventListModel.h"
#include "types/DateTime.h"

#include <QtTest>

namespace {

// Parses the twelve-digit hex text, with no delimiter, that every MAC in this file is written in.
THWAddr mac(const char *text)
{
    return ParseHWAddr(QLatin1String(text));
}

// All events fall on one day at 9 o'clock, so the minute alone orders them and names each one; a
// null ip gives address 0, the row with no address, and an empty name gives the row with no name.
TEventRow makeEvent(int minute, TEventKind kind, const char *hwAddr, const char *ip, const char *name)
{
    TEventRow row;
    row.Time = DateTimeFromQt(QDateTime(QDate(2026, 12, 14), QTime(9, minute)));
    row.Kind = kind;
    row.Entry.HWAddr = mac(hwAddr);
    row.IPAddr = ip ? ParseIPv4(QLatin1String(ip)) : 0;
    row.Name = QLatin1String(name);
    return row;
}

// The events as the store gives them: newest first.
QList<TEventRow> sample()
{
    // Minutes run 50 down to 10, newest first. The printer's Back (50) and Gone (40) events share
    // MAC, address and name, so every sort except time and event must break that tie. The expected
    // lists show the tie keeps 50 before 40 in both directions.
    return {makeEvent(50, TEventKind::Back, "0000000000B0", "10.0.0.9", "printer"),
            makeEvent(40, TEventKind::Gone, "0000000000B0", "10.0.0.9", "printer"),
            makeEvent(30, TEventKind::New, "0000000000C0", nullptr, ""),
            makeEvent(20, TEventKind::MACChanged, "0000000000D0", "10.0.0.10", "Router"),
            makeEvent(10, TEventKind::New, "0000000000A0", "10.0.0.200", "nas")};
}

// A column's texts from top to bottom.
QStringList column(const TEventListModel &model, int col)
{
    QStringList texts;
    for (int row = 0; row < model.Count(); ++row)
        texts.append(model.Text(row, col));
    return texts;
}

// The minute names each sample event, so this list of minutes spells out the row order.
QStringList minutes(const TEventListModel &model)
{
    QStringList texts;
    for (int row = 0; row < model.Count(); ++row)
        texts.append(QString::number(DateTimeToQt(model.RowAt(row).Time).time().minute()));
    return texts;
}

} // namespace

class TestEventListModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // English is selected before any test so the expected words match; eventWording switches to
    // German and back.
    void initTestCase() { AppLanguage().SelectLanguage(QStringLiteral("English")); }
    void newestFirstWhateverTheGivenOrder();
    void sortedByColumn_data();
    void sortedByColumn();
    void filterByKind_data();
    void filterByKind();
    void filterKeepsSortAndSelectionFollowsRows();
    void eventWording_data();
    void eventWording();
    void deviceShowsVendorAndComment();
};

void TestEventListModel::newestFirstWhateverTheGivenOrder()
{
    TEventListModel model;
    QList<TEventRow> events = sample();
    // Given oldest first here, so the check shows SetEvents sorts by time itself instead of
    // keeping the order it is given.
    std::reverse(events.begin(), events.end());
    model.SetEvents(events, QLatin1Char('-'));
    QCOMPARE(minutes(model), QStringList({"50", "40", "30", "20", "10"}));
    // With no header click yet, the model reports time, descending, as its sort.
    QCOMPARE(model.SortColumn(), int(TEventListModel::ColTime));
    QCOMPARE(model.SortOrder(), Qt::DescendingOrder);
}

void TestEventListModel::sortedByColumn_data()
{
    QTest::addColumn<int>("sortColumn");
    QTest::addColumn<bool>("descending");
    QTest::addColumn<QStringList>("expected"); // minutes, top to bottom
    using M = TEventListModel;
    QTest::newRow("time ascending") << int(M::ColTime) << false
                                    << QStringList({"10", "20", "30", "40", "50"});
    // 10.0.0.9 before 10.0.0.10 before 10.0.0.200; the event without an address last.
    QTest::newRow("address ascending")
        << int(M::ColIPAddress) << false << QStringList({"50", "40", "20", "10", "30"});
    // Descending reverses the addresses (200, 10, 9), but the row without an address stays last
    // and the tied printer rows keep 50 before 40.
    QTest::newRow("address descending")
        << int(M::ColIPAddress) << true << QStringList({"10", "20", "50", "40", "30"});
    // Case ignored: nas, printer, Router; no name last.
    QTest::newRow("name ascending") << int(M::ColName) << false
                                    << QStringList({"10", "50", "40", "20", "30"});
    // By MAC: A0 (10), B0 (50, 40), C0 (30), D0 (20).
    QTest::newRow("device by MAC") << int(M::ColDevice) << false
                                   << QStringList({"10", "50", "40", "30", "20"});
    // Back online, Gone offline, MAC address changed, New device (twice, in their order).
    QTest::newRow("event by its words")
        << int(M::ColEvent) << false << QStringList({"50", "40", "20", "30", "10"});
}

void TestEventListModel::sortedByColumn()
{
    QFETCH(int, sortColumn);
    QFETCH(bool, descending);
    QFETCH(QStringList, expected);
    TEventListModel model;
    model.SetEvents(sample(), QLatin1Char('-'));
    model.sort(sortColumn, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    QCOMPARE(minutes(model), expected);
}

void TestEventListModel::filterByKind_data()
{
    // A negative kind is turned into std::nullopt below, meaning no filter.
    QTest::addColumn<int>("kind"); // -1: no filter
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("all") << -1 << QStringList({"50", "40", "30", "20", "10"});
    QTest::newRow("new") << int(TEventKind::New) << QStringList({"30", "10"});
    QTest::newRow("back") << int(TEventKind::Back) << QStringList({"50"});
    QTest::newRow("gone") << int(TEventKind::Gone) << QStringList({"40"});
    QTest::newRow("mac changed") << int(TEventKind::MACChanged) << QStringList({"20"});
}

void TestEventListModel::filterByKind()
{
    QFETCH(int, kind);
    QFETCH(QStringList, expected);
    TEventListModel model;
    model.SetEvents(sample(), QLatin1Char('-'));
    model.SetKindFilter(kind < 0 ? std::nullopt : std::optional(TEventKind(kind)));
    QCOMPARE(minutes(model), expected);
    // EventCount counts every event held, the hidden ones too, while Count counts only the rows
    // shown.
    QCOMPARE(model.EventCount(), 5);
    // Lifting the filter brings every event back.
    model.SetKindFilter(std::nullopt);
    QCOMPARE(model.Count(), 5);
}

void TestEventListModel::filterKeepsSortAndSelectionFollowsRows()
{
    TEventListModel model;
    model.SetEvents(sample(), QLatin1Char('-'));
    model.sort(TEventListModel::ColIPAddress, Qt::AscendingOrder);
    model.SetKindFilter(TEventKind::New);
    QCOMPARE(minutes(model), QStringList({"10", "30"})); // the one without an address last
    model.SetKindFilter(std::nullopt);
    QCOMPARE(minutes(model), QStringList({"50", "40", "20", "10", "30"}));

    // A header click moves a remembered row with its event.
    const QPersistentModelIndex printerGone(model.index(1, 0));
    // After the address sort, row 1 is minute 40, the printer going offline. Ascending time puts
    // minute 40 at row 3, and the persistent index must follow it there.
    model.sort(TEventListModel::ColTime, Qt::AscendingOrder);
    QCOMPARE(printerGone.row(), 3);
    QCOMPARE(model.RowAt(printerGone.row()).Kind, TEventKind::Gone);
}

void TestEventListModel::eventWording_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("gateway");
    QTest::addColumn<QString>("previous");
    QTest::addColumn<QString>("expected");
    QTest::newRow("new") << int(TEventKind::New) << false << QString() << "New device";
    QTest::newRow("new gateway") << int(TEventKind::New) << true << QString() << "New device";
    QTest::newRow("back") << int(TEventKind::Back) << false << QString() << "Back online";
    QTest::newRow("gone") << int(TEventKind::Gone) << false << QString() << "Gone offline";
    QTest::newRow("mac changed") << int(TEventKind::MACChanged) << false << "5254000A0B0C"
                                 << "MAC address changed (was 52:54:00:0A:0B:0C)";
    QTest::newRow("gateway's mac changed") << int(TEventKind::MACChanged) << true << "5254000A0B0C"
                                           << "The gateway's MAC address changed (was 52:54:00:0A:0B:0C)";
    QTest::newRow("gateway, before unknown")
        << int(TEventKind::MACChanged) << true << QString() << "The gateway's MAC address changed";
    QTest::newRow("before unknown") << int(TEventKind::MACChanged) << false << QString()
                                    << "MAC address changed";
}

void TestEventListModel::eventWording()
{
    QFETCH(int, kind);
    QFETCH(bool, gateway);
    QFETCH(QString, previous);
    QFETCH(QString, expected);
    // Minute 0 and an empty name; only the kind, gateway flag and previous MAC vary.
    TEventRow row = makeEvent(0, TEventKind(kind), "0000000000A0", "10.0.0.1", "");
    row.Gateway = gateway;
    // With no previous MAC the wording drops its "(was …)" part, as the two "before unknown" rows
    // expect.
    if (!previous.isEmpty())
        row.PreviousHWAddr = mac(qPrintable(previous));
    TEventListModel model;
    // The ':' delimiter is the one the expected "(was 52:54:00:0A:0B:0C)" uses.
    model.SetEvents({row}, QLatin1Char(':'));
    QCOMPARE(model.Text(0, TEventListModel::ColEvent), expected);

    // In another language the kind is translated, and the MAC still stands in it.
    AppLanguage().SelectLanguage(QStringLiteral("German"));
    // The same model's text is read again after the switch, so Text takes its wording from the
    // language selected at the time of reading, not at SetEvents. English is restored at once so
    // later rows compare with English words.
    const QString german = model.Text(0, TEventListModel::ColEvent);
    AppLanguage().SelectLanguage(QStringLiteral("English"));
    // On failure the German text is printed; it must differ from the English one.
    QVERIFY2(german != expected, qPrintable(german));
    if (!previous.isEmpty())
        QVERIFY(german.contains(QStringLiteral("52:54:00:0A:0B:0C")));
}

void TestEventListModel::deviceShowsVendorAndComment()
{
    TEventRow row = makeEvent(0, TEventKind::New, "5254000A0B0C", "10.0.0.5", "cam");
    row.Vendor = QStringLiteral("Acme");
    row.Comment = QStringLiteral("hall\ncamera");
    TEventListModel model;
    // The second event, at minute 1, is newer, so it is shown first. It has no vendor, no comment
    // and no address, so its device text is the MAC alone and its address text is empty.
    model.SetEvents({row, makeEvent(1, TEventKind::New, "5254000A0B0D", nullptr, "")}, QLatin1Char('-'));
    // Device text joins MAC, vendor and comment with a middle dot; the comment's newline is shown
    // as a space.
    QCOMPARE(column(model, TEventListModel::ColDevice),
             QStringList(
                 {"52-54-00-0A-0B-0D", QStringLiteral("52-54-00-0A-0B-0C \u00b7 Acme \u00b7 hall camera")}));
    QCOMPARE(column(model, TEventListModel::ColIPAddress), QStringList({"", "10.0.0.5"}));
    // A null delimiter prints the MAC's digits without separators. The row's text changes without
    // calling SetEvents again.
    model.SetMACDelimiter(QChar());
    QCOMPARE(model.Text(1, TEventListModel::ColDevice),
             QStringLiteral("5254000A0B0C \u00b7 Acme \u00b7 hall camera"));
}

// Runs the test without a GUI application.
QTEST_GUILESS_MAIN(TestEventListModel)
#include "tst_eventlistmodel.moc"
