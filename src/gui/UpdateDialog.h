#pragma once

#include <QDialog>

class QGroupBox;
class QLabel;
class QPushButton;

// Offers a newer version found by the update check: the program's own version, the server's,
// and a button that opens the download page (the dialog stays open).
class TfmUpdate : public QDialog
{
    Q_OBJECT

public:
    // `version`: the server's version text, shown as it stands (plain text).
    explicit TfmUpdate(const QString &version, QWidget *parent = nullptr);

    QLabel *imLogo = nullptr;
    QLabel *lbInfo = nullptr;
    QGroupBox *gbVerInfo = nullptr;
    QLabel *lbCurVer = nullptr;
    QLabel *lbNewVer = nullptr;
    QPushButton *btDownloadNow = nullptr;

public Q_SLOTS:
    void btDownloadNowClick();
};
