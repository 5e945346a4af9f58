/*
 * Checks the text form in which dates and times are stored. FormatStoredDateTime must write local
 * time to the second with a numeric offset. ParseStoredDateTime must accept another offset, Z, no
 * offset or a fraction, and give back the same moment, or std::nullopt for any other shape. The
 * last test writes moments through TXMLConfig under one locale and reads them under another, so
 * the stored form must not depend on QLocale. Expected values come from the helper at, so they
 * follow the Berlin zone the test runs in.
 */
#include "config/StoredDateTime.h"
#include "config/XMLConfig.h"

#include <QTemporaryDir>
#include <QtTest>

// Runs in Europe/Berlin (see CMakeLists.txt): +01:00 in winter, +02:00 in summer.
namespace {

// Builds an expected value from a local wall-clock date and time through MakeDateTime; at(2026, 3,
// 10) is local midnight on that day.
TDateTime at(int y, int m, int d, int h = 0, int min = 0, int s = 0)
{
    return MakeDateTime(QDate(y, m, d), QTime(h, min, s));
}

} // namespace

class TestStoredDateTime : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void written_data();
    void written();
    void read_data();
    void read();
    void unreadable_data();
    void unreadable();
    void survivesEveryLocalePair_data();
    void survivesEveryLocalePair();
};

void TestStoredDateTime::written_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    // The written text keeps the local clock time and appends the offset in force on that day:
    // +01:00 in December, +02:00 in July.
    QTest::newRow("winter") << at(2026, 12, 13, 22, 2, 15) << "2026-12-13T22:02:15+01:00";
    QTest::newRow("summer") << at(2026, 7, 1, 8, 0, 1) << "2026-07-01T08:00:01+02:00";
    QTest::newRow("midnight keeps its time") << at(2026, 3, 10) << "2026-03-10T00:00:00+01:00";
    // 0.4 / 86400 adds 0.4 s to a value counted in days; the text stops at whole seconds, so this
    // value does not come back exactly.
    QTest::newRow("milliseconds dropped")
        << at(2026, 3, 10, 1, 2, 3) + 0.4 / 86400 << "2026-03-10T01:02:03+01:00";
}

void TestStoredDateTime::written()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(FormatStoredDateTime(value), text);
    // Parsing the expected text and writing it again must give the same text, so a value survives
    // being read and saved again.
    QCOMPARE(FormatStoredDateTime(*ParseStoredDateTime(text)), text);
}

void TestStoredDateTime::read_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");
    QTest::newRow("this zone") << "2026-12-13T22:02:15+01:00" << at(2026, 12, 13, 22, 2, 15);
    // 21:02:15Z and 16:02:15-05:00 name the same moment as 22:02:15+01:00, so the parser converts
    // to local time instead of keeping the written clock time.
    QTest::newRow("UTC as Z") << "2026-12-13T21:02:15Z" << at(2026, 12, 13, 22, 2, 15);
    QTest::newRow("another zone") << "2026-12-13T16:02:15-05:00" << at(2026, 12, 13, 22, 2, 15);
    QTest::newRow("offset without colon") << "2026-12-13T22:02:15+0100" << at(2026, 12, 13, 22, 2, 15);
    QTest::newRow("fraction of a second") << "2026-12-13T22:02:15.250+01:00" << at(2026, 12, 13, 22, 2, 15);
    // With no offset the text is taken as local time.
    QTest::newRow("no offset: local") << "2026-12-13T22:02:15" << at(2026, 12, 13, 22, 2, 15);
    // 25 October 2026: the clocks go back from 03:00 CEST to 02:00 CET, so 02:30 comes twice.
    QTest::newRow("repeated hour, first") << "2026-10-25T02:30:00+02:00" << at(2026, 10, 25, 2, 30);
    // Both offsets of the repeated 02:30, and 00:30Z in the next row, are expected to read as the
    // one value at(2026, 10, 25, 2, 30).
    QTest::newRow("repeated hour, second") << "2026-10-25T02:30:00+01:00" << at(2026, 10, 25, 2, 30);
    QTest::newRow("repeated hour from UTC") << "2026-10-25T00:30:00Z" << at(2026, 10, 25, 2, 30);
}

void TestStoredDateTime::read()
{
    QFETCH(QString, text);
    QFETCH(double, value);
    const std::optional<TDateTime> read = ParseStoredDateTime(text);
    QVERIFY(read);
    QCOMPARE(DateTimeToQt(*read), DateTimeToQt(value));
}

void TestStoredDateTime::unreadable_data()
{
    QTest::addColumn<QString>("text");
    // Every row here must give std::nullopt rather than a partly read or guessed value.
    QTest::newRow("empty") << "";
    QTest::newRow("regional") << "13.12.2026 22:02:15";
    QTest::newRow("no seconds") << "2026-12-13T22:02+01:00";
    QTest::newRow("month 13") << "2026-13-01T00:00:00+01:00";
    QTest::newRow("hour 24") << "2026-12-13T24:00:00+01:00";
    QTest::newRow("offset hour 24") << "2026-12-13T22:02:15+24:00";
    QTest::newRow("trailing text") << "2026-12-13T22:02:15+01:00 x";
    // Leading blanks are not skipped, however many there are.
    QTest::newRow("a long run of blanks") << QString(100000, ' ') + "2026-12-13T22:02:15+01:00";
}

void TestStoredDateTime::unreadable()
{
    QFETCH(QString, text);
    QCOMPARE(ParseStoredDateTime(text), std::nullopt);
}

void TestStoredDateTime::survivesEveryLocalePair_data()
{
    QTest::addColumn<QString>("writer");
    QTest::addColumn<QString>("reader");
    // Six locales with differing date formats, the C locale among them; every writer is paired
    // with every reader, giving 36 rows.
    const QStringList locales = {"de_DE", "en_US", "en_GB", "fr_FR", "ja_JP", "C"};
    for (const QString &writer : locales) {
        for (const QString &reader : locales)
            QTest::addRow("%s to %s", qPrintable(writer), qPrintable(reader)) << writer << reader;
    }
}

void TestStoredDateTime::survivesEveryLocalePair()
{
    QFETCH(QString, writer);
    QFETCH(QString, reader);
    QTemporaryDir dir;
    const QString fileName = dir.filePath("k.cfg");
    // The moments cover winter, summer, the repeated hour, a local midnight and a year before
    // 1900, each under its own key T/At0 to T/At5.
    const QList<TDateTime> moments = {
        at(2026, 12, 13, 22, 2, 15), at(2026, 3, 4, 5, 6, 7), at(1999, 12, 31, 23, 59, 59),
        at(2026, 10, 25, 2, 30),     at(2026, 3, 10),         at(1850, 6, 1, 12)};
    {
        // The writer lives in its own block, so it is gone before the reader opens the file it
        // flushed.
        TXMLConfig store;
        store.SetLocale(QLocale(writer));
        store.Create(fileName);
        for (qsizetype i = 0; i < moments.size(); ++i)
            store.SetDateTime(QStringLiteral("T/At%1").arg(i), moments[i]);
        store.Flush();
    }
    TXMLConfig store;
    store.SetLocale(QLocale(reader));
    store.Open(fileName);
    // GetDateTime must return exactly the moment written, whatever the reader's locale.
    for (qsizetype i = 0; i < moments.size(); ++i)
        QCOMPARE(store.GetDateTime(QStringLiteral("T/At%1").arg(i)), std::optional<TDateTime>(moments[i]));
}

QTEST_GUILESS_MAIN(TestStoredDateTime)
#include "tst_storeddatetime.moc"
