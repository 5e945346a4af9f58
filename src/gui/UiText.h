#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class QComboBox;
class QObject;
class QTabWidget;
class QWidget;

// Every window is built with English keys and shows the current language.  A widget or action
// remembers the key of its text (and of its tool tip) in a property when it is built; one walk
// of a window sets every remembered text again from its key, so a change from one language to
// another always starts from English.  Texts a window composes at run time are composed again
// by the window itself when it is told of the change (QEvent::LanguageChange).
namespace UiText {

// Remembers the key of the object's text and shows its translation at once: the caption of an
// action, menu, button, label, group box or window (a window's title), the placeholder of a
// line edit.  hint: the key of the tool tip (actions, widgets); arg, when given, fills a "%s" in
// both after translation (the product name, which is never translated; a version text, which may
// be empty).
void SetKey(QObject *object, const QString &key, const QString &hint = QString(),
            const std::optional<QString> &arg = std::nullopt);
template <typename T> T *Keyed(T *object, const char *key, const char *hint = nullptr)
{
    SetKey(object, QString::fromUtf8(key), hint ? QString::fromUtf8(hint) : QString());
    return object;
}
// The key of a tab page's title.
void SetTabKey(QTabWidget *tabs, QWidget *page, const QString &key);
// The keys of a combo box's items, in item order; the selection stays.
void SetItemKeys(QComboBox *combo, const QStringList &keys);
// The key remembered for an object's text; empty when it has none.
QString KeyOf(const QObject *object);

// Every remembered text of the window and of the widgets and actions inside it, from its key.
void RetranslateTree(QWidget *root);

// A translated sentence in the current language's direction: in a right-to-left language a
// sentence that begins with left-to-right letters (the product name) would otherwise be laid
// out left to right.
QString InLanguageDirection(const QString &translated);

// Makes the section current, mirrors the application when it is written right to left, and
// tells every open window (which then translates itself).  The name must be a section.
void ChangeLanguage(const QString &name);
// The application's layout direction for the current language.
void ApplyLanguageDirection();
// Qt's own texts (file dialogs, standard buttons, the context menus of text fields) in the
// current language, from Qt's catalogue for its locale; English where Qt has none.
void ApplyQtTranslations();
// The numbers widgets write themselves (spin boxes) in ASCII digits, like every address, count
// and date in the windows, also where the system's locale has digits of its own (Persian,
// Arabic, Bengali, ...).  Once, before the first window.
void UseAsciiDigits();

} // namespace UiText
