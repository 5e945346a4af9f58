/*
 * Builds a push button that mirrors a QAction: a click triggers the action, and each changed()
 * signal copies the action's enabled state and its text, with the menu mnemonic stripped by
 * Mnemonics::Plain, onto the button.
 */
#include "ActionButton.h"

#include "Mnemonics.h"

#include <QAction>

QPushButton *ActionButton(QAction *action, QWidget *parent, const char *name)
{
    auto *button = new QPushButton(Mnemonics::Plain(action->text()), parent);
    button->setObjectName(QLatin1String(name));
    button->setAutoDefault(false);
    button->setEnabled(action->isEnabled());
    QObject::connect(button, &QPushButton::clicked, action, &QAction::trigger);
    QObject::connect(action, &QAction::changed, button, [button, action] {
        button->setEnabled(action->isEnabled());
        // The menu's letter is no button's.
        button->setText(Mnemonics::Plain(action->text()));
    });
    return button;
}
