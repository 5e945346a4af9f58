// Every language key the program's sources hand to the lookup is a key of the language file.
// The sources are read as they stand (src/), so a text added anywhere without its key fails
// here, in every language at once, instead of staying English on screen.
//
// A key reaches the lookup by one of these paths: a call of Translate or of a helper that
// translates or remembers a key (the table below, with the positions of the arguments that are
// keys), or a list a function returns (column captions, the licence text) that such a call is
// given.  An argument without a text of its own must be one of the known forwardings, each of
// which is a path above; a new way of passing keys fails the scan until it is added here.
#include "lang/LangClass.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

namespace {

// The calls that take keys, and which of their arguments (counted from 1) are keys.
const QHash<QString, QList<int>> &keyCalls()
{
    static const QHash<QString, QList<int>> calls = {
        {QStringLiteral("Translate"), {1}},   // LangClass.h
        {QStringLiteral("translated"), {1}},  // the settings dialog's and UiText's shorthand
        {QStringLiteral("SetKey"), {2, 3}},   // UiText: text and tool-tip keys (4: a value)
        {QStringLiteral("Keyed"), {2, 3}},    // UiText
        {QStringLiteral("SetTabKey"), {3}},   // UiText
        {QStringLiteral("SetItemKeys"), {2}}, // UiText: a list of keys
        {QStringLiteral("plainLabel"), {1}},  // the properties dialog's titles
        {QStringLiteral("addField"), {3}},    // the settings dialog's e-mail fields
        {QStringLiteral("hinted"), {2, 4}},   // the settings dialog's captions with a hint
    };
    return calls;
}

// Arguments that carry no text of their own because they forward one that was checked where it
// was written: a helper's own parameter (the helpers are in the table above), or the captions
// list a function returns.
const QSet<QString> &forwardings()
{
    static const QSet<QString> known = {
        QStringLiteral("key"),
        QStringLiteral("hintKey"),
        QStringLiteral("hint"),
        QStringLiteral("keys[i]"),
        QStringLiteral("text"),
        QStringLiteral("english"),
        QStringLiteral("QString::fromUtf8(key)"),
        QStringLiteral("QString::fromUtf8(english)"),
        QStringLiteral("QString::fromUtf8(hint)"),
        QStringLiteral("hint?QString::fromUtf8(hint):QString()"),
        QStringLiteral("caption"),
        QStringLiteral("QString()"), // no key: no tool tip
    };
    return known;
}

struct Token
{
    enum Kind
    {
        Identifier,
        String,
        Punctuation
    } kind;
    QString text;
    int line;
};

// The source as tokens: comments and preprocessor lines left out, string literals unescaped
// (the escapes the sources use), every other character a punctuation token of its own.
QList<Token> tokenize(const QString &source)
{
    QList<Token> tokens;
    int line = 1;
    const qsizetype n = source.size();
    bool lineStart = true;
    for (qsizetype i = 0; i < n;) {
        const QChar c = source[i];
        if (c == QLatin1Char('\n')) {
            ++line;
            ++i;
            lineStart = true;
            continue;
        }
        if (c.isSpace()) {
            ++i;
            continue;
        }
        if (lineStart && c == QLatin1Char('#')) { // a preprocessor line, with its continuations
            while (i < n && source[i] != QLatin1Char('\n')) {
                if (source[i] == QLatin1Char('\\') && i + 1 < n && source[i + 1] == QLatin1Char('\n')) {
                    ++line;
                    ++i;
                }
                ++i;
            }
            continue;
        }
        lineStart = false;
        if (source.mid(i, 2) == QLatin1String("//")) {
            while (i < n && source[i] != QLatin1Char('\n'))
                ++i;
            continue;
        }
        if (source.mid(i, 2) == QLatin1String("/*")) {
            const qsizetype end = source.indexOf(QLatin1String("*/"), i + 2);
            const qsizetype stop = end < 0 ? n : end + 2;
            line += int(QStringView(source).mid(i, stop - i).count(QLatin1Char('\n')));
            i = stop;
            continue;
        }
        if (c.isLetter() || c == QLatin1Char('_')) {
            const qsizetype start = i;
            while (i < n && (source[i].isLetterOrNumber() || source[i] == QLatin1Char('_')))
                ++i;
            const QString word = source.mid(start, i - start);
            if (i < n && source[i] == QLatin1Char('"') && word == QLatin1String("R")) {
                // A raw string: R"delim( ... )delim"
                const qsizetype open = source.indexOf(QLatin1Char('('), i);
                const QString end = QLatin1Char(')') + source.mid(i + 1, open - i - 1) + QLatin1Char('"');
                const qsizetype close = source.indexOf(end, open);
                tokens.append({Token::String, source.mid(open + 1, close - open - 1), line});
                line += int(QStringView(source).mid(i, close - i).count(QLatin1Char('\n')));
                i = close + end.size();
                continue;
            }
            if (i < n && source[i] == QLatin1Char('"') &&
                (word == QLatin1String("u8") || word == QLatin1String("u") || word == QLatin1String("L")))
                continue; // the prefix of a literal
            tokens.append({Token::Identifier, word, line});
            continue;
        }
        if (c.isDigit()) {
            while (i < n && (source[i].isLetterOrNumber() || source[i] == QLatin1Char('.') ||
                             source[i] == QLatin1Char('\'')))
                ++i;
            tokens.append({Token::Punctuation, QStringLiteral("0"), line});
            continue;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            QString text;
            ++i;
            while (i < n && source[i] != c) {
                if (source[i] == QLatin1Char('\\') && i + 1 < n) {
                    const QChar e = source[i + 1];
                    text += e == QLatin1Char('n')   ? QChar(QLatin1Char('\n'))
                            : e == QLatin1Char('t') ? QChar(QLatin1Char('\t'))
                                                    : e;
                    i += 2;
                    continue;
                }
                text += source[i++];
            }
            ++i;
            tokens.append({c == QLatin1Char('"') ? Token::String : Token::Punctuation, text, line});
            continue;
        }
        tokens.append({Token::Punctuation, QString(c), line});
        ++i;
    }
    return tokens;
}

bool isPunct(const Token &token, const char *text)
{
    return token.kind == Token::Punctuation && token.text == QLatin1String(text);
}

// The index of the bracket that closes the one at open.
qsizetype closing(const QList<Token> &tokens, qsizetype open)
{
    int depth = 0;
    for (qsizetype i = open; i < tokens.size(); ++i) {
        if (isPunct(tokens[i], "(") || isPunct(tokens[i], "{") || isPunct(tokens[i], "["))
            ++depth;
        else if (isPunct(tokens[i], ")") || isPunct(tokens[i], "}") || isPunct(tokens[i], "]"))
            --depth;
        if (depth == 0)
            return i;
    }
    return tokens.size();
}

// The texts of a range of tokens, adjacent literals joined as the compiler joins them.
QStringList literalsIn(const QList<Token> &tokens, qsizetype from, qsizetype to)
{
    QStringList texts;
    bool previousString = false;
    for (qsizetype i = from; i < to; ++i) {
        const bool string = tokens[i].kind == Token::String;
        if (string && previousString)
            texts.last() += tokens[i].text;
        else if (string)
            texts.append(tokens[i].text);
        previousString = string;
    }
    return texts;
}

QString joined(const QList<Token> &tokens, qsizetype from, qsizetype to)
{
    QString text;
    for (qsizetype i = from; i < to; ++i)
        text += tokens[i].text;
    return text;
}

struct Use
{
    QString key;
    QString where;
};

struct SourceFile
{
    QString path;
    QList<Token> tokens;
};

QList<SourceFile> readSources()
{
    QList<SourceFile> files;
    QDirIterator it(QStringLiteral(KESTRONE_SOURCE_DIR), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            files.append({QDir(QStringLiteral(KESTRONE_SOURCE_DIR)).relativeFilePath(path),
                          tokenize(QString::fromUtf8(file.readAll()))});
    }
    std::sort(files.begin(), files.end(),
              [](const SourceFile &a, const SourceFile &b) { return a.path < b.path; });
    return files;
}

// The literals in the body of every function of that name (a definition: "name() ... {").
QStringList functionLiterals(const QList<SourceFile> &files, const QString &name)
{
    QStringList texts;
    for (const SourceFile &file : files) {
        const QList<Token> &t = file.tokens;
        for (qsizetype i = 0; i + 2 < t.size(); ++i) {
            if (t[i].kind != Token::Identifier || t[i].text != name || !isPunct(t[i + 1], "("))
                continue;
            qsizetype after = closing(t, i + 1) + 1;
            while (after < t.size() && t[after].kind == Token::Identifier) // const, override
                ++after;
            if (after < t.size() && isPunct(t[after], "{"))
                texts += literalsIn(t, after, closing(t, after));
        }
    }
    return texts;
}

// Every key the sources give to the lookup, and the forwardings not known above.
void scan(QList<Use> *uses, QStringList *unknownPaths, int *calls)
{
    const QList<SourceFile> files = readSources();
    static const QRegularExpression declaration(
        QStringLiteral(R"(^(const)?[A-Za-z_:<>]+[*&]*[A-Za-z_]+(=.*)?$)"));
    static const QRegularExpression returnedList(
        QStringLiteral(R"(^(?:[A-Za-z_]+::)*([A-Za-z_]+)\(\)(?:\..*|\[.*\])?$)"));
    for (const SourceFile &file : files) {
        const QList<Token> &t = file.tokens;
        for (qsizetype i = 0; i + 1 < t.size(); ++i) {
            if (t[i].kind != Token::Identifier || !isPunct(t[i + 1], "(") || !keyCalls().contains(t[i].text))
                continue;
            const qsizetype close = closing(t, i + 1);
            // The arguments, split at the commas of this level.
            QList<std::pair<qsizetype, qsizetype>> arguments;
            qsizetype start = i + 2;
            for (qsizetype j = start; j < close; ++j) {
                if (isPunct(t[j], "(") || isPunct(t[j], "{") || isPunct(t[j], "[")) {
                    j = closing(t, j);
                    continue;
                }
                if (isPunct(t[j], ",")) {
                    arguments.append({start, j});
                    start = j + 1;
                }
            }
            if (start < close)
                arguments.append({start, close});
            bool counted = false;
            for (int position : keyCalls().value(t[i].text)) {
                if (position > arguments.size())
                    continue;
                const auto [from, to] = arguments[position - 1];
                const QString where = QStringLiteral("%1:%2").arg(file.path).arg(t[from].line);
                const QStringList literals = literalsIn(t, from, to);
                const QString text = joined(t, from, to);
                if (text.startsWith(QLatin1String("FormatText(")) && !literals.isEmpty()) {
                    // Formatted first and translated as a whole: the key is the composed text.
                    QString key = literals.first();
                    for (qsizetype k = 1; k < literals.size(); ++k)
                        key.replace(key.indexOf(QLatin1String("%s")), 2, literals[k]);
                    uses->append({key, where});
                    counted = true;
                    continue;
                }
                if (!literals.isEmpty()) {
                    for (const QString &key : literals)
                        uses->append({key, where});
                    counted = true;
                    continue;
                }
                if (declaration.match(text).hasMatch() &&
                    text.contains(QRegularExpression(QStringLiteral("[A-Za-z_][*&]|const"))))
                    break; // the helper's own declaration or definition
                if (forwardings().contains(text)) {
                    counted = true;
                    continue;
                }
                // The list models translate the captions they were made with, and the device
                // manager names some of them: every model's ColumnCaptions().
                if (text.startsWith(QLatin1String("m_captions")) ||
                    text.startsWith(QLatin1String("captions["))) {
                    for (const QString &key : functionLiterals(files, QStringLiteral("ColumnCaptions")))
                        uses->append({key, where + QStringLiteral(" (ColumnCaptions)")});
                    counted = true;
                    continue;
                }
                const QRegularExpressionMatch list = returnedList.match(text);
                const QStringList returned =
                    list.hasMatch() ? functionLiterals(files, list.captured(1)) : QStringList();
                if (!returned.isEmpty()) {
                    for (const QString &key : returned)
                        uses->append(
                            {key, where + QStringLiteral(" (") + list.captured(1) + QLatin1Char(')')});
                    counted = true;
                    continue;
                }
                unknownPaths->append(where + QStringLiteral(": ") + t[i].text + QStringLiteral("(... ") +
                                     text + QStringLiteral(" ...)"));
            }
            if (counted)
                ++*calls;
        }
    }
}

} // namespace

class TestLanguageKeys : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyPathIsKnown();
    void everyKeyIsInTheLanguageFile();
};

// A key passed in a way the scan cannot follow would escape the check below.
void TestLanguageKeys::everyPathIsKnown()
{
    QList<Use> uses;
    QStringList unknown;
    int calls = 0;
    scan(&uses, &unknown, &calls);
    QVERIFY2(unknown.isEmpty(), qPrintable(QStringLiteral("keys passed in a way the scan does not know:\n") +
                                           unknown.join(QLatin1Char('\n'))));
    // The scan found the program's texts at all (a broken tokenizer finds nothing).
    QVERIFY2(calls > 100, qPrintable(QString::number(calls)));
}

void TestLanguageKeys::everyKeyIsInTheLanguageFile()
{
    QList<Use> uses;
    QStringList unknown;
    int calls = 0;
    scan(&uses, &unknown, &calls);
    const QStringList english = AppLanguage().SectionKeys(QStringLiteral("English"));
    QSet<QString> keys; // the lookup ignores letter case
    for (const QString &key : english)
        keys.insert(key.toLower());
    QStringList missing;
    for (const Use &use : uses) {
        if (!keys.contains(use.key.toLower()))
            missing.append(use.where + QStringLiteral(": \"") + use.key + QLatin1Char('"'));
    }
    missing.removeDuplicates();
    for (const QString &line : missing)
        qWarning("missing from the language file: %s", qPrintable(line));
    QCOMPARE(missing.size(), 0);
}

QTEST_GUILESS_MAIN(TestLanguageKeys)
#include "tst_languagekeys.moc"
