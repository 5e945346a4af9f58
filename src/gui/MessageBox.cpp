#include "MessageBox.h"

#include <QApplication>
#include <QMessageBox>

namespace KesMessageBox {

namespace {
Interceptor &interceptor()
{
    static Interceptor function;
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

} // namespace KesMessageBox
