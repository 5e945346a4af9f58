#pragma once

#include <QObject>

class QAbstractItemView;
class QAction;

// Enter or Return on a list runs an action (opening the current row's properties), while the
// action is enabled; other keys go on to the list.
class TEnterKey : public QObject
{
    Q_OBJECT

public:
    TEnterKey(QAbstractItemView *view, QAction *action);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QAction *m_action;
};
