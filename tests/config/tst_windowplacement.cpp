/*
 * Checks PlaceMainWindow, which turns a stored left, top, width and height, each possibly absent,
 * into the main window's rectangle. Its other inputs are the primary screen's size, the rectangle
 * of the whole desktop and the window's current size. Each data row gives these inputs and the
 * expected rectangle, and the single test only compares the two. The rows fix the rules: a missing
 * or off-desktop coordinate is replaced by centring on the primary screen, a stored size replaces
 * the current one, and centring uses the current size.
 */
#include "config/WindowPlacement.h"

#include <QtTest>

using OptionalInt = std::optional<int>;
// Registers std::optional<int> with the meta-type system so that QTest::addColumn and QFETCH can
// carry it.
Q_DECLARE_METATYPE(OptionalInt)

class TestWindowPlacement : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void placement_data();
    void placement();
};

void TestWindowPlacement::placement_data()
{
    QTest::addColumn<OptionalInt>("left");
    QTest::addColumn<OptionalInt>("top");
    QTest::addColumn<OptionalInt>("width");
    QTest::addColumn<OptionalInt>("height");
    QTest::addColumn<QSize>("primary");
    // A stored left or top is kept from 0 up to and including the desktop's width or height on one
    // screen, and -1500 is kept when the desktop starts at -1920.
    QTest::addColumn<QRect>("desktop");
    QTest::addColumn<QSize>("current");
    QTest::addColumn<QRect>("expected");

    // An empty optional stands for a value that was never stored.
    const OptionalInt none;
    const QSize fullHd(1920, 1080);
    const QRect single(0, 0, 1920, 1080);
    const QSize designed(800, 600);

    // (1920 - 800) / 2 = 560 and (1080 - 600) / 2 = 240.
    QTest::newRow("nothing stored: centred, designed size")
        << none << none << none << none << fullHd << single << designed << QRect(560, 240, 800, 600);
    QTest::newRow("stored values used")
        << OptionalInt(100) << OptionalInt(50) << OptionalInt(1024) << OptionalInt(700) << fullHd << single
        << designed << QRect(100, 50, 1024, 700);
    // 2500 lies past the desktop width of 1920, so left falls back to the centred 560 while the
    // stored top of 50 is kept.
    QTest::newRow("left beyond the desktop: only left re-centred")
        << OptionalInt(2500) << OptionalInt(50) << none << none << fullHd << single << designed
        << QRect(560, 50, 800, 600);
    QTest::newRow("top above the desktop: only top re-centred")
        << OptionalInt(100) << OptionalInt(-20) << none << none << fullHd << single << designed
        << QRect(100, 240, 800, 600);
    // 1920 and 1080 equal the desktop's width and height and are still accepted; 1921 and 1081 in
    // the next row are not.
    QTest::newRow("edges included") << OptionalInt(1920) << OptionalInt(1080) << none << none << fullHd
                                    << single << designed << QRect(1920, 1080, 800, 600);
    QTest::newRow("one past the width") << OptionalInt(1921) << OptionalInt(1081) << none << none << fullHd
                                        << single << designed << QRect(560, 240, 800, 600);
    // Two screens, the second left of the primary: negative positions are on the desktop.
    // The test is against the width, not the right edge (1919 here), so 2500 stays.
    QTest::newRow("monitor on the left")
        << OptionalInt(-1500) << OptionalInt(10) << none << none << fullHd << QRect(-1920, 0, 3840, 1080)
        << designed << QRect(-1500, 10, 800, 600);
    QTest::newRow("width, not right edge")
        << OptionalInt(2500) << OptionalInt(10) << none << none << fullHd << QRect(-1920, 0, 3840, 1080)
        << designed << QRect(2500, 10, 800, 600);
    // Halves are rounded toward zero each: 1365/2 - 801/2 = 682 - 400.
    QTest::newRow("odd sizes") << none << none << none << none << QSize(1365, 767) << QRect(0, 0, 1365, 767)
                               << QSize(801, 601) << QRect(282, 83, 801, 601);
    // Centring uses the size before the stored size is applied.
    QTest::newRow("centred with the current size")
        << none << none << OptionalInt(1200) << OptionalInt(900) << fullHd << single << designed
        << QRect(560, 240, 1200, 900);
    // 1024 / 2 - 1280 / 2 = 512 - 640 = -128, and 768 / 2 - 1024 / 2 = 384 - 512 = -128: a window
    // larger than the screen gets negative coordinates, and they are not clamped.
    QTest::newRow("window larger than the screen")
        << none << none << none << none << QSize(1024, 768) << QRect(0, 0, 1024, 768) << QSize(1280, 1024)
        << QRect(-128, -128, 1280, 1024);
}

void TestWindowPlacement::placement()
{
    QFETCH(OptionalInt, left);
    QFETCH(OptionalInt, top);
    QFETCH(OptionalInt, width);
    QFETCH(OptionalInt, height);
    QFETCH(QSize, primary);
    QFETCH(QRect, desktop);
    QFETCH(QSize, current);
    QFETCH(QRect, expected);
    QCOMPARE(PlaceMainWindow(left, top, width, height, primary, desktop, current), expected);
}

QTEST_GUILESS_MAIN(TestWindowPlacement)
#include "tst_windowplacement.moc"
