#pragma once

#include <QObject>
#include <Qt>

class QAction;
class QTreeView;
class TListModel;

// A device list's "Sort by state" command: a checkable action that orders the list by its
// devices' state as the balls show it (unknown, watched, known; each state in the order of the
// first column) while no column header shows a sort indicator.  A click on a column's header
// sorts by that column again and clears the check; clearing the check sorts by the first column.
// The list's view does the sorting (QTreeView::setSortingEnabled); its model is a TListModel.
class TSortByState : public QObject
{
    Q_OBJECT

public:
    // The action is made here, keyed "Sort by state" with its hint, and named acSortByState.
    TSortByState(QTreeView *view, TListModel *model, QObject *parent);

    QAction *Action() const { return m_action; }

    // Sorts by a column, or by the state when column is the model's StateSortColumn() (a stored
    // sort read back); a column outside both (a hand-edited file) sorts by the first, ascending.
    // Switches the view's sorting on: header clicks sort from here on.
    void Apply(int column, Qt::SortOrder order);

private:
    void showChecked(bool checked);

    QTreeView *m_view;
    TListModel *m_model;
    QAction *m_action;
};
