/*
 * Scales design sizes for the screen's logical dpi and provides the common dialog base. A dialog
 * is sized from a design size at construction. On its first programmatic show it grows to fit
 * wrapped texts, is centred on its owner's window or the screen, and is then clamped into the
 * screen's free area. On a language change its keyed texts are translated again and its height
 * regrown.
 */
#include "BaseDialog.h"

#include "UiText.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLayout>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <cmath>

int ScaleForScreenDpi(int value, int screenDpi, int designDpi)
{
    if (screenDpi <= 0 || designDpi <= 0 || screenDpi == designDpi)
        return value;
    // E.g. 10 at 120 dpi gives 12.5, which lround takes to 13.
    return int(std::lround(double(value) * screenDpi / designDpi));
}

QSize ScaleForScreenDpi(const QSize &size, const QWidget *widget, int designDpi)
{
    return {ScaleForScreenDpi(size.width(), widget->logicalDpiX(), designDpi),
            ScaleForScreenDpi(size.height(), widget->logicalDpiY(), designDpi)};
}

TfmBaseDialog::TfmBaseDialog(QWidget *parent) : QDialog(parent)
{
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setContentsMargins(0, 0, 0, 0);
    // A default only; subclasses call SetDesignSize again with their own size.
    SetDesignSize(QSize(320, 240));
}

void TfmBaseDialog::SetDesignSize(const QSize &size)
{
    resize(ScaleForScreenDpi(size, this));
}

QHBoxLayout *TfmBaseDialog::NewOKButtonRow(QPushButton *&button, bool centred)
{
    button = UiText::Keyed(new QPushButton(this), "OK");
    button->setObjectName(QStringLiteral("btOK"));
    button->setDefault(true);
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(button);
    if (centred)
        row->addStretch();
    return row;
}

void TfmBaseDialog::RetranslateUi()
{
    UiText::RetranslateTree(this);
}

void TfmBaseDialog::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        RetranslateUi();
        fitHeightToContents();
    }
    QDialog::changeEvent(event);
}

void TfmBaseDialog::fitHeightToContents()
{
    if (!layout() || !layout()->hasHeightForWidth())
        return;
    const int needed = layout()->totalHeightForWidth(width());
    // Only ever grows: a shorter translation leaves the dialog as tall as it was.
    if (needed > height())
        resize(width(), needed);
}

void TfmBaseDialog::fitOnScreen()
{
    const QScreen *shown = screen();
    if (!shown)
        return;
    const QRect available = shown->availableGeometry();
    // The frame's size is known only once a window manager framed the window; until then the
    // dialog alone has to fit.
    const QSize frameExtra = frameGeometry().size() - size();
    // E.g. 820 x 800 on a free area of 1000 x 700 with a frame 30 pixels taller than the dialog
    // becomes 820 x 670; the minimum size still wins over the screen.
    const QSize fitted = size().boundedTo(available.size() - frameExtra).expandedTo(minimumSize());
    if (fitted != size())
        resize(fitted);
    const QRect frame = frameGeometry();
    // QRect::right() is left + width - 1, hence the + 1: with a free area 1920 wide starting at 0
    // and a frame 500 wide at 1600, x becomes 1420.
    const int x = qMax(available.left(), qMin(frame.left(), available.right() + 1 - frame.width()));
    const int y = qMax(available.top(), qMin(frame.top(), available.bottom() + 1 - frame.height()));
    if (x != frame.left() || y != frame.top())
        move(x, y);
}

void TfmBaseDialog::showEvent(QShowEvent *event)
{
    // m_placed limits placement to the first show, and spontaneous shows come from the window
    // system (such as restoring a minimised window), so a window the user has moved is not moved
    // back.
    if (!m_placed && !event->spontaneous()) {
        m_placed = true;
        // Before centring, since a taller dialog has a different centre.
        fitHeightToContents();
        // Centred on the owner's window, or on the screen when there is none.
        const QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr;
        const QRect area = owner && owner->isVisible() ? owner->frameGeometry()
                                                       : (screen() ? screen()->availableGeometry() : QRect());
        if (area.isValid()) {
            QRect frame = frameGeometry();
            frame.moveCenter(area.center());
            move(frame.topLeft());
        }
        // After centring, because an owner near the screen's edge can push the centred frame off
        // it.
        fitOnScreen();
    }
    QDialog::showEvent(event);
}
