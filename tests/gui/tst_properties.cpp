// The properties dialog's OK: a comment over the limit is refused with a message and the dialog
// stays open; the comment it was shown with (a settings file may hold a longer one) still goes.
#include "GuiTestSupport.h"
#include "config/DeviceFile.h"
#include "gui/Properties.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

class TestProperties : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void commentLimit_data();
    void commentLimit();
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

QTEST_MAIN(TestProperties)
#include "tst_properties.moc"
