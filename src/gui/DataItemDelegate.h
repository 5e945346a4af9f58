#pragma once

#include <QSet>
#include <QStyledItemDelegate>

// Draws list cells that hold left-to-right data (addresses, MACs, round trips, host names,
// vendors) left to right even in a mirrored list: the cell keeps the list's alignment, the text
// its own direction and its elision at its end.  Other columns (comments a user typed) take the
// direction of their own text.  A row that only shows what was remembered of its device
// (TListModel::RememberedRole) is drawn with greyed texts.
class TDataItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    TDataItemDelegate(QSet<int> leftToRightColumns, QObject *parent = nullptr);

    // The style option a cell of the view is drawn with: its direction and alignment.
    QStyleOptionViewItem CellOption(const QWidget *view, const QModelIndex &index) const;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;

private:
    QSet<int> m_leftToRight;
};
