/*
 * Checks TXMLConfig, a key-value store kept in an XML file whose root element is CONFIG. A key
 * such as Cache/Item3/Known names nested elements and ends in an attribute. A store starts with
 * Create for a new file or Open for an existing one, is read and filled through the typed Get and
 * Set calls, and is written by Flush, which clears Modified. The tests fix how values turn into
 * text and back, when a change counts, what a save keeps, the encoding and rights of the file
 * written, and which files Open must refuse with a KesError that names the file. Each test works
 * in a fresh temporary folder made by init.
 */
#include "config/XMLConfig.h"
#include "lang/KesError.h"

#include <QDomDocument>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <sys/sysmacros.h>

class TestXMLConfig : public QObject
{
    Q_OBJECT

private:
    // Each file name is resolved inside the current test's own folder, so tests never see each
    // other's files.
    QString path(const QString &name) const { return m_dir->filePath(name); }
    void writeFile(const QString &name, const QByteArray &content)
    {
        QFile file(path(name));
        // A failing QVERIFY returns only from this helper, but the failure is still recorded for
        // the running test.
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    QByteArray readFile(const QString &name)
    {
        QFile file(path(name));
        // A file that cannot be opened reads as empty, which then fails the caller's comparisons.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Replaced before each test, so the previous folder and its files are removed when the old
    // QTemporaryDir is destroyed.
    std::unique_ptr<QTemporaryDir> m_dir;

private Q_SLOTS:
    // QtTest calls init before every test function, and again for each data row.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    void keysBecomeNestedElementsInFirstWriteOrder();
    void reading_data();
    void reading();
    void writing();
    void changedOnlyWhenTextDiffers();
    void flushWithoutChangeLeavesFileAlone();
    void unknownContentSurvives();
    void doctypeKeptAcrossSaves();
    void textsRoundTrip_data();
    void textsRoundTrip();
    void newFileIsOwnerOnly();
    void brokenFilesRefused_data();
    void brokenFilesRefused();
    void onlyRegularFilesAreRead_data();
    void onlyRegularFilesAreRead();
    void identityTakenFromWhatWasRead();
    void unwritableFolderFails();
    void firstOfTwinElementsIsUsed();
    void foreignEncodingRewrittenAsUtf8();
};

void TestXMLConfig::keysBecomeNestedElementsInFirstWriteOrder()
{
    TXMLConfig store;
    store.Create(path("a.cfg"));
    store.SetInteger("General/RescanFreq", 30);
    store.SetText("View/MACDelim", "-");
    store.SetBoolean("Cache/Item3/Known", true);
    store.SetText("General/IfName", "eth0"); // General exists: no second element
    store.Flush();

    const QByteArray content = readFile("a.cfg");
    // Flush writes an XML declaration naming UTF-8 ahead of the root.
    QVERIFY(content.startsWith("<?xml version=\"1.0\" encoding=\"utf-8\"?>"));
    QDomDocument document;
    QVERIFY(document.setContent(content));
    const QDomElement root = document.documentElement();
    QCOMPARE(root.tagName(), QString("CONFIG"));
    QStringList order;
    for (QDomElement e = root.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        order << e.tagName();
    // Top-level elements appear in the order their first key was set.
    QCOMPARE(order, QStringList({"General", "View", "Cache"}));
    QCOMPARE(root.firstChildElement("General").attribute("RescanFreq"), QString("30"));
    QCOMPARE(root.firstChildElement("General").attribute("IfName"), QString("eth0"));
    // A boolean is written as True, with a capital letter.
    QCOMPARE(root.firstChildElement("Cache").firstChildElement("Item3").attribute("Known"), QString("True"));
}

void TestXMLConfig::reading_data()
{
    // The attribute's raw text (null: attribute absent), then what each reader gives with the
    // defaults 7, true and "dflt".
    QTest::addColumn<QString>("raw");
    QTest::addColumn<int>("integer");
    QTest::addColumn<bool>("boolean");
    QTest::addColumn<QString>("text");
    QTest::newRow("absent") << QString() << 7 << true << "dflt";
    // An empty attribute still exists: GetText returns the empty text, not the default, while the
    // integer and boolean readers fall back to their defaults.
    QTest::newRow("empty") << "" << 7 << true << "";
    QTest::newRow("number") << "42" << 42 << true << "42";
    QTest::newRow("negative") << "-5" << -5 << true << "-5";
    QTest::newRow("letters") << "abc" << 7 << true << "abc";
    // A number outside int's range reads as the default, not as a cut-down number.
    QTest::newRow("too big") << "99999999999" << 7 << true << "99999999999";
    // Booleans are read case-insensitively, but only true and false count; yes and 1 fall back to
    // the default.
    QTest::newRow("TRUE") << "TRUE" << 7 << true << "TRUE";
    QTest::newRow("fAlSe") << "fAlSe" << 7 << false << "fAlSe";
    QTest::newRow("yes") << "yes" << 7 << true << "yes";
    QTest::newRow("1") << "1" << 1 << true << "1";
}

void TestXMLConfig::reading()
{
    QFETCH(QString, raw);
    QFETCH(int, integer);
    QFETCH(bool, boolean);
    QFETCH(QString, text);
    QByteArray xml = "<?xml version=\"1.0\"?><CONFIG><G ";
    if (!raw.isNull())
        xml += "V=\"" + raw.toUtf8() + "\"";
    xml += "/></CONFIG>";
    writeFile("r.cfg", xml);

    TXMLConfig store;
    store.Open(path("r.cfg"));
    QCOMPARE(store.HasKey("G/V"), !raw.isNull());
    QCOMPARE(store.GetInteger("G/V", 7), integer);
    QCOMPARE(store.GetBoolean("G/V", true), boolean);
    QCOMPARE(store.GetText("G/V", "dflt"), text);
    // The other boolean default, so that "true"/"false" are shown to be read, not defaulted.
    if (raw.compare("true", Qt::CaseInsensitive) == 0 || raw.compare("false", Qt::CaseInsensitive) == 0)
        QCOMPARE(store.GetBoolean("G/V", false), boolean);
    else
        QCOMPARE(store.GetBoolean("G/V", false), false);
    // Reading, even when defaults are returned, never marks the store modified.
    QVERIFY(!store.Modified());
}

void TestXMLConfig::writing()
{
    TXMLConfig store;
    store.Create(path("w.cfg"));
    store.SetInteger("A/Neg", -12);
    store.SetBoolean("A/Yes", true);
    store.SetBoolean("A/No", false);
    store.SetText("A/Empty", "");
    // GetText already gives the texts the typed setters made, before any Flush.
    QCOMPARE(store.GetText("A/Neg"), QString("-12"));
    QCOMPARE(store.GetText("A/Yes"), QString("True"));
    QCOMPARE(store.GetText("A/No"), QString("False"));
    QVERIFY(store.HasKey("A/Empty"));
    QCOMPARE(store.GetText("A/Empty", "dflt"), QString(""));
}

void TestXMLConfig::changedOnlyWhenTextDiffers()
{
    writeFile("c.cfg", "<CONFIG><General RescanFreq=\"30\" Flag=\"true\" Empty=\"\"/></CONFIG>");
    TXMLConfig store;
    store.Open(path("c.cfg"));
    // Setting the texts already stored, 30 and an empty text, is no change.
    store.SetInteger("General/RescanFreq", 30);
    store.SetText("General/Empty", "");
    QVERIFY(!store.Modified());
    store.SetBoolean("General/Flag", true); // "true" becomes "True": a different text
    QVERIFY(store.Modified());
    store.Flush();
    QVERIFY(!store.Modified());
    store.SetText("General/Missing", ""); // a new attribute, even empty, is a change
    QVERIFY(store.Modified());
    store.Flush();
    store.SetInteger("General/RescanFreq", 31);
    QVERIFY(store.Modified());
}

void TestXMLConfig::flushWithoutChangeLeavesFileAlone()
{
    // The extra blanks and single quotes would not survive a rewrite, so an unchanged file shows
    // that Flush did not write it.
    const QByteArray original = "<CONFIG>\n<General   RescanFreq='30'/>\n</CONFIG>\n";
    writeFile("u.cfg", original);
    // An old modification time makes a rewrite visible even within the same second.
    const QDateTime old(QDate(2001, 2, 3), QTime(4, 5, 6));
    {
        QFile file(path("u.cfg"));
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(old, QFileDevice::FileModificationTime));
    }
    TXMLConfig store;
    store.Open(path("u.cfg"));
    store.SetInteger("General/RescanFreq", 30);
    store.Flush();
    QCOMPARE(readFile("u.cfg"), original);
    QCOMPARE(QFileInfo(path("u.cfg")).lastModified(), old);
}

void TestXMLConfig::unknownContentSurvives()
{
    writeFile("k.cfg", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                       "<CONFIG>\n"
                       "  <!-- kept by hand -->\n"
                       "  <General RescanFreq=\"5\" Extra=\"keep me\"/>\n"
                       "  <Plugin x=\"1\"><Deep y=\"2\">some text</Deep></Plugin>\n"
                       "</CONFIG>\n");
    TXMLConfig store;
    store.Open(path("k.cfg"));
    store.SetInteger("General/RescanFreq", 6);
    store.SetText("New/Key", "v");
    store.Flush();

    TXMLConfig again;
    again.Open(path("k.cfg"));
    QCOMPARE(again.GetInteger("General/RescanFreq", 0), 6);
    QCOMPARE(again.GetText("General/Extra"), QString("keep me"));
    // Deeper elements are reached with longer keys, such as Plugin/Deep/y.
    QCOMPARE(again.GetText("Plugin/x"), QString("1"));
    QCOMPARE(again.GetText("Plugin/Deep/y"), QString("2"));
    QCOMPARE(again.GetText("New/Key"), QString("v"));
    const QByteArray content = readFile("k.cfg");
    QVERIFY(content.contains("<!-- kept by hand -->"));
    QVERIFY(content.contains("some text"));
    // A new element goes after the existing ones, so Plugin stays ahead of New.
    QVERIFY(content.indexOf("<Plugin") < content.indexOf("<New"));
}

void TestXMLConfig::doctypeKeptAcrossSaves()
{
    writeFile("d.cfg", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                       "<!DOCTYPE CONFIG>\n"
                       "<CONFIG>\n"
                       "  <General RescanFreq=\"5\"/>\n"
                       "</CONFIG>\n");
    QByteArray first;
    for (int save = 1; save <= 5; ++save) {
        TXMLConfig store;
        store.Open(path("d.cfg"));
        // 5 + save % 2 gives 6, 5, 6, 5, 6, so every save changes a value and is really written;
        // the values have one digit each, so equal file sizes show that nothing, such as a second
        // DOCTYPE, piles up.
        store.SetInteger("General/RescanFreq", 5 + save % 2);
        store.Flush();
        const QByteArray content = readFile("d.cfg");
        QVERIFY(content.contains("<!DOCTYPE CONFIG>"));
        if (save == 1)
            first = content;
        else // the file does not grow from save to save
            QCOMPARE(content.size(), first.size());
    }
}

void TestXMLConfig::textsRoundTrip_data()
{
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("readBack");
    // Markup characters in a value are escaped when written and come back unchanged.
    QTest::newRow("markup") << "<a href=\"x\">&amp; 'q'</a>"
                            << "<a href=\"x\">&amp; 'q'</a>";
    // Line breaks, \r\n among them, come back as written, so they must be escaped: XML would
    // otherwise turn line breaks inside an attribute value into blanks.
    QTest::newRow("line breaks") << "line 1\nline 2\r\nline 3"
                                 << "line 1\nline 2\r\nline 3";
    QTest::newRow("tab and blanks") << "  a\tb  "
                                    << "  a\tb  ";
    QTest::newRow("non-ASCII") << QString::fromUtf8("Büro – 東京 🙂")
                               << QString::fromUtf8("Büro – 東京 🙂");
    // A page title off the network may hold characters XML 1.0 cannot carry; they are left out
    // rather than written into a file that would no longer read.
    QTest::newRow("control characters") << QString("a\x01"
                                                   "b\x1f"
                                                   "c")
                                        << "abc";
    // A lone surrogate and U+FFFF are not allowed in XML either and are dropped in the same way.
    QTest::newRow("lone surrogate") << QString("x") + QChar(0xD800) + "y"
                                    << "xy";
    QTest::newRow("noncharacter") << QString("x") + QChar(0xFFFF) + "y"
                                  << "xy";
}

void TestXMLConfig::textsRoundTrip()
{
    QFETCH(QString, written);
    QFETCH(QString, readBack);
    TXMLConfig store;
    store.Create(path("t.cfg"));
    store.SetText("Cache/Item0/Comment", written);
    store.Flush();
    TXMLConfig again;
    again.Open(path("t.cfg"));
    QCOMPARE(again.GetText("Cache/Item0/Comment"), readBack);
    // Writing the same text again is no change.
    again.SetText("Cache/Item0/Comment", written);
    // This holds for the rows that lose characters too: a\x01b\x1fc set over a stored abc is no
    // change.
    QVERIFY(!again.Modified());
}

void TestXMLConfig::newFileIsOwnerOnly()
{
    // Returns the file's permission bits, or -1 when stat fails.
    const auto mode = [this](const char *name) {
        struct stat info
        {
        };
        // & 07777 keeps the permission, setuid, setgid and sticky bits and drops the file type.
        return ::stat(QFile::encodeName(path(name)).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
    };
    TXMLConfig store;
    store.Create(path("p.cfg"));
    store.SetText("A/B", "c");
    store.Flush();
    // A new file is 0600: read and write for the owner only.
    QCOMPARE(mode("p.cfg"), 0600);

    // A file with wider rights (a copy, a restored backup) is written back owner only: it may
    // hold the mail password.
    QVERIFY(::chmod(QFile::encodeName(path("p.cfg")).constData(), 0644) == 0);
    // The changed value makes Flush write, and the rights are narrowed again although the file
    // already existed.
    store.SetText("A/B", "d");
    store.Flush();
    QCOMPARE(mode("p.cfg"), 0600);
}

void TestXMLConfig::brokenFilesRefused_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("message");
    // An empty message means that any error naming the file will do.
    QTest::newRow("not XML") << QByteArray("General/RescanFreq=30") << "";
    QTest::newRow("truncated") << QByteArray("<CONFIG><General RescanFreq=\"3") << "";
    QTest::newRow("two roots") << QByteArray("<CONFIG/><CONFIG/>") << "";
    QTest::newRow("wrong root") << QByteArray("<SETTINGS><General/></SETTINGS>")
                                << "XML file has wrong root element name";
    // The root name is compared case-sensitively.
    QTest::newRow("root case") << QByteArray("<config/>") << "XML file has wrong root element name";
    // A small file must not expand into gigabytes: no entity declarations, no value over the bound.
    const QByteArray entity = "<!DOCTYPE CONFIG [<!ENTITY e \"" + QByteArray(4000, 'x') + "\">]>";
    // 1000 references to a 4000-character entity would expand to 4,000,000 characters from a file
    // of about 7 KB.
    QTest::newRow("entity in an attribute")
        << entity + "<CONFIG><Cache Comment=\"" + QByteArray("&e;").repeated(1000) + "\"/></CONFIG>"
        << "";
    QTest::newRow("entity in text") << entity + "<CONFIG><Cache>" + QByteArray("&e;").repeated(1000) +
                                           "</Cache></CONFIG>"
                                    << "";
    // An entity naming an outside file must be refused as well, so Open reads no file other than
    // the configuration.
    QTest::newRow("external entity")
        << QByteArray("<!DOCTYPE CONFIG [<!ENTITY e SYSTEM \"/etc/hostname\">]><CONFIG/>") << "";
    // One character past TXMLConfig::MaxValueLength is enough to refuse the file, in an attribute
    // and in element text alike.
    QTest::newRow("attribute over the bound")
        << "<CONFIG><Cache Comment=\"" + QByteArray(TXMLConfig::MaxValueLength + 1, 'x') + "\"/></CONFIG>"
        << "";
    QTest::newRow("text over the bound")
        << "<CONFIG><Cache>" + QByteArray(TXMLConfig::MaxValueLength + 1, 'x') + "</Cache></CONFIG>"
        << "";
}

void TestXMLConfig::brokenFilesRefused()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    writeFile("b.cfg", content);
    TXMLConfig store;
    try {
        store.Open(path("b.cfg"));
        // QFAIL returns from the test, so the checks after the catch run only when Open threw.
        QFAIL("no error");
    } catch (const KesError &error) {
        // Which file, whatever went wrong.
        QVERIFY2(error.message().contains(path("b.cfg")), qPrintable(error.message()));
        if (!message.isEmpty())
            QVERIFY2(error.message().contains(message), qPrintable(error.message()));
    }
    // The store is left empty and usable.
    QCOMPARE(store.GetText("General/RescanFreq", "none"), QString("none"));
    // FileName keeps the path even though Open failed.
    QCOMPARE(store.FileName(), path("b.cfg"));
}

// A FIFO would block the reader for ever, a device would be read without end or renamed as a
// malformed file: neither is opened.
void TestXMLConfig::onlyRegularFilesAreRead_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("FIFO") << "fifo";
    QTest::newRow("folder") << "folder";
    QTest::newRow("character device") << "device";
}

void TestXMLConfig::onlyRegularFilesAreRead()
{
    QFETCH(QString, kind);
    const QString name = path("x.cfg");
    const QByteArray encoded = QFile::encodeName(name);
    if (kind == "fifo")
        QCOMPARE(::mkfifo(encoded.constData(), 0600), 0);
    else if (kind == "folder")
        QVERIFY(QDir().mkdir(name));
    else if (::mknod(encoded.constData(), S_IFCHR | 0600, makedev(1, 3)) != 0) // the null device's numbers
        QSKIP("device nodes can only be made as root");
    TXMLConfig store;
    try {
        store.Open(name);
        QFAIL("no error");
    } catch (const KesError &error) {
        QVERIFY2(error.message().contains(name), qPrintable(error.message()));
    }
    QVERIFY(store.Unreadable()); // never taken for a malformed file that could be set aside
    // Even with a change pending, Flush must throw for such a path.
    store.SetInteger("General/RescanFreq", 5);
    QVERIFY_THROWS_EXCEPTION(KesError, store.Flush());
}

// The identity is the one of the content read, even when the file is replaced right after.
void TestXMLConfig::identityTakenFromWhatWasRead()
{
    writeFile("i.cfg", "<CONFIG/>");
    TXMLConfig store;
    store.Open(path("i.cfg"));
    // Identity is taken when Open reads the file; IdentityOf looks at whatever the path names now.
    const TFileIdentity read = store.Identity();
    QCOMPARE(read, TXMLConfig::IdentityOf(path("i.cfg")));
    // Inode is at least 0 for a file that exists.
    QVERIFY(read.Inode >= 0);
    // other.cfg is made while i.cfg still exists, so it is a different file, and after the rename
    // the path's identity must differ from the one read.
    writeFile("other.cfg", "<CONFIG><General/></CONFIG>");
    QVERIFY(QFile::remove(path("i.cfg")));
    QVERIFY(QFile::rename(path("other.cfg"), path("i.cfg")));
    QVERIFY(TXMLConfig::IdentityOf(path("i.cfg")) != read);
    QCOMPARE(store.Identity(), read);
    // Create resets the identity to a default TFileIdentity, since no file has been read.
    store.Create(path("n.cfg"));
    QCOMPARE(store.Identity(), TFileIdentity());
}

void TestXMLConfig::unwritableFolderFails()
{
    // A plain file where a folder is needed makes plain/sub/x.cfg impossible to create.
    writeFile("plain", "a file, not a folder");
    TXMLConfig store;
    store.Create(path("plain/sub/x.cfg"));
    store.SetText("A/B", "c");
    try {
        store.Flush();
        QFAIL("no error");
    } catch (const KesError &error) {
        QVERIFY2(error.message().contains(path("plain/sub/x.cfg")), qPrintable(error.message()));
    }
    QVERIFY(store.Modified()); // still to be written
}

void TestXMLConfig::firstOfTwinElementsIsUsed()
{
    writeFile("d.cfg", "<CONFIG><General A=\"first\"/><General A=\"second\" B=\"b\"/></CONFIG>");
    TXMLConfig store;
    store.Open(path("d.cfg"));
    // Only the first General element is read, so B, found only in the second, gives the default.
    QCOMPARE(store.GetText("General/A"), QString("first"));
    QCOMPARE(store.GetText("General/B", "dflt"), QString("dflt"));
    store.SetText("General/A", "changed");
    store.Flush();
    const QByteArray content = readFile("d.cfg");
    // Setting A changes the first element; the second is written back with its own A untouched.
    QVERIFY(content.contains("A=\"changed\""));
    QVERIFY(content.contains("A=\"second\""));
}

void TestXMLConfig::foreignEncodingRewrittenAsUtf8()
{
    // The declaration says ISO-8859-1, and reading must follow it: GetText has to give the same
    // Büro as the UTF-8 literal below.
    writeFile("e.cfg", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><CONFIG><A N=\"B\xfcro\"/></CONFIG>");
    TXMLConfig store;
    store.Open(path("e.cfg"));
    QCOMPARE(store.GetText("A/N"), QString::fromUtf8("Büro"));
    store.SetText("A/M", QString::fromUtf8("é"));
    store.Flush();
    // Flush writes the file as UTF-8 with a matching declaration, and it still reads back the same
    // texts.
    QVERIFY(readFile("e.cfg").startsWith("<?xml version=\"1.0\" encoding=\"utf-8\"?>"));
    TXMLConfig again;
    again.Open(path("e.cfg"));
    QCOMPARE(again.GetText("A/N"), QString::fromUtf8("Büro"));
    QCOMPARE(again.GetText("A/M"), QString::fromUtf8("é"));
}

QTEST_GUILESS_MAIN(TestXMLConfig)
#include "tst_xmlconfig.moc"
