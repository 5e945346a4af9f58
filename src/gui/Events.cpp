/*
 * Builds the events window: a kind filter combo, a sortable list bound directly to a
 * TEventListModel, and a Close button. SetEvents replaces the model's rows and selects again the
 * event that was current, matched by time, kind and MAC. kindChosen maps the combo's index to a
 * kind filter, and activating a row emits propertiesRequested with that row's event. RetranslateUi
 * recomposes the model's texts and only ever widens columns so that the captions and a full time
 * in the new language fit.
 */
#include "Events.h"

#include "DataItemDelegate.h"
#include "MainListModel.h"
#include "MainListView.h"
#include "UiText.h"
#include "lang/LangClass.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Design widths of the columns but the last, which takes the rest.
const int columnWidths[TEventListModel::ColumnCount - 1] = {150, 230, 250, 100};

} // namespace

TfmEvents::TfmEvents(QWidget *parent) : TfmBaseDialog(parent)
{
    setObjectName(QStringLiteral("fmEvents"));
    UiText::Keyed(this, "Events on the network");
    setSizeGripEnabled(true);
    // A window of its own beside the main window, not a box in front of it.
    setWindowFlag(Qt::WindowMinMaxButtonsHint, true);

    Model = new TEventListModel(this);
    ShowBalls(*Model);

    lbKind = UiText::Keyed(new QLabel(this), "Kind of event");
    lbKind->setObjectName(QStringLiteral("lbKind"));
    cmbKind = new QComboBox(this);
    cmbKind->setObjectName(QStringLiteral("cmbKind"));
    // kindChosen reads index 0, and any index past its five kinds, as no filter and index n as the
    // nth of its kinds, so these texts have to come in that order.
    UiText::SetItemKeys(cmbKind, TEventListModel::FilterTexts());
    lbKind->setBuddy(cmbKind);
    connect(cmbKind, &QComboBox::currentIndexChanged, this, &TfmEvents::kindChosen);

    lvEvents = new TMainListView(this);
    lvEvents->setObjectName(QStringLiteral("lvEvents"));
    lvEvents->setModel(Model);
    // The event is a sentence in the language's direction; the rest is data read left to right.
    lvEvents->setItemDelegate(new TDataItemDelegate({TEventListModel::ColTime, TEventListModel::ColDevice,
                                                     TEventListModel::ColIPAddress, TEventListModel::ColName},
                                                    lvEvents));
    lvEvents->setAllColumnsShowFocus(true);
    lvEvents->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvEvents->setSelectionMode(QAbstractItemView::SingleSelection);
    lvEvents->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvEvents->setIconSize(QSize(16, 16));
    lvEvents->header()->setStretchLastSection(true);
    lvEvents->header()->setSectionsClickable(true);
    lvEvents->header()->setSortIndicatorShown(true);
    // The indicator starts at the model's own sort, so the header shows the order the rows already
    // have.
    lvEvents->header()->setSortIndicator(Model->SortColumn(), Model->SortOrder());
    lvEvents->setSortingEnabled(true);
    // Every column but the last gets its design width scaled to the screen's dpi; the last one
    // stretches over the rest.
    for (int column = 0; column + 1 < TEventListModel::ColumnCount; ++column)
        lvEvents->setColumnWidth(column, ScaleForScreenDpi(columnWidths[column], logicalDpiX()));
    // A double-click or Enter on an event.
    connect(lvEvents, &QAbstractItemView::activated, this, [this](const QModelIndex &index) {
        // The view's row is used as the model's row as it stands: the view is bound to Model with
        // no proxy in between.
        if (index.isValid())
            Q_EMIT propertiesRequested(Model->RowAt(index.row()));
    });

    btClose = UiText::Keyed(new QPushButton(this), "Close");
    btClose->setObjectName(QStringLiteral("btClose"));
    btClose->setAutoDefault(false);
    connect(btClose, &QPushButton::clicked, this, &QDialog::accept);

    auto *filter = new QHBoxLayout;
    filter->addWidget(lbKind);
    filter->addWidget(cmbKind);
    filter->addStretch();
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btClose);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->addLayout(filter);
    layout->addWidget(lvEvents, 1);
    layout->addLayout(buttons);
    SetDesignSize(QSize(860, 420));
    // Called once here so the column widths and the empty-list message exist in the current
    // language before the window is first shown.
    RetranslateUi();
}

void TfmEvents::SetEvents(QList<TEventRow> events, QChar macDelimiter)
{
    // The same event stays selected when it is listed again.
    const std::optional<TEventRow> current = CurrentEvent();
    // The current event was read before this call because the selection refers to the old rows,
    // which the model replaces here.
    Model->SetEvents(std::move(events), macDelimiter);
    if (!current)
        return;
    // A linear search; the first row with the same time, kind and MAC wins, so of two identical
    // events the first is selected again.
    for (int row = 0; row < Model->Count(); ++row) {
        const TEventRow &event = Model->RowAt(row);
        if (event.Time == current->Time && event.Kind == current->Kind &&
            event.Entry.HWAddr == current->Entry.HWAddr) {
            // Going through the view makes the row selected as well as current, so CurrentEvent
            // finds it afterwards.
            lvEvents->setCurrentIndex(Model->index(row, 0));
            break;
        }
    }
}

std::optional<TEventRow> TfmEvents::CurrentEvent() const
{
    // The selection, not the current index, is read: with single selection at most one row is
    // selected, and a focused but unselected row gives nothing.
    const QModelIndexList selected = lvEvents->selectionModel()->selectedRows();
    if (selected.isEmpty())
        return std::nullopt;
    return Model->RowAt(selected.first().row());
}

void TfmEvents::kindChosen(int index)
{
    // Combo index 3, for instance, picks kinds[2], Gone; index 0, a negative index or any index
    // above 5 clears the filter.
    const QList<TEventKind> kinds = {TEventKind::New, TEventKind::Back, TEventKind::Gone,
                                     TEventKind::MACChanged, TEventKind::Adopted};
    Model->SetKindFilter(index >= 1 && index <= kinds.size() ? std::optional(kinds[index - 1])
                                                             : std::nullopt);
}

void TfmEvents::RetranslateUi()
{
    TfmBaseDialog::RetranslateUi();
    // The model's texts are recomposed before any width is measured, so the measuring sees the new
    // language.
    Model->RecomposeTexts();
    // The whole time, in the regional form, and the caption in this language fit their columns.
    const int time = lvEvents->FittedColumnWidth(
        TEventListModel::ColTime,
        Model->TimeText(DateTimeFromQt(QDateTime(QDate(2026, 12, 28), QTime(23, 58, 58)))), true);
    // Only ever widened: a column the user made wider keeps its width.
    lvEvents->setColumnWidth(TEventListModel::ColTime,
                             qMax(lvEvents->columnWidth(TEventListModel::ColTime), time));
    // From the event column up to the one before the last; the time column was handled above and
    // the last one stretches.
    for (int column = TEventListModel::ColEvent; column + 1 < TEventListModel::ColumnCount; ++column)
        lvEvents->setColumnWidth(
            column, qMax(lvEvents->columnWidth(column), lvEvents->header()->sectionSizeHint(column)));
    lvEvents->SetEmptyMessage({Translate(QStringLiteral("No events have been recorded yet."))});
}
