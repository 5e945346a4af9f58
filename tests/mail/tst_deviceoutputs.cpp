// Device texts in the outputs that scripts read: the list export (also what --scan prints),
// the copied row and the alert mail's lines.  A device chooses its own name and page title, so
// a TAB or line break in one must not forge a field or a row.

#include "mail/AlertReport.h"
#include "net/IPv4.h"
#include "scan/DevManModel.h"
#include "scan/DeviceModel.h"
#include "scan/ListExport.h"
#include "types/DeviceList.h"

#include <QtTest>

class TestDeviceOutputs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void controlCharactersStayInTheirField_data();
    void controlCharactersStayInTheirField();
    void hiddenCharactersNeverShown_data();
    void hiddenCharactersNeverShown();
};

void TestDeviceOutputs::controlCharactersStayInTheirField_data()
{
    QTest::addColumn<QString>("breaker");
    QTest::newRow("TAB") << "\t";
    QTest::newRow("CR") << "\r";
    QTest::newRow("LF") << "\n";
    QTest::newRow("CR LF") << "\r\n";
}

void TestDeviceOutputs::controlCharactersStayInTheirField()
{
    QFETCH(QString, breaker);
    const QString name = "evil" + breaker + "10.0.0.66" + breaker + "host";
    const QString title = "Router" + breaker + "forged";

    TDeviceModel model;
    TDeviceModel::Row row;
    row.Entry.HWAddr = ParseHWAddr(QStringLiteral("00-11-22-33-44-55"));
    row.IPAddr = ParseIPv4(QStringLiteral("10.0.0.5"));
    row.RTT = 1;
    row.Name = name;
    row.Info = title;
    row.Vendor = QStringLiteral("Vendor");
    model.AppendRow(row);

    // The export: header, underline and one row of six fields.
    const QString exported = QString::fromUtf8(ListExportText({"a", "b", "c", "d", "e", "f"}, model));
    const QStringList lines = exported.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 3);
    QCOMPARE(exported.count(QLatin1Char('\n')), 3);
    const QStringList fields = lines[2].split(QLatin1Char('\t'));
    QCOMPARE(fields.size(), int(TDeviceModel::ColumnCount));
    QVERIFY(fields[TDeviceModel::ColName].startsWith(QStringLiteral("evil ")));
    QVERIFY(fields[TDeviceModel::ColInfo].endsWith(QStringLiteral(" forged")));

    // The copied row.
    const QString copied = RowExportText(model, 0);
    QVERIFY(!copied.contains(QLatin1Char('\r')) && !copied.contains(QLatin1Char('\n')));
    QCOMPARE(copied.split(QLatin1Char('\t')).size(), int(TDeviceModel::ColumnCount));

    // The alert mail: one line of IP, MAC, time and name per device.
    TDeviceList cache;
    const QStringList mail = AlertMailLines(CollectUnknownDevices({model.RowAt(0)}, cache, QLatin1Char('-')));
    QCOMPARE(mail.size(), 1);
    QVERIFY(!mail[0].contains(QLatin1Char('\r')) && !mail[0].contains(QLatin1Char('\n')));
    QCOMPARE(mail[0].split(QLatin1Char('\t')).size(), 4);

    // The model itself keeps the texts as they came.
    QCOMPARE(model.RowAt(0).Name, name);
}

void TestDeviceOutputs::hiddenCharactersNeverShown_data()
{
    // Texts stored before hidden characters were removed, or typed by the user: whatever holds
    // them, no list, copy, file or mail shows them.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");    // in the lists
    QTest::addColumn<QString>("mailName"); // the name field of the alert mail
    const auto u = [](const char *utf8) {
        return QString::fromUtf8(utf8);
    };
    QTest::newRow("override") << u("\u202Eretnirp") << u("retnirp") << u("retnirp");
    QTest::newRow("isolates and zero-width space") << u("a\u2066b\u2069\u200Bc") << u("abc") << u("abc");
    QTest::newRow("Persian name kept, isolated in the mail")
        << u("\u200F\u0686\u0627\u067E\u200C\u06AF\u0631") << u("\u0686\u0627\u067E\u200C\u06AF\u0631")
        << u("\u2068\u0686\u0627\u067E\u200C\u06AF\u0631\u2069");
}

void TestDeviceOutputs::hiddenCharactersNeverShown()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QFETCH(QString, mailName);

    TDeviceModel model;
    TDeviceModel::Row row;
    row.Entry.HWAddr = ParseHWAddr(QStringLiteral("001122334455"));
    row.IPAddr = ParseIPv4(QStringLiteral("10.0.0.5"));
    row.Name = text;
    row.Info = text;
    model.AppendRow(row);
    QCOMPARE(model.Text(0, TDeviceModel::ColName), shown);
    QCOMPARE(model.Text(0, TDeviceModel::ColInfo), shown);
    const QStringList fields = RowExportText(model, 0).split(QLatin1Char('\t'));
    QCOMPARE(fields[TDeviceModel::ColName], shown);
    QCOMPARE(fields[TDeviceModel::ColInfo], shown);
    const QStringList mail = AlertMailLines(CollectUnknownDevices({row}, TDeviceList(), QLatin1Char('-')));
    QCOMPARE(mail.at(0).section(QLatin1Char('\t'), 3), mailName);

    TDeviceList cache;
    cache.SetComment(row.Entry.HWAddr, text);
    TDevManModel devices;
    devices.Fill(cache, QLatin1Char('-'));
    QCOMPARE(devices.Text(0, TDevManModel::ColInfo), shown);
    QVERIFY(devices.CopyText({0}).endsWith(QLatin1Char('\t') + shown + QStringLiteral("\r\n")));
    QCOMPARE(devices.RowAt(0).Comment, text); // what is stored stays until it is written anew
}

QTEST_GUILESS_MAIN(TestDeviceOutputs)
#include "tst_deviceoutputs.moc"
