/*
 * Checks four text-cleaning functions over table rows. PlainTextField blanks control characters
 * and drops bidirectional controls. VisibleText drops invisible formatting characters but keeps
 * joiners, selectors and controls. IsolatedField wraps right-to-left text in an isolate pair, and
 * LatinDigits maps decimal digits of any script to ASCII.
 */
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
        // Each control character becomes one blank rather than vanishing, so the two-character
        // line break turns into two blanks.
        QTest::newRow("crlf") << "a\r\nb"
                              << "a  b";
        QTest::newRow("escape") << "\x1b[31mred"
                                << " [31mred";
        // The C1 character is appended as a QChar because a lone 0x85 byte in a C string is not
        // valid UTF-8.
        QTest::newRow("del and c1") << QString("x\x7fy") + QChar(0x85) + "z"
                                    << "x y z";
        QTest::newRow("non-ascii kept") << QString::fromUtf8("Café 東京") << QString::fromUtf8("Café 東京");
        // The right-to-left mark used to pass; it is hidden and goes now, as every bidirectional
        // control does (visible_data).
        QTest::newRow("right-to-left mark removed")
            << QString::fromUtf8("Café 東京 \u200F") << QString::fromUtf8("Café 東京 ");
        // The override is removed outright, while the tab is a control character and becomes a
        // blank.
        QTest::newRow("override removed, control blanked")
            << QString::fromUtf8("\u202Eretnirp\tx") << "retnirp x";
        QTest::newRow("empty") << ""
                               << "";
    }
    void field()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(PlainTextField(text), expected);
    }

    void visible_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        const auto u = [](const char *utf8) {
            return QString::fromUtf8(utf8);
        };
        QTest::newRow("plain") << "router.lan"
                               << "router.lan";
        QTest::newRow("right-to-left override") << u("\u202Eretnirp") << "retnirp";
        QTest::newRow("every embedding and override")
            << u("a\u202Ab\u202Bc\u202Cd\u202De\u202Ef") << "abcdef";
        QTest::newRow("every isolate") << u("a\u2066b\u2067c\u2068d\u2069e") << "abcde";
        QTest::newRow("marks") << u("\u200Ea\u200Fb\u061Cc") << "abc";
        QTest::newRow("zero-width space, word joiner, soft hyphen, byte-order mark")
            << u("p\u200Br\u2060i\u00ADn\uFEFFter") << "printer";
        // Tag characters are surrogate pairs in QString, so removal must act on whole code points.
        QTest::newRow("tag characters (outside the first plane)") << u("tv\U000E0041\U000E007F") << "tv";
        // Kept because the zero-width non-joiner changes how the letters around it join.
        QTest::newRow("Persian non-joiner kept") << u("\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645")
                                                 << u("\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645");
        // The joiner and the variation selector shape the emoji, so they must stay.
        QTest::newRow("emoji joiner and variation selector kept")
            << u("\U0001F469\u200D\U0001F4BB \u2764\uFE0F") << u("\U0001F469\u200D\U0001F4BB \u2764\uFE0F");
        QTest::newRow("visible Arabic number sign kept")
            << u("\u0600\u0661\u0662") << u("\u0600\u0661\u0662");
        QTest::newRow("control characters left to PlainTextField") << "a\tb"
                                                                   << "a\tb";
        // A lone high surrogate must not swallow the override after it: the override still goes
        // and the lone unit stays.
        QTest::newRow("unpaired surrogate kept as it is")
            << QString(QChar(0xD800)) + u("\u202Ex") << QString(QChar(0xD800)) + "x";
    }
    void visible()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(VisibleText(text), expected);
    }

    void isolated_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        const auto u = [](const char *utf8) {
            return QString::fromUtf8(utf8);
        };
        QTest::newRow("left to right as it is") << "printer.lan"
                                                << "printer.lan";
        QTest::newRow("empty") << ""
                               << "";
        // Text with right-to-left letters goes between a first-strong isolate and its closing pop;
        // Latin-only and empty text come back unchanged.
        QTest::newRow("Persian isolated")
            << u("\u0686\u0627\u067E\u06AF\u0631") << u("\u2068\u0686\u0627\u067E\u06AF\u0631\u2069");
        // One right-to-left letter is enough to wrap the whole field, Latin part included.
        QTest::newRow("Hebrew after Latin isolated") << u("nas-\u05D0") << u("\u2068nas-\u05D0\u2069");
    }
    void isolated()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(IsolatedField(text), expected);
    }

    void latinDigits_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        const auto u = [](const char *utf8) {
            return QString::fromUtf8(utf8);
        };
        QTest::newRow("ASCII as it is") << "14.12.2026 23:05"
                                        << "14.12.2026 23:05";
        // Only digits change, each to the ASCII digit of the same value; the month name stays.
        QTest::newRow("Persian date, letters kept") << u("۱۴ دسامبر ۲۰۲۶") << u("14 دسامبر 2026");
        QTest::newRow("Arabic-Indic time") << u("١٠:٠٥:٠٩ م") << u("10:05:09 م");
        QTest::newRow("Devanagari and Bengali") << u("१२ ৩৪") << "12 34";
        // Each of these digits takes two UTF-16 units yet becomes one ASCII digit, so the result
        // is shorter than the input.
        QTest::newRow("digits outside the first plane") << u("𝟘𝟙") << "01";
        // These carry numeric values but are not decimal digits, so they stay.
        QTest::newRow("superscript and fractions are not decimal digits") << u("x² ½") << u("x² ½");
        QTest::newRow("unpaired surrogate kept")
            << QString(QChar(0xD800)) + "7" << QString(QChar(0xD800)) + "7";
    }
    void latinDigits()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(LatinDigits(text), expected);
    }
};

QTEST_APPLESS_MAIN(TestPlainText)
#include "tst_plaintext.moc"
