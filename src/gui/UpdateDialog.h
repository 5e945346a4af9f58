#pragma once

#include "BaseDialog.h"

class QGroupBox;
class QLabel;
class QPushButton;

// Offers a newer version found by the update check: the program's own version, the server's,
// and a button that opens the download page (the dialog stays open).  Its size is fixed: as
// designed, or what its texts need in the current language.
class TfmUpdate : public TfmBaseDialog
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

protected:
    void RetranslateUi() override;

private:
    void fitSize();
};
