/*
 * A QTreeView set up as a flat list, with three additions. It paints a message over the empty
 * viewport. It measures column widths through the style. It builds tool tips from IsCellCut and
 * the model's ToolTipRole. IsCellCut and FittedColumnWidth both fill a QStyleOptionViewItem the
 * way the view draws a cell, adding icon space only where a picture applies, so their measures
 * follow the current style, font and icon size.
 */
#include "MainListView.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

TMainListView::TMainListView(QWidget *parent) : QTreeView(parent)
{
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    header()->setSectionsMovable(false);
}

void TMainListView::SetEmptyMessage(const QStringList &lines)
{
    m_emptyMessage = lines;
    // Repaints at once so the message appears or vanishes without waiting for another paint.
    viewport()->update();
}

int TMainListView::FittedColumnWidth(int column, const QString &sampleText, bool withPicture) const
{
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.text = sampleText;
    option.features |= QStyleOptionViewItem::HasDisplay;
    if (withPicture) {
        option.features |= QStyleOptionViewItem::HasDecoration;
        option.decorationSize = iconSize();
    }
    // With an empty size hint, the style returns the whole cell size for the sample text,
    // including its margins and any picture.
    const int cell = style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), this).width();
    // The header's hint wins when the column title is wider than the sample.
    return qMax(cell, header()->sectionSizeHint(column));
}

bool TMainListView::IsCellCut(const QModelIndex &index) const
{
    if (!index.isValid())
        return false;
    const QString text = index.data(Qt::DisplayRole).toString();
    if (text.isEmpty())
        return false;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.index = index;
    option.rect = visualRect(index);
    option.text = text;
    option.features |= QStyleOptionViewItem::HasDisplay;
    // Icon space is reserved only when the model gives a picture for this cell, matching how the
    // cell is drawn.
    if (!index.data(Qt::DecorationRole).isNull()) {
        option.features |= QStyleOptionViewItem::HasDecoration;
        option.decorationSize = iconSize();
    }
    const QRect textRect = style()->subElementRect(QStyle::SE_ItemViewItemText, &option, this);
    // The style keeps a margin on each side of the text inside its rectangle.
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    // For example, a 120-pixel text in a 118-pixel text rectangle with a 3-pixel margin compares
    // 120 > 112, so the cell counts as cut.
    return option.fontMetrics.horizontalAdvance(text) > textRect.width() - 2 * margin;
}

bool TMainListView::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto *help = static_cast<QHelpEvent *>(event);
        // Over empty space the index is invalid, so IsCellCut is false and the role data is empty;
        // no lines result and any tip is hidden.
        const QModelIndex index = indexAt(help->pos());
        // The whole text of a cut cell, and what the row's ball means.
        QStringList lines;
        if (IsCellCut(index))
            lines.append(index.data(Qt::DisplayRole).toString());
        const QString state = index.data(Qt::ToolTipRole).toString();
        if (!state.isEmpty())
            lines.append(state);
        if (!lines.isEmpty())
            QToolTip::showText(help->globalPos(), lines.join(QLatin1Char('\n')), viewport(),
                               visualRect(index));
        else
            QToolTip::hideText();
        // The event is consumed even when no tip is shown, so the base class never shows its own.
        return true;
    }
    return QTreeView::viewportEvent(event);
}

void TMainListView::paintEvent(QPaintEvent *event)
{
    QTreeView::paintEvent(event);
    // Drawn after the base painting, only while a message is set and the model has zero rows.
    if (m_emptyMessage.isEmpty() || !model() || model()->rowCount() > 0)
        return;
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::Disabled, QPalette::Text));
    // Uses the disabled text colour, an 8-pixel inset and word wrap, with the lines joined by
    // newlines.
    painter.drawText(viewport()->rect().adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWordWrap,
                     m_emptyMessage.join(QLatin1Char('\n')));
}
