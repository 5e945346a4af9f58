#pragma once

#include <QChar>
#include <QList>
#include <QString>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

// Keyboard mnemonics (the underlined letter of a menu or menu item) chosen from the texts shown
// in the current language, so every language gets letters of its own: the first letter of a
// word that no other item of the same menu uses, else any free letter of the text.  A text
// without a letter typed by one key (Chinese, Japanese, Korean) gets its letter in brackets
// after it, taken from the English key, as those desktops write it: "ファイル(&F)".
namespace Mnemonics {

// Gives every item of the menu bar and of the menus a mnemonic unique within its menu.  The
// menus are done in the order given; an action in several menus keeps the letter it got first
// (list the menus that share actions with the main menus after them).  Texts set again since the
// last call are taken as they are; texts left alone keep their letter.  The tool buttons of the
// actions keep the plain text.
void Assign(QMenuBar *bar, const QList<QMenu *> &menus);

// The mnemonic of a text ('&' before it), upper-cased; null when there is none.
QChar Of(const QString &text);
// The text without its mnemonic marker (nor the bracketed letter appended to it).
QString Plain(const QString &text);

} // namespace Mnemonics
