#include "SortByState.h"

#include "UiText.h"
#include "scan/ListModel.h"

#include <QAction>
#include <QHeaderView>
#include <QSignalBlocker>
#include <QTreeView>

TSortByState::TSortByState(QTreeView *view, TListModel *model, QObject *parent)
    : QObject(parent), m_view(view), m_model(model)
{
    m_action = UiText::Keyed(new QAction(parent), "Sort by state",
                             "Unknown devices first, then watched devices, then known devices");
    m_action->setObjectName(QStringLiteral("acSortByState"));
    m_action->setCheckable(true);
    connect(m_action, &QAction::triggered, this,
            [this](bool checked) { Apply(checked ? m_model->StateSortColumn() : 0, Qt::AscendingOrder); });
    // A header click (or any column sort) ends the sort by state.
    connect(m_view->header(), &QHeaderView::sortIndicatorChanged, this, [this](int section) {
        if (section >= 0)
            showChecked(false);
    });
}

void TSortByState::Apply(int column, Qt::SortOrder order)
{
    QHeaderView *header = m_view->header();
    if (column < 0 || column > m_model->StateSortColumn()) {
        column = 0;
        order = Qt::AscendingOrder;
    }
    const bool byState = column == m_model->StateSortColumn();
    // The state has no column, so no column's indicator: the header's "no column" (-1).
    const int section = byState ? -1 : column;
    const bool viewSorting = m_view->isSortingEnabled();
    const bool changed = header->sortIndicatorSection() != section || header->sortIndicatorOrder() != order;
    // A sorting view sorts by a changed indicator; a view whose sorting is switched on here sorts
    // by the indicator once.  The view hands the model "no column" for the state (which the model
    // ignores), and nothing at all for an unchanged indicator: the model is told directly then.
    header->setSortIndicator(section, order);
    if (!viewSorting)
        m_view->setSortingEnabled(true);
    if (byState || (viewSorting && !changed))
        m_model->sort(column, order);
    showChecked(byState);
}

void TSortByState::showChecked(bool checked)
{
    const QSignalBlocker blocker(m_action);
    m_action->setChecked(checked);
}
