#pragma once

#include <QWidget>

class QCheckBox;
class QLineEdit;
class QTreeView;
class TListModel;

// The filter above a device list: a box whose text a row must hold (address, MAC in any form,
// name, vendor, comment; as the user types) and "Only unknown devices".  Rows that do not pass
// are hidden in the view, the model keeps them; a hidden row does not stay selected.
class TListFilter : public QWidget
{
    Q_OBJECT

public:
    TListFilter(QTreeView *view, TListModel *model, QWidget *parent = nullptr);

    // Hides and shows the rows again by the filter (after rows came, went or changed).
    void Apply();
    // Whether a filter is set (a row may be hidden).
    bool IsActive() const;

    QLineEdit *edFilter = nullptr;
    QCheckBox *cbOnlyUnknown = nullptr;

private:
    QTreeView *m_view;
    TListModel *m_model;
};
