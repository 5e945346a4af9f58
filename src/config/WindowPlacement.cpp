/*
 * Computes the main window's starting rectangle from the stored values and falls back to centring
 * on the primary screen, one axis at a time, when a stored position is absent or off the desktop.
 */
#include "WindowPlacement.h"

QRect PlaceMainWindow(std::optional<int> left, std::optional<int> top, std::optional<int> width,
                      std::optional<int> height, const QSize &primaryScreen, const QRect &virtualDesktop,
                      const QSize &currentSize)
{
    const int centredLeft = primaryScreen.width() / 2 - currentSize.width() / 2;
    const int centredTop = primaryScreen.height() / 2 - currentSize.height() / 2;
    int x = left.value_or(centredLeft);
    int y = top.value_or(centredTop);
    // With a desktop at 0,0 sized 1920x1080, a stored Left of 2000 exceeds the width and becomes
    // the centred value, while a valid Top is kept.
    if (x < virtualDesktop.left() || x > virtualDesktop.width())
        x = centredLeft;
    if (y < virtualDesktop.top() || y > virtualDesktop.height())
        y = centredTop;
    return QRect(x, y, width.value_or(currentSize.width()), height.value_or(currentSize.height()));
}
