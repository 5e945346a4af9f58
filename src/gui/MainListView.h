#pragma once

#include <QStringList>
#include <QTreeView>

// The main window's device list: a flat, sortable list whose header sections stay in their
// order, with a tool tip holding the whole text of any cell too narrow for it, and a message
// centred in the list while it is empty.
class TMainListView : public QTreeView
{
    Q_OBJECT

public:
    explicit TMainListView(QWidget *parent = nullptr);

    // Lines shown centred in the list while it has no rows; none hides the message.
    void SetEmptyMessage(const QStringList &lines);
    QStringList EmptyMessage() const { return m_emptyMessage; }

    // The width a column needs for its header and for the given cell text (the usual widths
    // of such texts, before any row is there), with a picture before the text where the column's
    // cells may carry one.
    int FittedColumnWidth(int column, const QString &sampleText, bool withPicture) const;

    // Whether the cell's text is cut at the column's present width.
    bool IsCellCut(const QModelIndex &index) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    QStringList m_emptyMessage;
};
