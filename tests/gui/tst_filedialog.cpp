// The file dialog helper: filter pairs to Qt name filters, the suffix of a saved name and the
// test answer standing in for the dialogs.
#include "gui/FileDialog.h"

#include <QtTest>

// Checks the static helpers of TFileDialog with Qt Test's data-driven rows. QtFilter turns
// "name|patterns" pairs into Qt name filters. SaveFileName and OpenFileName run against an answer
// installed by SetTestAnswer instead of a real dialog. That callback receives whether a save was
// asked for and the filter that was passed in, so each test can check both what reached the dialog
// and what came back. cleanup removes the answer after every test function, so no callback
// outlives the locals it captured by reference.
class TestFileDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { TFileDialog::SetTestAnswer(nullptr); }
    void qtFilter_data();
    void qtFilter();
    void saveAddsMissingSuffix_data();
    void saveAddsMissingSuffix();
    void openPassesTheFilterAndCancels();
};

void TestFileDialog::qtFilter_data()
{
    QTest::addColumn<QString>("pairs");
    QTest::addColumn<QString>("expected");
    QTest::newRow("one pair") << "Text files|*.txt"
                              << "Text files (*.txt)";
    QTest::newRow("two pairs") << "Text files|*.txt|All files|*"
                               << "Text files (*.txt);;All files (*)";
    // Patterns inside one pair are separated by semicolons and come out separated by spaces inside
    // the brackets.
    QTest::newRow("several patterns") << "Audio|*.wav;*.mp3;*.ogg"
                                      << "Audio (*.wav *.mp3 *.ogg)";
    // A filter already in Qt's "name (patterns)" form has no '|' and comes back unchanged.
    QTest::newRow("a Qt filter stays") << "Audio files (*.wav *.ogg)"
                                       << "Audio files (*.wav *.ogg)";
    // A trailing name with no patterns after it produces no filter and no extra ";;".
    QTest::newRow("a name without patterns is dropped") << "Text files|*.txt|Orphan"
                                                        << "Text files (*.txt)";
}

void TestFileDialog::qtFilter()
{
    QFETCH(QString, pairs);
    QFETCH(QString, expected);
    QCOMPARE(TFileDialog::QtFilter(pairs), expected);
}

void TestFileDialog::saveAddsMissingSuffix_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("expected");
    QTest::newRow("missing") << "/tmp/list"
                             << "/tmp/list.txt";
    QTest::newRow("present") << "/tmp/list.txt"
                             << "/tmp/list.txt";
    QTest::newRow("another one kept") << "/tmp/list.csv"
                                      << "/tmp/list.csv";
    // Cancel gives an empty answer, and no suffix is added to an empty name.
    QTest::newRow("cancel stays empty") << ""
                                        << "";
}

void TestFileDialog::saveAddsMissingSuffix()
{
    QFETCH(QString, answer);
    QFETCH(QString, expected);
    TFileDialog::SetTestAnswer(
        [&](bool save, const QString &) { return save ? answer : QStringLiteral("?"); });
    QCOMPARE(TFileDialog::SaveFileName(nullptr, QString(), QStringLiteral("Text files|*.txt"),
                                       QStringLiteral("txt")),
             expected);
}

void TestFileDialog::openPassesTheFilterAndCancels()
{
    QString seen;
    QString answer = QStringLiteral("/tmp/alert.ogg");
    TFileDialog::SetTestAnswer([&](bool save, const QString &filter) {
        seen = filter;
        return save ? QString() : answer;
    });
    QCOMPARE(TFileDialog::OpenFileName(nullptr, QString(), QStringLiteral("Audio|*.ogg")), answer);
    // The answer sees the filter in its pair form, not converted to Qt's form.
    QCOMPARE(seen, QStringLiteral("Audio|*.ogg"));
    answer.clear();
    // An empty answer, as from Cancel, comes back empty from OpenFileName.
    QCOMPARE(TFileDialog::OpenFileName(nullptr, QString(), QStringLiteral("Audio|*.ogg")), QString());
}

QTEST_MAIN(TestFileDialog)
#include "tst_filedialog.moc"
