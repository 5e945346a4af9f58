/*
 * Enter or Return, bare or from the keypad, on the watched list triggers the action; the filter's
 * parent is the view, so it is destroyed with the view.
 */
#include "EnterKey.h"

#include <QAbstractItemView>
#include <QAction>
#include <QKeyEvent>

TEnterKey::TEnterKey(QAbstractItemView *view, QAction *action) : QObject(view), m_action(action)
{
    view->installEventFilter(this);
}

bool TEnterKey::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            if (m_action->isEnabled())
                m_action->trigger();
            // The key is consumed even while the action is disabled, so the list never sees it.
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
