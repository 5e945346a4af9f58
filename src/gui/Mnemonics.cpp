#include "Mnemonics.h"

#include <QAction>
#include <QHash>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QSet>

namespace {

const char plainProperty[] = "kesMnemonicPlain"; // the text before a letter was marked
const char markedProperty[] = "kesMnemonicText"; // the text with the letter marked

// Letters of scripts written through an input method: no one key gives them.
bool typedByOneKey(QChar c)
{
    if (!c.isLetterOrNumber())
        return false;
    switch (c.script()) {
    case QChar::Script_Han:
    case QChar::Script_Hiragana:
    case QChar::Script_Katakana:
    case QChar::Script_Hangul:
    case QChar::Script_Bopomofo:
        return false;
    default:
        return true;
    }
}

QChar keyOf(QChar c)
{
    return c.toUpper();
}

// The text with '&' before position i (a literal '&' doubled).
QString markAt(const QString &plain, qsizetype at)
{
    QString marked;
    for (qsizetype i = 0; i < plain.size(); ++i) {
        if (i == at)
            marked += QLatin1Char('&');
        marked += plain.at(i);
        if (plain.at(i) == QLatin1Char('&'))
            marked += QLatin1Char('&');
    }
    return marked;
}

QString escaped(const QString &plain)
{
    QString text = plain;
    return text.replace(QLatin1Char('&'), QLatin1String("&&"));
}

// A mnemonic for the text that none of the used keys has; the text unmarked when there is none.
QString choose(const QString &plain, const QString &english, QSet<QChar> &used)
{
    // Word starts first, then any letter.
    for (int pass = 0; pass < 2; ++pass) {
        for (qsizetype i = 0; i < plain.size(); ++i) {
            const QChar c = plain.at(i);
            if (!typedByOneKey(c) || used.contains(keyOf(c)))
                continue;
            const bool wordStart = i == 0 || !plain.at(i - 1).isLetterOrNumber();
            if (pass == 0 && !wordStart)
                continue;
            used.insert(keyOf(c));
            return markAt(plain, i);
        }
    }
    // No letter of its own: one in brackets, from the English text first.
    QString candidates;
    for (QChar c : english)
        if (c.unicode() < 128 && c.isLetterOrNumber())
            candidates += c.toUpper();
    candidates += QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
    for (QChar c : candidates) {
        if (used.contains(c))
            continue;
        used.insert(c);
        return escaped(plain) + QStringLiteral("(&") + c + QLatin1Char(')');
    }
    return escaped(plain);
}

// The shown text of an action without the letter a former call marked.
QString plainTextOf(const QAction *action)
{
    const QString text = action->text();
    if (action->property(markedProperty).toString() == text)
        return action->property(plainProperty).toString();
    return Mnemonics::Plain(text);
}

void mark(QAction *action, const QString &plain, const QString &marked)
{
    action->setProperty(plainProperty, plain);
    action->setProperty(markedProperty, marked);
    // The tool button shows the plain caption (without a bracketed letter either).
    action->setIconText(plain);
    action->setText(marked);
}

// The English text an action's text came from, when it remembers one.
QString englishOf(const QAction *action, const QString &plain)
{
    QMenu *menu = action->menu();
    const QObject *keyed = menu ? static_cast<const QObject *>(menu) : action;
    const QString key = keyed->property("kesTextKey").toString();
    return key.isEmpty() ? plain : key;
}

void assignIn(const QList<QAction *> &actions, QSet<QAction *> &done)
{
    QSet<QChar> used;
    // Letters already given (in an earlier menu, or to an item left alone) stand.
    for (QAction *action : actions) {
        if (done.contains(action)) {
            const QChar key = Mnemonics::Of(action->text());
            if (!key.isNull())
                used.insert(key);
        }
    }
    for (QAction *action : actions) {
        if (action->isSeparator() || done.contains(action))
            continue;
        const QString plain = plainTextOf(action);
        done.insert(action);
        if (plain.isEmpty())
            continue;
        mark(action, plain, choose(plain, englishOf(action, plain), used));
    }
}

} // namespace

namespace Mnemonics {

QChar Of(const QString &text)
{
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text.at(i) != QLatin1Char('&'))
            continue;
        if (text.at(i + 1) == QLatin1Char('&')) {
            ++i;
            continue;
        }
        return text.at(i + 1).toUpper();
    }
    return QChar();
}

QString Plain(const QString &text)
{
    static const QRegularExpression bracketed(QStringLiteral("\\(&[A-Z0-9]\\)$"));
    QString stripped = text;
    stripped.remove(bracketed);
    QString plain;
    for (qsizetype i = 0; i < stripped.size(); ++i) {
        if (stripped.at(i) != QLatin1Char('&'))
            plain += stripped.at(i);
        else if (i + 1 < stripped.size())
            plain += stripped.at(++i);
    }
    return plain;
}

void Assign(QMenuBar *bar, const QList<QMenu *> &menus)
{
    QSet<QAction *> done;
    if (bar)
        assignIn(bar->actions(), done);
    for (QMenu *menu : menus)
        assignIn(menu->actions(), done);
}

} // namespace Mnemonics
