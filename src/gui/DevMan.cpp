/*
 * Shows every device in the device cache as a sortable, filterable list and lets the user edit,
 * forget, mark, watch, copy, export and import them. The constructor builds the actions, the list
 * with its filter and context menu, and the side buttons. It then fills TDevManModel from the
 * cache with the first-seen times and names it was given. Each editing action reads SelectedRows
 * and applies the change both to the model, so the list redraws, and to the cache through m_cache.
 * UpdateActions gates the actions by selection and row count; it runs on selection changes, model
 * resets and removals, and just before the context menu or a double-click edit.
 */
#include "DevMan.h"

#include "ActionButton.h"
#include "DataItemDelegate.h"
#include "EnterKey.h"
#include "FileDialog.h"
#include "ListFilter.h"
#include "MainListModel.h"
#include "MessageBox.h"
#include "Mnemonics.h"
#include "Properties.h"
#include "SortByState.h"
#include "UiText.h"
#include "config/DeviceFile.h"
#include "lang/KesError.h"
#include "lang/LangClass.h"
#include "scan/DevManModel.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Design widths by column; the info column, shown last, takes the width the others leave (150 at
// the design size).
const int columnWidths[TDevManModel::ColumnCount] = {150, 140, 80, 150, 80, 50, 120};
// The columns from left to right.
const int shownOrder[TDevManModel::ColumnCount] = {
    TDevManModel::ColMACAddress, TDevManModel::ColName,  TDevManModel::ColVendor, TDevManModel::ColFirstSeen,
    TDevManModel::ColLastSeen,   TDevManModel::ColWatch, TDevManModel::ColInfo};

// The list, which says what to do when there is nothing to show yet.
class DeviceListView : public QTreeView
{
public:
    using QTreeView::QTreeView;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QTreeView::paintEvent(event);
        // The rows and header are drawn first; the hint is painted over the viewport only when
        // there are no rows or no model.
        if (model() && model()->rowCount() > 0)
            return;
        QPainter painter(viewport());
        painter.setPen(palette().color(QPalette::Text));
        painter.drawText(viewport()->rect(), Qt::AlignCenter,
                         Translate(QStringLiteral("No devices have been detected yet.")) + QLatin1Char('\n') +
                             Translate(QStringLiteral("Please scan your network first.")));
    }
};

// The filter passed to both the export and the import file dialog.
const QString xmlFilter = QStringLiteral("XML|*.xml");

} // namespace

TfmDevMan::TfmDevMan(TDeviceList &cache, QChar macDelimiter, QWidget *parent,
                     QHash<THWAddr, TDateTime> firstSeen, QHash<THWAddr, QString> names)
    : TfmBaseDialog(parent), m_cache(cache), m_macDelimiter(macDelimiter), m_firstSeen(std::move(firstSeen)),
      m_names(std::move(names))
{
    setObjectName(QStringLiteral("fmDevMan"));
    UiText::Keyed(this, "All devices ever seen on the network");
    setSizeGripEnabled(true);

    Model = new TDevManModel(this);
    ShowBalls(*Model);

    acEdit = makeAction("acEdit", "Edit");
    acForget = makeAction("acForget", "Forget");
    acMarkAsKnown = makeAction("acMarkAsKnown", "Mark as Known");
    acMarkAsUnknown = makeAction("acMarkAsUnknown", "Mark as Unknown");
    acWatch = makeAction("acWatch", "Watch");
    acUnwatch = makeAction("acUnwatch", "Stop Watching");
    acCopy = makeAction("acCopy", "Copy");
    // Bound to the list only (WidgetWithChildrenShortcut, with the actions added to lvDevs below):
    // the copy and delete keys typed in the filter box, which the layout parents to the dialog
    // rather than the list, edit its text instead of copying or forgetting devices.
    acCopy->setShortcut(QKeySequence::Copy);
    acCopy->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    acForget->setShortcut(QKeySequence::Delete);
    acForget->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    acExport = makeAction("acExport", "Export...");
    acImport = makeAction("acImport", "Import...");
    connect(acEdit, &QAction::triggered, this, &TfmDevMan::acEditExecute);
    connect(acForget, &QAction::triggered, this, &TfmDevMan::acForgetExecute);
    connect(acMarkAsKnown, &QAction::triggered, this, &TfmDevMan::acMarkAsKnownExecute);
    connect(acMarkAsUnknown, &QAction::triggered, this, &TfmDevMan::acMarkAsUnknownExecute);
    connect(acWatch, &QAction::triggered, this, &TfmDevMan::acWatchExecute);
    connect(acUnwatch, &QAction::triggered, this, &TfmDevMan::acUnwatchExecute);
    connect(acCopy, &QAction::triggered, this, &TfmDevMan::acCopyExecute);
    connect(acExport, &QAction::triggered, this, &TfmDevMan::acExportExecute);
    connect(acImport, &QAction::triggered, this, &TfmDevMan::acImportExecute);

    lvDevs = new DeviceListView(this);
    lvDevs->setObjectName(QStringLiteral("lvDevs"));
    lvDevs->setModel(Model);
    // The comment takes the direction of its own text; the last-seen wording is a sentence.
    lvDevs->setItemDelegate(
        new TDataItemDelegate({TDevManModel::ColMACAddress, TDevManModel::ColVendor}, lvDevs));
    // A flat list with whole-row, multi-row selection; cells are never edited in place.
    lvDevs->setRootIsDecorated(false);
    lvDevs->setItemsExpandable(false);
    lvDevs->setUniformRowHeights(true);
    lvDevs->setAllColumnsShowFocus(true);
    lvDevs->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvDevs->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvDevs->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvDevs->setIconSize(QSize(16, 16));
    lvDevs->setContextMenuPolicy(Qt::CustomContextMenu);
    lvDevs->header()->setStretchLastSection(true);
    lvDevs->header()->setSectionsClickable(true);
    lvDevs->header()->setSortIndicatorShown(true);
    for (int visual = 0; visual < TDevManModel::ColumnCount; ++visual)
        lvDevs->header()->moveSection(lvDevs->header()->visualIndex(shownOrder[visual]), visual);
    for (int column = 0; column < TDevManModel::ColumnCount; ++column) {
        // Widths are indexed by logical column and scaled for the dpi, e.g. 150 becomes 188 at 120
        // dpi; info is skipped because, shown last, it stretches.
        if (column != TDevManModel::ColInfo)
            lvDevs->setColumnWidth(column, ScaleForScreenDpi(columnWidths[column], logicalDpiX()));
    }
    fitColumnsToHeader();
    // The watch box of a row, checked with the mouse or the space bar, is the device's mark.
    connect(Model, &TDevManModel::watchChanged, this,
            [this](int row, bool watch) { WatchDevices(m_cache, {Model->RowAt(row).Entry.HWAddr}, watch); });
    lvDevs->addAction(acCopy);
    lvDevs->addAction(acForget);
    new TEnterKey(lvDevs, acEdit);
    lfDevs = new TListFilter(lvDevs, Model, this);
    // Enabled states are refreshed first, so a double-click edits only when exactly one row is
    // selected.
    connect(lvDevs, &QTreeView::doubleClicked, this, [this] {
        UpdateActions();
        if (acEdit->isEnabled())
            acEditExecute();
    });

    pmMain = new QMenu(this);
    pmMain->setObjectName(QStringLiteral("pmMain"));
    pmMain->addAction(acEdit);
    pmMain->addAction(acForget);
    pmMain->addAction(acMarkAsKnown);
    pmMain->addAction(acMarkAsUnknown);
    pmMain->addAction(acWatch);
    pmMain->addAction(acUnwatch);
    pmMain->addAction(acCopy);
    pmMain->addSeparator();
    m_sortByState = new TSortByState(lvDevs, Model, this);
    acSortByState = m_sortByState->Action();
    pmMain->addAction(acSortByState);
    connect(lvDevs, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        // Refreshed before popping up so the menu matches the present selection.
        UpdateActions();
        pmMain->popup(lvDevs->viewport()->mapToGlobal(pos));
    });

    btClose = UiText::Keyed(new QPushButton(this), "Close");
    btClose->setObjectName(QStringLiteral("btClose"));
    btClose->setAutoDefault(false);
    // The list takes the focus only when the user goes there: a focused list marks its first row
    // as current, which looks selected while nothing is.
    btClose->setFocus();
    connect(btClose, &QPushButton::clicked, this, &QDialog::accept);
    btEdit = ActionButton(acEdit, this, "btEdit");
    btDelete = ActionButton(acForget, this, "btDelete");
    btExport = ActionButton(acExport, this, "btExport");
    btImport = ActionButton(acImport, this, "btImport");

    auto *buttons = new QVBoxLayout;
    buttons->setSpacing(15);
    for (QPushButton *button : {btClose, btEdit, btDelete, btExport, btImport})
        buttons->addWidget(button);
    buttons->addStretch();
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(16);
    auto *listColumn = new QVBoxLayout;
    listColumn->addWidget(lfDevs);
    listColumn->addWidget(lvDevs, 1);
    layout->addLayout(listColumn, 1);
    layout->addLayout(buttons);
    // Wider than the four columns needed: first seen and the watch box came beside them.
    SetDesignSize(QSize(820, 309));

    connect(lvDevs->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TfmDevMan::UpdateActions);
    connect(Model, &QAbstractItemModel::modelReset, this, &TfmDevMan::UpdateActions);
    connect(Model, &QAbstractItemModel::rowsRemoved, this, &TfmDevMan::UpdateActions);

    FillDeviceList();
    Mnemonics::Assign(nullptr, {pmMain});
}

QAction *TfmDevMan::makeAction(const char *name, const char *caption)
{
    auto *action = UiText::Keyed(new QAction(this), caption);
    action->setObjectName(QLatin1String(name));
    return action;
}

void TfmDevMan::RetranslateUi()
{
    TfmBaseDialog::RetranslateUi();
    // The model's own composed texts are rebuilt in the new language; the keyed ones were handled
    // by the base call.
    Model->RecomposeTexts();
    Mnemonics::Assign(nullptr, {pmMain});
    // Captions in the new language can be longer, so columns are widened again.
    fitColumnsToHeader();
    lvDevs->viewport()->update(); // the message of an empty list
}

void TfmDevMan::fitColumnsToHeader()
{
    // A caption longer in this language than its column widens the column ("Zuletzt gesehen");
    // the last one (info) stretches, and narrows to its caption before the list scrolls sideways.
    for (int column = 0; column < TDevManModel::ColumnCount; ++column) {
        if (column != TDevManModel::ColInfo)
            lvDevs->setColumnWidth(
                column, qMax(lvDevs->columnWidth(column), lvDevs->header()->sectionSizeHint(column)));
    }
    lvDevs->setColumnWidth(TDevManModel::ColInfo, lvDevs->header()->sectionSizeHint(TDevManModel::ColInfo));
}

void TfmDevMan::FillDeviceList()
{
    Model->Fill(m_cache, m_macDelimiter, m_firstSeen, m_names);
}

void TfmDevMan::SetSort(int column, bool descending)
{
    const Qt::SortOrder order = descending ? Qt::DescendingOrder : Qt::AscendingOrder;
    // Sorts at once, and on every header click from here on; one past the last column sorts by
    // the state.
    m_sortByState->Apply(column, order);
}

int TfmDevMan::SortColumn() const
{
    return Model->SortColumn();
}

bool TfmDevMan::SortDescending() const
{
    return Model->SortOrder() == Qt::DescendingOrder;
}

QList<int> TfmDevMan::SelectedRows() const
{
    QList<int> rows;
    for (const QModelIndex &index : lvDevs->selectionModel()->selectedRows())
        rows.append(index.row());
    // Sorted ascending whatever order the rows were selected in; acForgetExecute relies on this to
    // remove rows from the bottom up.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void TfmDevMan::UpdateActions()
{
    const qsizetype selected = lvDevs->selectionModel()->selectedRows().size();
    // Edit needs exactly one row, the bulk actions at least one, and export any row in the model;
    // import is always enabled.
    acEdit->setEnabled(selected == 1);
    for (QAction *action : {acForget, acMarkAsKnown, acMarkAsUnknown, acWatch, acUnwatch, acCopy})
        action->setEnabled(selected > 0);
    acExport->setEnabled(Model->Count() > 0);
    acImport->setEnabled(true);
}

void TfmDevMan::acEditExecute()
{
    const QList<int> rows = SelectedRows();
    if (rows.size() != 1)
        return;
    // A persistent index follows the row if the model changes while the modal dialog is open; if
    // the row is gone it turns invalid and the edits are dropped.
    const QPersistentModelIndex rowIndex(Model->index(rows.first(), 0));
    const int shown = rows.first();
    // The row is copied now, so its hardware address still names the device after the dialog
    // closes.
    const TDevManModel::Row row = Model->RowAt(shown);
    const QStringList captions = TDevManModel::ColumnCaptions();
    TfmProperties dialog(this);
    // The properties dialog's three title and value pairs are reused: its IP pair shows the MAC
    // address, its MAC pair the vendor, its host-name pair the last-seen text.
    UiText::SetKey(dialog.lbIPTitle, captions[TDevManModel::ColMACAddress]);
    UiText::SetKey(dialog.lbMACTitle, captions[TDevManModel::ColVendor]);
    UiText::SetKey(dialog.lbHostNameTitle, captions[TDevManModel::ColLastSeen]);
    dialog.lbIPValue->setText(Model->Text(shown, TDevManModel::ColMACAddress));
    dialog.lbMACValue->setText(Model->Text(shown, TDevManModel::ColVendor));
    dialog.lbHostNameValue->setText(Model->Text(shown, TDevManModel::ColLastSeen));
    dialog.SetPrivateAddress(row.Entry.HWAddr, dialog.lbIPValue);
    // Unlike a host name, the last-seen wording is a sentence in the language's direction.
    dialog.lbHostNameValue->setLayoutDirection(layoutDirection());
    dialog.lbHostNameValue->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
    dialog.cbKnownDevice->setChecked(row.Known);
    dialog.cbWatch->setChecked(row.Watch);
    dialog.mmComment->setPlainText(Model->Text(shown, TDevManModel::ColInfo));
    // DeviceHistory may be empty; the dialog then gets no history.
    if (DeviceHistory)
        dialog.SetHistory(DeviceHistory(row.Entry.HWAddr), m_macDelimiter);
    if (dialog.exec() != QDialog::Accepted || !rowIndex.isValid())
        return;
    const bool known = dialog.cbKnownDevice->isChecked();
    const bool watch = dialog.cbWatch->isChecked();
    const QString comment = dialog.mmComment->toPlainText();
    // Model rows use the row's position now, which may differ from shown; the cache uses the
    // address taken before the dialog opened.
    Model->SetKnown(rowIndex.row(), known);
    Model->SetWatch(rowIndex.row(), watch);
    Model->SetComment(rowIndex.row(), comment);
    m_cache.SetKnown(row.Entry.HWAddr, known);
    m_cache.SetWatch(row.Entry.HWAddr, watch);
    m_cache.SetComment(row.Entry.HWAddr, comment);
}

void TfmDevMan::acForgetExecute()
{
    const QList<int> rows = SelectedRows();
    if (rows.isEmpty())
        return;
    // E.g. three selected rows give "Forget 3 selected device(s)?" in the current language.
    const QString question = FormatText(Translate(QStringLiteral("Forget %d selected device(s)?")),
                                        {QString::number(rows.size())});
    if (!KesMessageBox::Confirm(this, question))
        return;
    QList<THWAddr> addresses;
    // Addresses are read before any removal, while the row numbers still point at the right rows.
    for (int row : rows)
        addresses.append(Model->RowAt(row).Entry.HWAddr);
    ForgetDevices(m_cache, addresses);
    // Removing from the highest row down keeps the lower numbers valid: for rows 2 and 5, row 5
    // goes first, since removing row 2 first would move it to 4.
    for (auto row = rows.crbegin(); row != rows.crend(); ++row)
        Model->RemoveRow(*row);
}

void TfmDevMan::MarkSelected(bool known)
{
    const QList<int> rows = SelectedRows();
    QList<THWAddr> addresses;
    for (int row : rows)
        addresses.append(Model->RowAt(row).Entry.HWAddr);
    // The cache is changed first for all addresses, then each model row is updated to match.
    MarkDevices(m_cache, addresses, known);
    for (int row : rows)
        Model->SetKnown(row, known);
}

void TfmDevMan::WatchSelected(bool watch)
{
    const QList<int> rows = SelectedRows();
    QList<THWAddr> addresses;
    for (int row : rows)
        addresses.append(Model->RowAt(row).Entry.HWAddr);
    WatchDevices(m_cache, addresses, watch);
    for (int row : rows)
        Model->SetWatch(row, watch);
}

void TfmDevMan::acWatchExecute()
{
    WatchSelected(true);
}

void TfmDevMan::acUnwatchExecute()
{
    WatchSelected(false);
}

void TfmDevMan::acMarkAsKnownExecute()
{
    MarkSelected(true);
}

void TfmDevMan::acMarkAsUnknownExecute()
{
    MarkSelected(false);
}

void TfmDevMan::acCopyExecute()
{
    const QList<int> rows = SelectedRows();
    // The selected rows, in ascending order, go to the system clipboard as the model's CopyText.
    if (!rows.isEmpty())
        QGuiApplication::clipboard()->setText(Model->CopyText(rows));
}

void TfmDevMan::acExportExecute()
{
    // No file is asked for when the list is empty.
    if (Model->Count() == 0)
        return;
    const QString fileName = TFileDialog::SaveFileName(this, Translate(QStringLiteral("Export...")),
                                                       xmlFilter, QStringLiteral("xml"));
    // An empty file name ends the export without writing.
    if (fileName.isEmpty())
        return;
    // A KesError from the export is shown in an error box; other exceptions are not caught here.
    try {
        ExportDevices(m_cache, fileName);
    } catch (const KesError &error) {
        KesMessageBox::Error(this, error.message());
    }
}

void TfmDevMan::acImportExecute()
{
    const QString fileName =
        TFileDialog::OpenFileName(this, Translate(QStringLiteral("Import...")), xmlFilter);
    if (fileName.isEmpty())
        return;
    TDeviceImportResult result;
    try {
        result = ImportDevices(m_cache, fileName);
    } catch (const KesError &error) {
        KesMessageBox::Error(this, error.message());
        // On a failed import the list is left as it was and no summary is shown.
        return;
    }
    // The import changed the cache, so the model is refilled from it.
    FillDeviceList();
    // The refilled list stands in cache order: back in the order the user chose.
    if (lvDevs->isSortingEnabled())
        Model->sort(Model->SortColumn(), Model->SortOrder());
    // The summary comes after the list has been refilled and sorted.
    KesMessageBox::Information(this, ImportSummaryMessage(result));
}
