// The properties dialog's OK: a comment over the limit is refused with a message and the dialog
// stays open; the comment it was shown with (a settings file may hold a longer one) still goes.
// The names of the other sources show as rows of their own, only those with a value.  By
// keyboard: Tab leaves the comment, Escape and Cancel change nothing; vendor and last seen show
// in the user's language.  In a mirrored (Persian) dialog the MAC still reads left to right and
// a comment in a right-to-left script starts at the right.
#include "GuiTestSupport.h"
#include "config/DateTimeFormat.h"
#include "config/DeviceFile.h"
#include "gui/Properties.h"
#include "gui/UiText.h"
#include "lang/LangClass.h"
#include "scan/DevManModel.h"
#include "types/DeviceNames.h"

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QtTest>

class TestProperties : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void commentLimit_data();
    void commentLimit();
    void namesShowWhereGiven();
    void tabLeavesTheComment();
    void closedWithoutOK_data();
    void closedWithoutOK();
    void vendorAndLastSeen_data();
    void vendorAndLastSeen();
    void mirroredDialogKeepsDataReadable();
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

void TestProperties::tabLeavesTheComment()
{
    TfmProperties dialog;
    dialog.mmComment->setPlainText(QStringLiteral("printer"));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    dialog.mmComment->setFocus();
    dialog.mmComment->moveCursor(QTextCursor::End);
    QTest::keyClick(dialog.mmComment, Qt::Key_Tab);
    QCOMPARE(dialog.mmComment->toPlainText(), QStringLiteral("printer")); // no tab typed in
    QCOMPARE(QApplication::focusWidget(), dialog.cbKnownDevice);
    QTest::keyClick(dialog.cbKnownDevice, Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), dialog.mmComment);
}

void TestProperties::closedWithoutOK_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("cancel"); // the Cancel button's text
    QTest::addColumn<bool>("byEscape");  // else the Cancel button, reached by Tab
    QTest::newRow("English, Cancel") << "English"
                                     << "Cancel" << false;
    QTest::newRow("German, Cancel") << "German"
                                    << "Abbrechen" << false;
    QTest::newRow("Persian, Cancel") << "Persian"
                                     << "لغو" << false;
    QTest::newRow("English, Escape") << "English"
                                     << "Cancel" << true;
}

void TestProperties::closedWithoutOK()
{
    QFETCH(QString, language);
    QFETCH(QString, cancel);
    QFETCH(bool, byEscape);
    UiText::ChangeLanguage(language);
    const auto restore = qScopeGuard([] { UiText::ChangeLanguage(QStringLiteral("English")); });
    TfmProperties dialog;
    dialog.mmComment->setPlainText(QStringLiteral("printer"));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QCOMPARE(dialog.btCancel->text(), cancel);
    QVERIFY(dialog.btOK->isDefault());
    dialog.mmComment->setFocus();
    QTest::keyClicks(dialog.mmComment, QStringLiteral(" upstairs"));
    if (byEscape) {
        QTest::keyClick(dialog.mmComment, Qt::Key_Escape);
    } else {
        // Tab from the comment through the check boxes and OK to Cancel, then Space.
        for (int i = 0; i < 8 && QApplication::focusWidget() != dialog.btCancel; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), dialog.btCancel);
        QTest::keyClick(dialog.btCancel, Qt::Key_Space);
    }
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QVERIFY(!dialog.isVisible());
}

void TestProperties::vendorAndLastSeen_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("timeKnown");
    QTest::addColumn<QString>("vendorTitle");
    QTest::addColumn<QString>("lastSeenTitle");
    QTest::newRow("English") << "English" << true << "Vendor"
                             << "Last Seen";
    QTest::newRow("German") << "German" << true << "Hersteller"
                            << "Zuletzt gesehen";
    QTest::newRow("Persian") << "Persian" << true << "سازنده"
                             << "آخرین مشاهده";
    QTest::newRow("a time that could not be read") << "English" << false << "Vendor"
                                                   << "Last Seen";
}

void TestProperties::vendorAndLastSeen()
{
    QFETCH(QString, language);
    QFETCH(bool, timeKnown);
    QFETCH(QString, vendorTitle);
    QFETCH(QString, lastSeenTitle);
    UiText::ChangeLanguage(language);
    const auto restore = qScopeGuard([] { UiText::ChangeLanguage(QStringLiteral("English")); });
    const TDateTime seen = DateTimeFromQt(QDateTime(QDate(2026, 3, 12), QTime(21, 5, 0)));
    TfmProperties dialog;
    dialog.show();
    // Not given (the device manager's dialog shows them in the rows above): not shown.
    QVERIFY(!dialog.lbVendorTitle->isVisible());
    QVERIFY(!dialog.lbLastSeenValue->isVisible());
    dialog.SetVendorAndLastSeen(QStringLiteral("Acme Networks"),
                                timeKnown ? std::optional(seen) : std::nullopt);
    for (QLabel *label :
         {dialog.lbVendorTitle, dialog.lbVendorValue, dialog.lbLastSeenTitle, dialog.lbLastSeenValue})
        QVERIFY(label->isVisible());
    QCOMPARE(dialog.lbVendorTitle->text(), vendorTitle);
    QCOMPARE(dialog.lbLastSeenTitle->text(), lastSeenTitle);
    QCOMPARE(dialog.lbVendorValue->text(), QStringLiteral("Acme Networks"));
    if (timeKnown) {
        QCOMPARE(dialog.lbLastSeenValue->text(), TDateTimeFormat().Format(seen));
    } else {
        QCOMPARE(dialog.lbLastSeenValue->text(), TDevManModel::UnknownLastSeenText());
    }
}

void TestProperties::mirroredDialogKeepsDataReadable()
{
    const auto restore = qScopeGuard([] { UiText::ChangeLanguage(QStringLiteral("English")); });
    // The MAC's picture is the same whichever direction the application has: its groups are never
    // reordered (a right-to-left paragraph would show "A0-C9-4B-45-10-00").
    const auto macPicture = [](const QString &language) {
        UiText::ChangeLanguage(language);
        TfmProperties dialog;
        // Out of the dialog's layout, so that both have one size.
        QLabel *value = dialog.lbMACValue;
        value->setParent(nullptr);
        const auto free = qScopeGuard([value] { delete value; });
        value->setText(QStringLiteral("00-A0-C9-4B-45-10"));
        value->resize(300, 24);
        return value->grab().toImage();
    };
    const QImage english = macPicture(QStringLiteral("English"));
    QCOMPARE(macPicture(QStringLiteral("Persian")), english);

    // A comment in Persian starts at the right edge of the box, one in English at the left.
    UiText::ChangeLanguage(QStringLiteral("Persian"));
    for (const auto &[comment, fromRight] :
         {std::pair{QStringLiteral("\u0686\u0627\u067E\u06AF\u0631 \u0637\u0628\u0642\u0647"), true},
          std::pair{QStringLiteral("Colour laser printer"), false}}) {
        TfmProperties dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.mmComment->setPlainText(comment);
        QTextCursor start(dialog.mmComment->document());
        start.movePosition(QTextCursor::Start);
        const int x = dialog.mmComment->cursorRect(start).center().x();
        const int middle = dialog.mmComment->viewport()->width() / 2;
        QVERIFY2(fromRight ? x > middle : x < middle, qPrintable(comment));
    }
}

QTEST_MAIN(TestProperties)
#include "tst_properties.moc"
