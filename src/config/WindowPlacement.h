#pragma once

#include <QRect>
#include <QSize>
#include <optional>

// Where the main window goes when the program starts, from the stored "Window/Left", "Top",
// "Width" and "Height" (each absent when the file has no readable value):
// - Left and Top default to the window centred on the primary screen: half the screen's width
//   minus half the window's current width (each half rounded toward zero), likewise for Top;
// - a Left outside virtualDesktop.left() .. virtualDesktop.width(), both ends included, is
//   replaced by the centred value, and likewise a Top outside virtualDesktop.top() ..
//   virtualDesktop.height(); each axis on its own (the test is against the desktop's width and
//   height, not its right and bottom edges);
// - Width and Height default to the current size; centring uses the current size, not the
//   stored one.
QRect PlaceMainWindow(std::optional<int> left, std::optional<int> top, std::optional<int> width,
                      std::optional<int> height, const QSize &primaryScreen, const QRect &virtualDesktop,
                      const QSize &currentSize);
