#pragma once

#include <QMainWindow>

// The program's main window.
class TfmKesMain : public QMainWindow
{
    Q_OBJECT

public:
    explicit TfmKesMain(QWidget *parent = nullptr);
};
