// The device export and import file on real files in a temporary folder.
#include "config/DateTimeFormat.h"
#include "config/DeviceFile.h"
#include "config/SettingsFile.h"
#include "config/StoredDateTime.h"
#include "lang/KesError.h"

#include <QDomDocument>
#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {

// As in the formatter tests, but with milliseconds, so the fixture can carry fractions of a second
// that the file drops.
TDateTime at(int y, int m, int d, int h = 0, int min = 0, int s = 0, int ms = 0)
{
    return DateTimeFromQt(QDateTime(QDate(y, m, d), QTime(h, min, s, ms)));
}

THWAddr mac(const char *text)
{
    return ParseHWAddr(QString::fromLatin1(text));
}

// Watch is left at its default here; fixture sets it afterwards for the one watched device.
TDeviceItem device(const char *address, bool known, const QString &comment, TDateTime lastSeen)
{
    TDeviceItem item;
    item.HWAddr = mac(address);
    item.Known = known;
    item.Comment = comment;
    item.LastSeen = lastSeen;
    return item;
}

// One device as "MAC known [watched] comment lastseen" for comparisons.
QString describe(const TDeviceItem &item)
{
    // ISODateWithMs is used so that a lost millisecond shows up as a different string in the
    // comparisons.
    return QStringLiteral("%1 %2%3 %4 %5")
        .arg(FormatHWAddr(item.HWAddr), item.Known ? QStringLiteral("known") : QStringLiteral("unknown"),
             item.Watch ? QStringLiteral(" watched") : QString(), item.Comment,
             DateTimeToQt(item.LastSeen).toString(Qt::ISODateWithMs));
}

QStringList describe(const TDeviceList &cache)
{
    QStringList lines;
    for (const TDeviceItem &item : cache)
        lines.append(describe(item));
    return lines;
}

// The regional text of a date-time, as settings files of earlier versions held it here.
QString regional(TDateTime value)
{
    // Uses the process locale, so these texts are read back only by a test run under the same
    // regional settings.
    return TDateTimeFormat().Format(value);
}

// An item element of the Cache section.
QByteArray item(int index, const char *address, const char *known, const QString &comment,
                const QString &lastSeen)
{
    // Elements are named Item0, Item1 and so on. Only the comment is escaped, so quotes and angle
    // brackets in it stay inside the attribute; address and Known go in as given, which lets rows
    // write malformed values.
    QByteArray xml = "<Item" + QByteArray::number(index) + " Known=\"" + known + "\" HWAddr=\"" + address +
                     "\" Comment=\"" + comment.toHtmlEscaped().toUtf8() + "\"";
    // A null string leaves LastSeen out entirely, which is how the rows make an item with no date.
    if (!lastSeen.isNull())
        xml += " LastSeen=\"" + lastSeen.toUtf8() + "\"";
    return xml + "/>";
}

// The cache the imports merge into.
TDeviceList fixture()
{
    // The times carry 250 and 999 milliseconds, and the printer comment holds XML special
    // characters and accented letters, so both escaping and second truncation are exercised.
    TDeviceList cache;
    cache.Add(device("001A2B3C4D5E", true, QStringLiteral("NAS"), at(2026, 3, 1, 10, 0, 5, 250)));
    // Only the first device is watched, which shows whether an update keeps the flag.
    cache[0].Watch = true;
    cache.Add(device("0050C2000001", false, QStringLiteral("printer <&\"> \u00e9\u00e8"),
                     at(2026, 2, 28, 23, 59, 59, 999)));
    cache.Add(device("F0DEF1000002", false, QString(), at(2025, 12, 24, 18, 30, 0)));
    return cache;
}

} // namespace

class TestDeviceFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void exportWritesOnlyTheCacheFromScratch();
    void roundTripLosesOnlyFractionsOfSeconds();
    void merge_data();
    void merge();
    void unreadableDatesAreCountedAndSaid();
    void brokenFileChangesNothing_data();
    void brokenFileChangesNothing();
    void importNeverWritesTheFile();
    void importCountsOnlyItemsThere();
    void longCommentsAreSkipped();
    void olderDatesCountedInTheSummary();
    void exportRefusesWhatIsNoDeviceFile_data();
    void exportRefusesWhatIsNoDeviceFile();

private:
    QString path(const char *name) const { return m_dir->filePath(QLatin1String(name)); }
    void write(const QString &fileName, const QByteArray &content);

    // Owned by the test object: init makes a fresh temporary folder before each test run, and
    // cleanup deletes it, removing the files written there.
    QTemporaryDir *m_dir = nullptr;
    TDeviceList m_cache;
};

void TestDeviceFile::init()
{
    m_dir = new QTemporaryDir;
    m_cache = fixture();
}

void TestDeviceFile::cleanup()
{
    delete m_dir;
    m_dir = nullptr;
}

void TestDeviceFile::write(const QString &fileName, const QByteArray &content)
{
    QFile file(fileName);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

void TestDeviceFile::exportWritesOnlyTheCacheFromScratch()
{
    const QString fileName = path("devices.xml");
    // An existing file with another section and an extra Cache attribute; the export must replace
    // it rather than merge into it.
    write(fileName, "<CONFIG><General RescanFreq=\"5\"/><Cache Count=\"9\" Extra=\"x\"/></CONFIG>");
    ExportDevices(m_cache, fileName);

    QFile file(fileName);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QDomDocument document;
    QVERIFY(document.setContent(&file));
    const QDomElement root = document.documentElement();
    QCOMPARE(root.tagName(), QStringLiteral("CONFIG"));
    // A single child: the General section of the old file is gone.
    QCOMPARE(root.childNodes().count(), 1);
    const QDomElement cache = root.firstChildElement();
    QCOMPARE(cache.tagName(), QStringLiteral("Cache"));
    QCOMPARE(cache.attributes().count(), 1); // nothing of the old file
    QCOMPARE(cache.attribute("Count"), QStringLiteral("3"));
    QCOMPARE(cache.childNodes().count(), 3);
    // Items are numbered from 0, so Item1 is the fixture's second device, the printer.
    const QDomElement second = cache.firstChildElement("Item1");
    QCOMPARE(second.attribute("Known"), QStringLiteral("False"));
    QCOMPARE(second.attribute("HWAddr"), QStringLiteral("0050C2000001"));
    // Compared with the raw comment, so escaping on write and unescaping on read must give back
    // the original characters.
    QCOMPARE(second.attribute("Comment"), m_cache[1].Comment);
    // LastSeen is written in the stored form, not the regional text.
    QCOMPARE(second.attribute("LastSeen"), FormatStoredDateTime(m_cache[1].LastSeen));
    // The attributes in the order the settings file writes them.
    file.seek(0);
    QXmlStreamReader reader(&file);
    // Reads forward until Item1 starts, or stops at the end if it is missing, leaving the
    // attribute list empty.
    while (!(reader.isStartElement() && reader.name() == QLatin1String("Item1")) && !reader.atEnd())
        reader.readNext();
    QStringList names;
    for (const QXmlStreamAttribute &attribute : reader.attributes())
        names.append(attribute.name().toString());
    QCOMPARE(names, QStringList({"Known", "HWAddr", "Comment", "LastSeen"}));
}

void TestDeviceFile::roundTripLosesOnlyFractionsOfSeconds()
{
    const QString fileName = path("devices.xml");
    ExportDevices(m_cache, fileName);

    // Into an empty cache: the same devices, times to the whole second.
    TDeviceList fresh;
    const TDeviceImportResult result = ImportDevices(fresh, fileName);
    QCOMPARE(result.Items, 3);
    QCOMPARE(result.Added, 3);
    QCOMPARE(result.Skipped, 0);
    TDeviceList expected = m_cache;
    // The expected cache is the fixture with milliseconds cut off, since the file keeps whole
    // seconds only.
    for (qsizetype i = 0; i < expected.Count(); ++i) {
        QDateTime moment = DateTimeToQt(expected[i].LastSeen);
        moment.setTime(QTime(moment.time().hour(), moment.time().minute(), moment.time().second()));
        expected[i].LastSeen = DateTimeFromQt(moment);
    }
    QCOMPARE(describe(fresh), describe(expected));

    // Into the cache it came from: nothing but the fractions changes.
    const TDeviceImportResult again = ImportDevices(m_cache, fileName);
    QCOMPARE(again.Updated, 3);
    QCOMPARE(again.Added, 0);
    QCOMPARE(describe(m_cache), describe(expected));
}

void TestDeviceFile::merge_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("expected"); // the whole cache afterwards
    QTest::addColumn<int>("added");
    QTest::addColumn<int>("updated");

    const TDateTime t1 = at(2026, 3, 5, 8, 0, 0);
    const TDateTime t2 = at(2026, 3, 6, 9, 30, 15);
    // A separate fixture copy, equal to the m_cache that init makes, gives the expected lines
    // before the test slot runs.
    const TDeviceList cache = fixture();
    const QString nas = describe(cache[0]);
    const QString printer = describe(cache[1]);
    const QString router = describe(cache[2]);

    QTest::newRow("new device appended")
        << "<CONFIG><Cache Count=\"1\">" + item(0, "AABBCC000001", "True", "tv", regional(t1)) +
               "</Cache></CONFIG>"
        << QStringList({nas, printer, router, describe(device("AABBCC000001", true, "tv", t1))}) << 1 << 0;

    // The imported item overwrites Known and the comment even with an empty one, and the device
    // keeps its first place in the list.
    QTest::newRow("known device imported as unknown with empty comment")
        << "<CONFIG><Cache Count=\"1\">" + item(0, "001A2B3C4D5E", "False", "", regional(t1)) +
               "</Cache></CONFIG>"
        << QStringList({describe(device("001A2B3C4D5E", false, "", t1)), printer, router}) << 0 << 1;

    // The lowercase address matches the one added just before it, so MAC matching ignores case:
    // one add, then one update with the later values.
    QTest::newRow("same MAC twice: the later item wins")
        << "<CONFIG><Cache Count=\"2\">" + item(0, "AABBCC000001", "True", "first", regional(t1)) +
               item(1, "aabbcc000001", "False", "second", regional(t2)) + "</Cache></CONFIG>"
        << QStringList({nas, printer, router, describe(device("AABBCC000001", false, "second", t2))}) << 1
        << 1;

    // Direction-override, isolate, mark and zero-width characters are dropped, leaving only the
    // visible text vt box.
    QTest::newRow("hidden characters leave imported comments")
        << "<CONFIG><Cache Count=\"1\">" +
               item(0, "AABBCC000001", "True", QString::fromUtf8("\u202Evt\u200B \u2066box\u2069\u200F"),
                    regional(t1)) +
               "</Cache></CONFIG>"
        << QStringList({nas, printer, router, describe(device("AABBCC000001", true, "vt box", t1))}) << 1
        << 0;

    QByteArray five;
    for (int i = 0; i < 5; ++i)
        five +=
            item(i, QByteArray("AABBCC00000" + QByteArray::number(i)).constData(), "True", "", regional(t1));
    // Count caps the read at two items even though five are present.
    QTest::newRow("Count 2 with five items: two read")
        << "<CONFIG><Cache Count=\"2\">" + five + "</Cache></CONFIG>"
        << QStringList({nas, printer, router, describe(device("AABBCC000000", true, "", t1)),
                        describe(device("AABBCC000001", true, "", t1))})
        << 2 << 0;

    // Every section but Cache is ignored. The router already in the cache is updated in place at
    // index 2, and the phone is appended.
    QTest::newRow("settings file of another installation: only its devices")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CONFIG>\n"
           "  <General RescanFreq=\"5\" IfName=\"wlan0\" Language=\"German\"/>\n"
           "  <DevMan SortColumn=\"2\" SortDesc=\"True\"/>\n"
           "  <Advanced MailServer=\"mail.example.test\" EnableMail=\"True\"/>\n"
           "  <Cache Count=\"2\">\n    " +
               item(0, "F0DEF1000002", "True", "router", regional(t2)) + "\n    " +
               item(1, "AABBCC000009", "False", "phone", regional(t1)) +
               "\n  </Cache>\n  <View MACDelimiter=\":\"/>\n</CONFIG>\n"
        << QStringList({nas, printer, describe(device("F0DEF1000002", true, "router", t2)),
                        describe(device("AABBCC000009", false, "phone", t1))})
        << 1 << 1;

    // A file without a Cache section is no error and changes nothing.
    QTest::newRow("no Cache section") << QByteArray("<CONFIG><General RescanFreq=\"5\"/></CONFIG>")
                                      << QStringList({nas, printer, router}) << 0 << 0;

    QTest::newRow("malformed HWAddr merges as 00-00-00-00-00-00")
        << "<CONFIG><Cache Count=\"1\">" + item(0, "12345", "True", "odd", regional(t1)) + "</Cache></CONFIG>"
        << QStringList({nas, printer, router, describe(device("000000000000", true, "odd", t1))}) << 1 << 0;
}

void TestDeviceFile::merge()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, expected);
    QFETCH(int, added);
    QFETCH(int, updated);
    const QString fileName = path("import.xml");
    write(fileName, content);

    const TDeviceImportResult result = ImportDevices(m_cache, fileName);
    QCOMPARE(describe(m_cache), expected);
    QCOMPARE(result.Added, added);
    QCOMPARE(result.Updated, updated);
    // No merge row skips any item, so the skipped message must be empty in each.
    QCOMPARE(result.Skipped, 0);
    QVERIFY(ImportSkippedMessage(result).isEmpty());
}

void TestDeviceFile::unreadableDatesAreCountedAndSaid()
{
    // Written under German regional formats, which this locale (en_US) does not read; one item
    // without any date; one readable.  The same file written in ISO 8601 imports whole.
    const TDateTime t1 = at(2026, 3, 5, 8, 0, 0);
    const TDateTime t2 = at(2026, 3, 13, 14, 0, 0);
    const QString german = TDateTimeFormat(QLocale(QLocale::German, QLocale::Germany)).Format(t2);
    // Confirms the premise: the regional reader of this run cannot read the German text.
    QVERIFY(!TDateTimeFormat().Parse(german));
    // Items 0 and 1 get the date under test, item 2 has none, and item 3 always has a date this
    // locale reads.
    const auto file = [&](const QString &date) {
        return "<CONFIG><Cache Count=\"4\">" + item(0, "AABBCC000001", "True", "a", date) +
               item(1, "001A2B3C4D5E", "False", "b", date) + item(2, "AABBCC000003", "True", "c", QString()) +
               item(3, "AABBCC000004", "True", "d", regional(t1)) + "</Cache></CONFIG>";
    };
    const QString fileName = path("regional.xml");
    write(fileName, file(german));
    const TDeviceList before = m_cache;

    const TDeviceImportResult result = ImportDevices(m_cache, fileName);
    QCOMPARE(result.Items, 4);
    // Both German dates and the missing date count as skipped; only item 3 is added.
    QCOMPARE(result.Skipped, 3);
    QCOMPARE(result.Added, 1);
    QCOMPARE(describe(m_cache),
             describe(before) + QStringList(describe(device("AABBCC000004", true, "d", t1))));
    QCOMPARE(ImportSkippedMessage(result),
             QStringLiteral("3 of 4 devices were not imported: their last-seen date could not be read."));

    // Starts again from the fixture and writes the same items with the stored ISO form of the
    // date.
    m_cache = before;
    write(fileName, file(FormatStoredDateTime(t2)));
    const TDeviceImportResult iso = ImportDevices(m_cache, fileName);
    QCOMPARE(iso.Skipped, 1); // only the item without a date
    // AABBCC000001 and AABBCC000004 are added; 001A2B3C4D5E matches the fixture's first device and
    // is updated.
    QCOMPARE(iso.Added, 2);
    QCOMPARE(iso.Updated, 1);
    QCOMPARE(describe(m_cache[0]), describe(device("001A2B3C4D5E", false, "b", t2)));
    // Index 3 is the first appended device, so new devices follow the file's order after the
    // existing ones.
    QCOMPARE(describe(m_cache[3]), describe(device("AABBCC000001", true, "a", t2)));
    QCOMPARE(ImportSkippedMessage(iso),
             QStringLiteral("1 of 4 devices were not imported: their last-seen date could not be read."));
}

void TestDeviceFile::brokenFileChangesNothing_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("message"); // a part of the error message
    // An empty message matches any text, so these rows only require that some message is given.
    QTest::newRow("not XML") << QByteArray("Known,HWAddr\nTrue,001A2B3C4D5E\n") << QString();
    QTest::newRow("truncated") << QByteArray("<CONFIG><Cache Count=\"1\"><Item0 Known=\"True\" HWA")
                               << QString();
    QTest::newRow("other root") << QByteArray("<settings><Cache Count=\"0\"/></settings>")
                                << QStringLiteral("root element");
    // Empty content means no file is written, so this row imports from a path that does not exist
    // and expects the file name in the message.
    QTest::newRow("missing file") << QByteArray() << QStringLiteral("broken.xml");
}

void TestDeviceFile::brokenFileChangesNothing()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    const QString fileName = path("broken.xml");
    if (!content.isEmpty())
        write(fileName, content);
    const QStringList before = describe(m_cache);
    try {
        ImportDevices(m_cache, fileName);
        QFAIL("no error");
    } catch (const KesError &error) {
        QVERIFY(!error.message().isEmpty());
        QVERIFY2(error.message().contains(message), qPrintable(error.message()));
    }
    // Even when reading fails part way, as in the truncated row, the cache must be exactly as
    // before.
    QCOMPARE(describe(m_cache), before);
}

void TestDeviceFile::importNeverWritesTheFile()
{
    const QString fileName = path("other.xml");
    // Known written as TRUE and the General section placed after Cache; the check is only that the
    // file's bytes stay untouched.
    const QByteArray content = "<CONFIG><Cache Count=\"1\">" +
                               item(0, "AABBCC000001", "TRUE", "x", regional(at(2026, 1, 2, 3, 4, 5))) +
                               "</Cache><General RescanFreq=\"5\"/></CONFIG>";
    write(fileName, content);
    ImportDevices(m_cache, fileName);
    QFile file(fileName);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), content);
}

// A count far above the items present names items that are not there: they are not counted.
void TestDeviceFile::importCountsOnlyItemsThere()
{
    const QString fileName = path("one.xml");
    // Count is the largest int, but there is only one item; Items counts what was actually found.
    write(fileName, "<CONFIG><Cache Count=\"2147483647\">" +
                        item(0, "AABBCC000001", "True", "x", FormatStoredDateTime(at(2026, 1, 2))) +
                        "</Cache></CONFIG>");
    const TDeviceImportResult result = ImportDevices(m_cache, fileName);
    QCOMPARE(result.Items, 1);
    QCOMPARE(result.Added, 1);
    QCOMPARE(result.Skipped, 0);
    QCOMPARE(ImportSkippedMessage(result), QString());
}

// Comments have one limit; longer ones are items left out, with a message of their own.
void TestDeviceFile::olderDatesCountedInTheSummary()
{
    // A later date over an earlier one is the usual merge; an earlier one over a later one
    // moves the device back in time, and the summary counts it.
    const TDateTime t1 = at(2026, 3, 1, 8, 0, 0);
    // The first cached device is seen later than its imported date, and the second earlier, so
    // only the first moves back in time.
    const TDateTime t2 = at(2026, 3, 9, 8, 0, 0);
    TDeviceList cache;
    cache.Add(device("AABBCC000001", true, "seen late", t2));
    cache.Add(device("AABBCC000002", true, "seen early", t1));
    const QString fileName = path("older.xml");
    write(fileName, "<CONFIG><Cache Count=\"3\">" + item(0, "AABBCC000001", "True", "", regional(t1)) +
                        item(1, "AABBCC000002", "True", "", regional(t2)) +
                        item(2, "AABBCC000003", "False", "", regional(t1)) + "</Cache></CONFIG>");
    const TDeviceImportResult result = ImportDevices(cache, fileName);
    // The two existing devices are updated and the third is new; only the update to an earlier
    // date counts as Older.
    QCOMPARE(result.Updated, 2);
    QCOMPARE(result.Added, 1);
    QCOMPARE(result.Older, 1);
    // The earlier imported date replaces the later one; import does not keep the later of the two.
    QCOMPARE(cache[0].LastSeen, t1);
    // The first line's merged count is Added plus Updated: 1 + 2 = 3.
    QCOMPARE(ImportSummaryMessage(result),
             QStringLiteral("3 devices were merged and 0 skipped.\n"
                            "1 of them now have an older last-seen date than before."));
}

void TestDeviceFile::longCommentsAreSkipped()
{
    const QString date = FormatStoredDateTime(at(2026, 1, 2));
    const QString fileName = path("long.xml");
    // Exactly MaxCommentLength is kept; one more and 50000 characters are skipped for the comment,
    // and the last item is skipped for its missing date.
    write(fileName, "<CONFIG><Cache Count=\"4\">" +
                        item(0, "AABBCC000001", "True", QString(MaxCommentLength, 'a'), date) +
                        item(1, "AABBCC000002", "True", QString(MaxCommentLength + 1, 'b'), date) +
                        item(2, "001A2B3C4D5E", "True", QString(50000, 'c'), date) +
                        item(3, "AABBCC000004", "True", "d", QString()) + "</Cache></CONFIG>");
    const TDeviceList before = m_cache;
    const TDeviceImportResult result = ImportDevices(m_cache, fileName);
    QCOMPARE(result.Items, 4);
    QCOMPARE(result.Added, 1);
    QCOMPARE(result.SkippedComments, 2);
    QCOMPARE(result.Skipped, 1);
    // Only the item at the limit is appended; the overlong comment aimed at the existing
    // 001A2B3C4D5E leaves that device untouched.
    QCOMPARE(describe(m_cache),
             describe(before) + QStringList(describe(device(
                                    "AABBCC000001", true, QString(MaxCommentLength, 'a'), at(2026, 1, 2)))));
    // Each reason gets its own line, with the date reason first.
    QCOMPARE(
        ImportSkippedMessage(result),
        QStringLiteral("1 of 4 devices were not imported: their last-seen date could not be read.\n"
                       "2 of 4 devices were not imported: their comment is longer than 4096 characters."));
    // An empty result means the comment is accepted.
    QCOMPARE(CommentProblem(QString(MaxCommentLength, 'a')), QString());
    QCOMPARE(CommentProblem(QString(MaxCommentLength + 1, 'a')),
             QStringLiteral("A comment may be at most 4096 characters long."));
}

// An export never replaces a device node, a FIFO or the settings file in use.
void TestDeviceFile::exportRefusesWhatIsNoDeviceFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("FIFO") << "fifo";
    QTest::newRow("character device") << "device";
    QTest::newRow("the settings file") << "settings";
    QTest::newRow("the settings file through a link") << "link";
}

void TestDeviceFile::exportRefusesWhatIsNoDeviceFile()
{
    QFETCH(QString, kind);
    // The settings file lives in the temporary folder, and the scope guard clears the path again
    // on every way out, including a skip or a failed check.
    const QString settings = path("Kestrone.cfg");
    write(settings, "<CONFIG><General RescanFreq=\"5\"/></CONFIG>");
    SetSettingsFilePath(settings);
    const auto restore = qScopeGuard([] { SetSettingsFilePath(QString()); });
    QString target = path("target");
    const QByteArray encoded = QFile::encodeName(target);
    // A FIFO is made at the target; a device node only if mknod succeeds, and otherwise the row is
    // skipped; the settings row aims at the settings file itself; the link row puts a symbolic
    // link to it at the target.
    if (kind == "fifo")
        QCOMPARE(::mkfifo(encoded.constData(), 0600), 0);
    else if (kind == "device" && ::mknod(encoded.constData(), S_IFCHR | 0600, makedev(1, 3)) != 0)
        QSKIP("device nodes can only be made as root");
    else if (kind == "settings")
        target = settings;
    else if (kind == "link")
        QVERIFY(QFile::link(settings, target));
    // Type and inode are taken before and after, so the check fails if the target was replaced by
    // a new file, not just if it was written to.
    struct stat before = {};
    QCOMPARE(::stat(QFile::encodeName(target).constData(), &before), 0);
    QVERIFY_THROWS_EXCEPTION(KesError, ExportDevices(m_cache, target));
    struct stat after = {};
    QCOMPARE(::stat(QFile::encodeName(target).constData(), &after), 0);
    QCOMPARE(after.st_mode, before.st_mode);
    QCOMPARE(after.st_ino, before.st_ino);
    // In every row the settings file must keep its original bytes.
    QFile file(settings);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("<CONFIG><General RescanFreq=\"5\"/></CONFIG>"));
}

QTEST_GUILESS_MAIN(TestDeviceFile)
#include "tst_devicefile.moc"
