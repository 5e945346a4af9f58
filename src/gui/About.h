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

    QLabel *lbProdName = nullptr;
    QLabel *lbVersion = nullptr;
    QLabel *lbCopyright = nullptr;
    QLabel *lbInfo = nullptr;
    QPushButton *btClose = nullptr;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // The three title lines on one edge, the window's leading one, whatever the direction of
    // their own text (an English name beside a Persian version line).
    void alignTitles();
};
