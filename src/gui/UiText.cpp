/*
 * Keeps each object's English text key, tool tip key and optional argument as dynamic properties,
 * and sets its visible texts again from them. SetKey, SetTabKey and SetItemKeys store the keys and
 * apply them at once, and RetranslateTree applies them again across a whole window. Each text is
 * translated, then its argument is filled in, then it gets a direction mark. ChangeLanguage
 * selects the language, sets the layout direction, swaps Qt's translator, and then tells every
 * top-level window so that it translates itself.
 */
#include "UiText.h"

#include "lang/LangClass.h"
#include "lang/SystemLanguage.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenu>
#include <QTabWidget>
#include <QTranslator>
#include <QVariant>
#include <QWidget>

#include <memory>

namespace UiText {

namespace {

const char keyProperty[] = "kesTextKey";
const char hintProperty[] = "kesHintKey";
const char argProperty[] = "kesTextArg";
const char tabProperty[] = "kesTabKey";
const char itemsProperty[] = "kesItemKeys";

// arg: invalid when the text has no argument.
QString translated(const QString &key, const QVariant &arg)
{
    const QString text = Translate(key);
    // The argument is filled in after translation, so the translated text must keep the "%s"
    // marker. The product name or version therefore never passes through the catalogue.
    return InLanguageDirection(arg.isValid() ? FormatText(text, {arg.toString()}) : text);
}

void applyKey(QObject *object)
{
    const QString key = object->property(keyProperty).toString();
    const QString hintKey = object->property(hintProperty).toString();
    const QVariant arg = object->property(argProperty);
    // The text and the hint share one argument.
    const QString text = key.isEmpty() ? QString() : translated(key, arg);
    const QString hint = hintKey.isEmpty() ? QString() : translated(hintKey, arg);
    if (auto *action = qobject_cast<QAction *>(object)) {
        // An empty key leaves the current caption alone, so a hint-only key never blanks an
        // action's text.
        if (!key.isEmpty())
            action->setText(text);
        if (!hintKey.isEmpty()) {
            action->setToolTip(hint);
            action->setStatusTip(hint);
        }
        return;
    }
    auto *widget = qobject_cast<QWidget *>(object);
    if (!widget)
        return;
    if (!hintKey.isEmpty())
        widget->setToolTip(hint);
    if (key.isEmpty())
        return;
    // The menu is tested before the button, and a keyed widget that matches none of these types
    // and is not a window keeps its text unchanged.
    if (auto *menu = qobject_cast<QMenu *>(widget))
        menu->setTitle(text);
    else if (auto *button = qobject_cast<QAbstractButton *>(widget))
        button->setText(text);
    else if (auto *label = qobject_cast<QLabel *>(widget))
        label->setText(text);
    else if (auto *group = qobject_cast<QGroupBox *>(widget))
        group->setTitle(text);
    else if (auto *edit = qobject_cast<QLineEdit *>(widget))
        edit->setPlaceholderText(text);
    else if (widget->isWindow())
        widget->setWindowTitle(text);
}

void applyTabKeys(QTabWidget *tabs)
{
    for (int i = 0; i < tabs->count(); ++i) {
        // The key lives on the page rather than on the tab widget, so it follows the page's
        // current index. Pages without a key keep their tab text.
        const QString key = tabs->widget(i)->property(tabProperty).toString();
        if (!key.isEmpty())
            tabs->setTabText(i, translated(key, QVariant()));
    }
}

void applyItemKeys(QComboBox *combo)
{
    const QStringList keys = combo->property(itemsProperty).toStringList();
    // Stops at the shorter of the keys and the items; items past the last key keep their text.
    for (int i = 0; i < keys.size() && i < combo->count(); ++i)
        combo->setItemText(i, translated(keys[i], QVariant()));
}

} // namespace

void SetKey(QObject *object, const QString &key, const QString &hint, const std::optional<QString> &arg)
{
    object->setProperty(keyProperty, key);
    object->setProperty(hintProperty, hint);
    // An absent argument is stored as an invalid QVariant, which means "no argument". An empty
    // given string is still valid and fills "%s" with nothing.
    object->setProperty(argProperty, arg ? QVariant(*arg) : QVariant());
    applyKey(object);
}

void SetTabKey(QTabWidget *tabs, QWidget *page, const QString &key)
{
    page->setProperty(tabProperty, key);
    applyTabKeys(tabs);
}

void SetItemKeys(QComboBox *combo, const QStringList &keys)
{
    combo->setProperty(itemsProperty, keys);
    // Adds only blank items, never removes any, so every key has an item and the current selection
    // survives.
    while (combo->count() < keys.size())
        combo->addItem(QString());
    applyItemKeys(combo);
}

QString KeyOf(const QObject *object)
{
    return object->property(keyProperty).toString();
}

void RetranslateTree(QWidget *root)
{
    // The root first, then its actions, then its widgets; findChildren searches the whole subtree.
    applyKey(root);
    const auto actions = root->findChildren<QAction *>();
    for (QAction *action : actions)
        applyKey(action);
    const auto widgets = root->findChildren<QWidget *>();
    for (QWidget *widget : widgets) {
        applyKey(widget);
        if (auto *tabs = qobject_cast<QTabWidget *>(widget))
            applyTabKeys(tabs);
        else if (auto *combo = qobject_cast<QComboBox *>(widget))
            applyItemKeys(combo);
    }
}

QString InLanguageDirection(const QString &translated)
{
    const QString current = AppLanguage().CurrentLanguage();
    if (translated.isEmpty() || current.isEmpty() || !AppLanguage().IsRightToLeft(current) ||
        translated.isRightToLeft())
        return translated;
    // A right-to-left mark sets the paragraph's direction; it shows nothing.
    return QChar(0x200F) + translated;
}

void ApplyLanguageDirection()
{
    const QString current = AppLanguage().CurrentLanguage();
    QApplication::setLayoutDirection(
        !current.isEmpty() && AppLanguage().IsRightToLeft(current) ? Qt::RightToLeft : Qt::LeftToRight);
}

void ApplyQtTranslations()
{
    // The static pointer keeps at most one installed translator; each call removes and deletes the
    // previous one first.
    static QTranslator *installed = nullptr;
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
        installed = nullptr;
    }
    const QString current = AppLanguage().CurrentLanguage();
    const QLocale locale = LanguageLocale(current);
    // With no language, or with English, the old translator is gone and Qt's built-in English
    // texts show.
    if (current.isEmpty() || locale.language() == QLocale::English)
        return;
    auto translator = std::make_unique<QTranslator>();
    if (translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        // If loading fails, the unique_ptr deletes the translator and nothing is installed.
        installed = translator.release();
        QCoreApplication::installTranslator(installed);
    }
}

void UseAsciiDigits()
{
    const QLocale system = QLocale::system();
    // Only a locale whose zero digit is not "0" is replaced, by English for the same territory.
    if (system.zeroDigit() != QLatin1String("0"))
        QLocale::setDefault(QLocale(QLocale::English, system.territory()));
}

void ChangeLanguage(const QString &name)
{
    // The language is selected before the direction and the translator read it, and the events go
    // last so that windows translate with both in place.
    AppLanguage().SelectLanguage(name);
    ApplyLanguageDirection();
    ApplyQtTranslations();
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        QEvent change(QEvent::LanguageChange);
        // sendEvent delivers synchronously, so each window has handled the change before the next
        // one gets it.
        QCoreApplication::sendEvent(window, &change);
    }
}

} // namespace UiText
