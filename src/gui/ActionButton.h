#pragma once

#include <QPushButton>

class QAction;

// A push button named `name` that stands for an action: a click triggers it, and it shows the
// action's text (in the current language) and its enabled state whenever they change.
QPushButton *ActionButton(QAction *action, QWidget *parent, const char *name);
