/*
 * Shows the KesMessageBox boxes modally unless a test hook is set. Show and Confirm each first
 * check their own function-local static hook; when it is set, they pass the text on and build no
 * box at all. Setting an empty function restores the real boxes.
 */
#include "MessageBox.h"

#include "lang/LangClass.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace KesMessageBox {

namespace {
Interceptor &interceptor()
{
    static Interceptor function;
    return function;
}

ConfirmAnswerer &confirmAnswerer()
{
    static ConfirmAnswerer function;
    return function;
}
} // namespace

void Show(QWidget *parent, Kind kind, const QString &text)
{
    if (interceptor()) {
        interceptor()(kind, text);
        return;
    }
    QMessageBox box(kind == Kind::Error ? QMessageBox::Critical : QMessageBox::Information,
                    QApplication::applicationDisplayName(), text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText); // messages may quote what a user or a device typed
    box.exec();
}

void SetInterceptor(Interceptor function)
{
    interceptor() = std::move(function);
}

bool Confirm(QWidget *parent, const QString &question)
{
    if (confirmAnswerer())
        return confirmAnswerer()(question);
    QMessageBox box(QMessageBox::Question, QApplication::applicationDisplayName(), question,
                    QMessageBox::Ok | QMessageBox::Cancel, parent);
    box.setTextFormat(Qt::PlainText);
    // Only OK's caption is translated here.
    box.button(QMessageBox::Ok)->setText(Translate(QStringLiteral("OK")));
    // With Cancel as the default, Enter does not confirm; Escape or closing the box also returns
    // false, since only Ok counts.
    box.setDefaultButton(QMessageBox::Cancel);
    return box.exec() == QMessageBox::Ok;
}

void SetConfirmAnswerer(ConfirmAnswerer answerer)
{
    confirmAnswerer() = std::move(answerer);
}

} // namespace KesMessageBox
