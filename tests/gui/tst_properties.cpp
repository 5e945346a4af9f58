// The properties dialog's OK: a comment over the limit is refused with a message and the dialog
// stays open; the comment it was shown with (a settings file may hold a longer one) still goes.
// The names of the other sources show as rows of their own, only those with a value.
#include "GuiTestSupport.h"
#include "config/DeviceFile.h"
#include "gui/Properties.h"
#include "types/DeviceNames.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

class TestProperties : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void commentLimit_data();
    void commentLimit();
    void namesShowWhereGiven();
};

void TestProperties::commentLimit_data()
{
    QTest::addColumn<int>("shown");   // length of the comment the dialog is shown with
    QTest::addColumn<int>("entered"); // length of the comment at OK; -1: left as shown
    QTest::addColumn<bool>("accepted");
    QTest::newRow("at the limit") << 0 << MaxCommentLength << true;
    QTest::newRow("over the limit") << 0 << MaxCommentLength + 1 << false;
    QTest::newRow("a longer one it was shown with") << 5000 << -1 << true;
    QTest::newRow("a longer one made longer") << 5000 << 5001 << false;
}

void TestProperties::commentLimit()
{
    QFETCH(int, shown);
    QFETCH(int, entered);
    QFETCH(bool, accepted);
    MessageRecorder messages;
    TfmProperties dialog;
    dialog.mmComment->setPlainText(QString(shown, QLatin1Char('a')));
    dialog.show();
    if (entered >= 0)
        dialog.mmComment->setPlainText(QString(entered, QLatin1Char('b')));
    dialog.btOK->click();
    QCOMPARE(dialog.result() == QDialog::Accepted, accepted);
    QCOMPARE(dialog.isVisible(), !accepted);
    QCOMPARE(messages.messages.size(), accepted ? 0 : 1);
    if (!accepted)
        QVERIFY(messages.messages.first().second.contains(QString::number(MaxCommentLength)));
}

void TestProperties::namesShowWhereGiven()
{
    TfmProperties dialog;
    TDeviceNames names;
    names.Dns = QStringLiteral("tv.lan");
    names.NetBios = QStringLiteral("TV");
    names.Upnp = QStringLiteral("Living Room TV");
    names.UpnpMaker = QStringLiteral("Acme");
    dialog.SetNames(names);
    dialog.show();
    const QList<std::tuple<QLabel *, QLabel *, QString>> rows = {
        {dialog.lbMdnsTitle, dialog.lbMdnsValue, QString()},
        {dialog.lbNetBiosTitle, dialog.lbNetBiosValue, QStringLiteral("TV")},
        {dialog.lbUpnpTitle, dialog.lbUpnpValue, QStringLiteral("Living Room TV")},
        {dialog.lbModelTitle, dialog.lbModelValue, QString()},
        {dialog.lbMakerTitle, dialog.lbMakerValue, QStringLiteral("Acme")},
    };
    for (const auto &[title, value, text] : rows) {
        QCOMPARE(title->isVisible(), !text.isEmpty());
        QCOMPARE(value->isVisible(), !text.isEmpty());
        QCOMPARE(value->text(), text);
    }
    // A dialog without names (the device manager's) shows none of the rows.
    TfmProperties plain;
    plain.show();
    QVERIFY(!plain.lbMdnsTitle->isVisible());
    QVERIFY(!plain.lbMakerValue->isVisible());
}

QTEST_MAIN(TestProperties)
#include "tst_properties.moc"
