#include "WindowGeometry.h"

#include "BaseDialog.h"
#include "MainListView.h"
#include "config/WindowPlacement.h"
#include "scan/DeviceModel.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QLayout>
#include <QMainWindow>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTreeView>

namespace {
const int defaultColumnWidths[TDeviceModel::ColumnCount] = {100, 130, 40, 80, 150, 70};
// Texts of a usual row: what a column should show uncut before any device is listed.  The
// round trip is written in the current language.
QString usualRowText(int column)
{
    static const char *const texts[TDeviceModel::ColumnCount] = {
        "192.168.100.200",           "AA-BB-CC-DD-EE-FF", nullptr, "printer-office.home.lan", "",
        "Hewlett Packard Enterprise"};
    return column == TDeviceModel::ColRTT ? TDeviceModel::RTTText(1000) : QLatin1String(texts[column]);
}
} // namespace

int TWindowGeometry::DefaultColumnWidth(const QWidget *list, int column)
{
    return ScaleForScreenDpi(defaultColumnWidths[column], list->logicalDpiX());
}

void TWindowGeometry::SetDefaultColumnWidths(QTreeView *list)
{
    for (int column = 0; column < TDeviceModel::ColumnCount; ++column)
        list->setColumnWidth(column, DefaultColumnWidth(list, column));
}

void TWindowGeometry::FitColumnWidths(TMainListView *list)
{
    // The fitted width is measured in the list's font, which already has the screen's size.  The
    // first column carries the ball; the MAC column the marker of a private address.
    for (int column = 0; column < TDeviceModel::ColumnCount; ++column) {
        const bool withPicture = column == 0 || column == TDeviceModel::ColMACAddress;
        const int fitted = list->FittedColumnWidth(column, usualRowText(column), withPicture);
        list->setColumnWidth(column, qMax(list->columnWidth(column), fitted));
    }
}

void TWindowGeometry::FitWindowToColumns(QMainWindow *window, TMainListView *list)
{
    int columns = 0;
    for (int column = 0; column < TDeviceModel::ColumnCount; ++column)
        columns += list->columnWidth(column);
    // Around the columns: the list's frame, room for its vertical scroll bar once rows fill it,
    // the margins of the layout that holds it and the window's own.
    int around =
        2 * list->frameWidth() + list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list);
    for (QWidget *w = list->parentWidget(); w && w != window->parentWidget(); w = w->parentWidget()) {
        if (w->layout()) {
            const QMargins margins = w->layout()->contentsMargins();
            around += margins.left() + margins.right();
        }
        const QMargins own = w->contentsMargins();
        around += own.left() + own.right();
    }
    const QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    // The window manager's frame takes its share of the screen; before the window is shown its
    // width is unknown, and a few pixels are set aside for it.
    const int frame =
        qMax(window->frameGeometry().width() - window->width(), ScaleForScreenDpi(12, window->logicalDpiX()));
    const int room = screen ? screen->availableGeometry().width() - frame : window->width();
    // A screen too narrow for the columns (a high dpi on a small screen): the comment column
    // gives way first, then the name and the vendor, none narrower than its header, so that
    // the list needs no horizontal scroll bar where that can be helped.
    int excess = columns + around - room;
    for (int column : {TDeviceModel::ColInfo, TDeviceModel::ColName, TDeviceModel::ColVendor}) {
        if (excess <= 0)
            break;
        const int floor = list->header()->sectionSizeHint(column);
        const int cut = qMin(excess, qMax(0, list->columnWidth(column) - floor));
        list->setColumnWidth(column, list->columnWidth(column) - cut);
        columns -= cut;
        excess -= cut;
    }
    const int width = qMin(qMax(window->width(), columns + around), room);
    window->resize(width, window->height());
}

void TWindowGeometry::Restore(const TSettings &settings, QMainWindow *window, QTreeView *list)
{
    for (int column = 0; column < TDeviceModel::ColumnCount; ++column) {
        if (settings.ColWidth[column])
            list->setColumnWidth(column, *settings.ColWidth[column]);
    }

    const QScreen *screen = QGuiApplication::primaryScreen();
    const QSize primary = screen ? screen->size() : QSize(1024, 768);
    const QRect desktop = screen ? screen->virtualGeometry() : QRect(QPoint(0, 0), primary);
    const QRect placed = PlaceMainWindow(settings.WindowLeft, settings.WindowTop, settings.WindowWidth,
                                         settings.WindowHeight, primary, desktop, window->size());
    window->move(placed.topLeft());
    window->resize(placed.size());
    if (settings.WindowMaximized)
        window->setWindowState(window->windowState() | Qt::WindowMaximized);
}

void TWindowGeometry::Store(const QMainWindow *window, const QTreeView *list, TSettings &settings)
{
    for (int column = 0; column < TDeviceModel::ColumnCount; ++column)
        settings.ColWidth[column] = list->columnWidth(column);
    const bool maximized = window->isMaximized();
    const QRect normal = maximized ? window->normalGeometry() : QRect(window->pos(), window->size());
    settings.WindowLeft = normal.left();
    settings.WindowTop = normal.top();
    settings.WindowWidth = normal.width();
    settings.WindowHeight = normal.height();
    settings.WindowMaximized = maximized;
}
