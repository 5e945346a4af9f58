#pragma once

#include "BaseDialog.h"
#include "Properties.h"
#include "types/DeviceList.h"

#include <QHash>
#include <functional>

class QAction;
class QMenu;
class QPushButton;
class QTreeView;
class TDevManModel;
class TListFilter;
class TSortByState;

// The device manager: every device the cache remembers, with its vendor, when it was first and
// last seen, its comment and its watch mark.  The user edits, forgets, marks and copies devices, and exports
// or imports the whole cache.  Every change goes straight into the cache; the caller saves it. Addresses and
// vendors read left to right in a mirrored list, as in the main window.
class TfmDevMan : public TfmBaseDialog
{
    Q_OBJECT

public:
    // cache: the main window's device cache; macDelimiter: the MAC form shown (0 for none);
    // firstSeen: the history's first-seen times by MAC; names: its last names by MAC.
    TfmDevMan(TDeviceList &cache, QChar macDelimiter, QWidget *parent = nullptr,
              QHash<THWAddr, TDateTime> firstSeen = {}, QHash<THWAddr, QString> names = {});

    // What the history knows of a device, for its properties; none: the dialog shows no history.
    std::function<TDeviceHistory(const THWAddr &)> DeviceHistory;

    // Rebuilds every row from the cache, in cache order.
    void FillDeviceList();
    // Sets the sort column and direction and sorts the rows.
    void SetSort(int column, bool descending);
    int SortColumn() const;
    bool SortDescending() const;
    // The actions' enabling rules.
    void UpdateActions();
    // Rows selected, in display order.
    QList<int> SelectedRows() const;

    // Components.
    QTreeView *lvDevs = nullptr;
    QPushButton *btClose = nullptr;
    QPushButton *btEdit = nullptr;
    QPushButton *btDelete = nullptr;
    QPushButton *btExport = nullptr;
    QPushButton *btImport = nullptr;
    QMenu *pmMain = nullptr;
    QAction *acEdit = nullptr;
    QAction *acForget = nullptr;
    QAction *acMarkAsKnown = nullptr;
    QAction *acMarkAsUnknown = nullptr;
    QAction *acWatch = nullptr;
    QAction *acUnwatch = nullptr;
    QAction *acCopy = nullptr;
    QAction *acExport = nullptr;
    QAction *acImport = nullptr;
    QAction *acSortByState = nullptr;
    TDevManModel *Model = nullptr;
    // The filter above the list.
    TListFilter *lfDevs = nullptr;

public Q_SLOTS:
    void acEditExecute();
    void acForgetExecute();
    void acMarkAsKnownExecute();
    void acMarkAsUnknownExecute();
    void acWatchExecute();
    void acUnwatchExecute();
    void acCopyExecute();
    void acExportExecute();
    void acImportExecute();

protected:
    // The fixed texts from their keys, then the header, the last-seen wording and the message
    // of an empty list in the current language.
    void RetranslateUi() override;

private:
    void MarkSelected(bool known);
    void WatchSelected(bool watch);
    void fitColumnsToHeader();
    QAction *makeAction(const char *name, const char *caption);

    TSortByState *m_sortByState = nullptr;

    TDeviceList &m_cache;
    QChar m_macDelimiter;
    QHash<THWAddr, TDateTime> m_firstSeen;
    QHash<THWAddr, QString> m_names;
};
