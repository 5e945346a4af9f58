#include "GUIMain.h"

TfmKesMain::TfmKesMain(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("fmKesMain"));
    setWindowTitle(QStringLiteral("Tarnwick Kestrone"));
    resize(644, 380);
}
