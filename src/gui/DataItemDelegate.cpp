/*
 * Adjusts each cell's style option before QStyledItemDelegate draws it. Remembered rows get greyed
 * text. In a right-to-left view, a listed column, or any cell whose text is not right-to-left, is
 * laid out left to right but aligned right with its icon at the right. CellOption builds the same
 * option from a view for callers outside painting.
 */
#include "DataItemDelegate.h"

#include "scan/ListModel.h"

TDataItemDelegate::TDataItemDelegate(QSet<int> leftToRightColumns, QObject *parent)
    : QStyledItemDelegate(parent), m_leftToRight(std::move(leftToRightColumns))
{}

void TDataItemDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    if (index.data(TListModel::RememberedRole).toBool()) {
        // A row not seen since the start: its texts greyed, its ball as it is.
        const QColor grey = option->palette.color(QPalette::Disabled, QPalette::Text);
        option->palette.setColor(QPalette::Active, QPalette::Text, grey);
        option->palette.setColor(QPalette::Inactive, QPalette::Text, grey);
    }
    if (option->direction != Qt::RightToLeft)
        return;
    // QString::isRightToLeft looks at the text's first strong character: a comment reading
    // "Router" goes left to right, one written in Persian stays right to left.
    const Qt::LayoutDirection text = m_leftToRight.contains(index.column()) || !option->text.isRightToLeft()
                                         ? Qt::LeftToRight
                                         : Qt::RightToLeft;
    if (text == Qt::LeftToRight) {
        // The cell stays mirrored: its text sits at the right, beside the picture.
        option->direction = Qt::LeftToRight;
        option->displayAlignment = (option->displayAlignment & ~Qt::AlignHorizontal_Mask) | Qt::AlignRight;
        option->decorationPosition = QStyleOptionViewItem::Right;
    }
}

QStyleOptionViewItem TDataItemDelegate::CellOption(const QWidget *view, const QModelIndex &index) const
{
    QStyleOptionViewItem option;
    option.initFrom(view);
    initStyleOption(&option, index);
    return option;
}
