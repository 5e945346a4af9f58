#include "gui/GUIMain.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kestrone"));
    TfmKesMain window;
    window.show();
    return app.exec();
}
