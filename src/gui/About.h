#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

// The about box: the product picture, name, version, copyright and licence notice.
class TfmAbout : public QDialog
{
    Q_OBJECT

public:
    explicit TfmAbout(QWidget *parent = nullptr);

    QLabel *lbVersion = nullptr;
    QLabel *lbInfo = nullptr;
    QPushButton *btClose = nullptr;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;
};
