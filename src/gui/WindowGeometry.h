#pragma once

#include "config/Settings.h"

class QMainWindow;
class QTreeView;
class QWidget;
class TMainListView;

// The main window's place, size and list column widths to and from the settings.  Where a
// stored place goes on the screens of today is decided by PlaceMainWindow.
class TWindowGeometry
{
public:
    // A column's width before any is stored: its design width scaled for the list's screen.
    static int DefaultColumnWidth(const QWidget *list, int column);
    // The list's column widths before any are stored.
    static void SetDefaultColumnWidths(QTreeView *list);
    // Each column at least as wide as its header and the text of a usual row need in the
    // list's font and the current language; no column narrows.
    static void FitColumnWidths(TMainListView *list);
    // Widens the window (never narrows it) so that the list shows every column at its present
    // width without a horizontal scroll bar, within the width of the screen's free area: the
    // size of a first start, before any is stored.  Where the screen is too narrow, the Info,
    // Name and Vendor columns (in that order) narrow, down to their headers' widths.
    static void FitWindowToColumns(QMainWindow *window, TMainListView *list);
    // Stored column widths (those present, as stored: they are this screen's already), then the window's
    // place, size and maximised state.
    static void Restore(const TSettings &settings, QMainWindow *window, QTreeView *list);
    // The column widths, the window's normal place and size, and whether it is maximised.
    static void Store(const QMainWindow *window, const QTreeView *list, TSettings &settings);
};
