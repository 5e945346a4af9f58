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
    if (column == m_model->StateSortColumn()) {
        // No column's indicator; the view hands the model "no column" (-1), which keeps its
        // sort, and the model sorts by the state.
        header->setSortIndicator(-1, order);
        m_model->sort(column, order);
        showChecked(true);
        return;
    }
    // The view sorts when the indicator changes while its sorting is on; otherwise (the same
    // indicator again, after the state's "no column") the model is told directly.
    const bool viewSorts = m_view->isSortingEnabled() && (header->sortIndicatorSection() != column ||
                                                          header->sortIndicatorOrder() != order);
    header->setSortIndicator(column, order);
    if (!viewSorts)
        m_model->sort(column, order);
    showChecked(false);
}

void TSortByState::showChecked(bool checked)
{
    const QSignalBlocker blocker(m_action);
    m_action->setChecked(checked);
}
