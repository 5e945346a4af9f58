#include "types/PlainText.h"

#include <QtTest>

class TestPlainText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void field_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "Router"
                               << "Router";
        QTest::newRow("tab") << "a\tb"
                             << "a b";
        QTest::newRow("crlf") << "a\r\nb"
                              << "a  b";
        QTest::newRow("escape") << "\x1b[31mred"
                                << " [31mred";
        QTest::newRow("del and c1") << QString("x\x7fy") + QChar(0x85) + "z"
                                    << "x y z";
        QTest::newRow("non-ascii kept")
            << QString::fromUtf8("Café 東京 ‏") << QString::fromUtf8("Café 東京 ‏");
        QTest::newRow("empty") << ""
                               << "";
    }
    void field()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(PlainTextField(text), expected);
    }
};

QTEST_APPLESS_MAIN(TestPlainText)
#include "tst_plaintext.moc"
