// Device texts in the outputs that scripts read: the list export (also what --scan prints),
// the copied row and the alert mail's lines.  A device chooses its own name and page title, so
// a TAB or line break in one must not forge a field or a row.

#include "mail/AlertReport.h"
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
    row.Texts = {"10.0.0.5", "00-11-22-33-44-55", "1", name, title, "Vendor"};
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
    const QString copied = RowExportText(model.RowAt(0));
    QVERIFY(!copied.contains(QLatin1Char('\r')) && !copied.contains(QLatin1Char('\n')));
    QCOMPARE(copied.split(QLatin1Char('\t')).size(), int(TDeviceModel::ColumnCount));

    // The alert mail: one line of IP, MAC, time and name per device.
    TDeviceList cache;
    const QStringList mail = AlertMailLines(CollectUnknownDevices({model.RowAt(0)}, cache, QLatin1Char('-')));
    QCOMPARE(mail.size(), 1);
    QVERIFY(!mail[0].contains(QLatin1Char('\r')) && !mail[0].contains(QLatin1Char('\n')));
    QCOMPARE(mail[0].split(QLatin1Char('\t')).size(), 4);

    // The model itself keeps the texts as they came.
    QCOMPARE(model.RowAt(0).Texts[TDeviceModel::ColName], name);
}

QTEST_GUILESS_MAIN(TestDeviceOutputs)
#include "tst_deviceoutputs.moc"
