/*
 * Hides the rows of a flat view that the model's RowMatches rejects, and re-runs that check
 * whenever the text box, the checkbox or the model changes. Apply walks every top-level model row,
 * and changes a row's hidden state only where it differs. It deselects rows it hides, so the
 * view's selection holds only visible rows.
 */
#include "ListFilter.h"

#include "UiText.h"
#include "scan/ListModel.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QTreeView>

TListFilter::TListFilter(QTreeView *view, TListModel *model, QWidget *parent)
    : QWidget(parent), m_view(view), m_model(model)
{
    setObjectName(QStringLiteral("lfFilter"));
    edFilter = UiText::Keyed(new QLineEdit(this), "Filter: address, MAC, name, vendor or comment");
    edFilter->setObjectName(QStringLiteral("edFilter"));
    edFilter->setClearButtonEnabled(true);
    cbOnlyUnknown = UiText::Keyed(new QCheckBox(this), "Only unknown devices");
    cbOnlyUnknown->setObjectName(QStringLiteral("cbOnlyUnknown"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(edFilter, 1);
    layout->addWidget(cbOnlyUnknown);
    setFocusProxy(edFilter);

    connect(edFilter, &QLineEdit::textChanged, this, &TListFilter::Apply);
    connect(cbOnlyUnknown, &QCheckBox::toggled, this, &TListFilter::Apply);
    // Rows that come, change or move are filtered as they are shown.
    connect(model, &QAbstractItemModel::rowsInserted, this, &TListFilter::Apply);
    connect(model, &QAbstractItemModel::modelReset, this, &TListFilter::Apply);
    connect(model, &QAbstractItemModel::layoutChanged, this, &TListFilter::Apply);
    // Changed data re-runs the whole pass only while a filter is set, so routine updates of an
    // unfiltered list skip the walk over every row.
    connect(model, &QAbstractItemModel::dataChanged, this, [this] {
        if (IsActive())
            Apply();
    });
}

bool TListFilter::IsActive() const
{
    // Text of only spaces counts as no filter here, although Apply passes the untrimmed text to
    // RowMatches.
    return !edFilter->text().trimmed().isEmpty() || cbOnlyUnknown->isChecked();
}

void TListFilter::Apply()
{
    const QString filter = edFilter->text();
    const bool onlyUnknown = cbOnlyUnknown->isChecked();
    QItemSelectionModel *selection = m_view->selectionModel();
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const bool hidden = !m_model->RowMatches(row, filter, onlyUnknown);
        // Only rows whose state differs are touched; QModelIndex() as the parent means top-level
        // rows only.
        if (hidden != m_view->isRowHidden(row, QModelIndex()))
            m_view->setRowHidden(row, QModelIndex(), hidden);
        // The whole row is deselected, so a hidden selected device cannot stay the target of
        // selection-based actions.
        if (hidden && selection && selection->isRowSelected(row, QModelIndex()))
            selection->select(m_model->index(row, 0),
                              QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    }
}
