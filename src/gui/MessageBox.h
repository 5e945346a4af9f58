#pragma once

#include <QString>
#include <functional>

class QWidget;

// Message boxes with a single OK button.  Tests answer them in advance: with an interceptor
// set, no box is shown and the interceptor receives what would have been shown.
namespace KesMessageBox {

enum class Kind
{
    Information,
    Error
};

void Show(QWidget *parent, Kind kind, const QString &text);
inline void Information(QWidget *parent, const QString &text)
{
    Show(parent, Kind::Information, text);
}
inline void Error(QWidget *parent, const QString &text)
{
    Show(parent, Kind::Error, text);
}

using Interceptor = std::function<void(Kind, const QString &)>;
void SetInterceptor(Interceptor interceptor);

// Asks a question with the buttons OK and Cancel; true for OK.  Tests answer in advance: with
// an answerer set, no box is shown and the answerer gets the question and gives the answer.
bool Confirm(QWidget *parent, const QString &question);
using ConfirmAnswerer = std::function<bool(const QString &question)>;
void SetConfirmAnswerer(ConfirmAnswerer answerer);

} // namespace KesMessageBox
