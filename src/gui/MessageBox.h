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

} // namespace KesMessageBox
