#pragma once

#include "BaseDialog.h"

#include <QString>

struct TDeviceNames;

class QCheckBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

// The device properties dialog: three facts about a device, and the two things the user owns,
// the comment and the known mark.  Its callers fill it, show it and write back on OK only;
// closing it any other way changes nothing.
class TfmProperties : public TfmBaseDialog
{
    Q_OBJECT

public:
    explicit TfmProperties(QWidget *parent = nullptr);

    QGroupBox *gbDevInfo = nullptr;
    QLabel *lbIPTitle = nullptr;
    QLabel *lbIPValue = nullptr;
    QLabel *lbMACTitle = nullptr;
    QLabel *lbMACValue = nullptr;
    QLabel *lbHostNameTitle = nullptr;
    QLabel *lbHostNameValue = nullptr;
    // The other sources' names and the UPnP model and maker: a row each, shown only when it has
    // a value (SetNames).
    QLabel *lbMdnsTitle = nullptr;
    QLabel *lbMdnsValue = nullptr;
    QLabel *lbNetBiosTitle = nullptr;
    QLabel *lbNetBiosValue = nullptr;
    QLabel *lbUpnpTitle = nullptr;
    QLabel *lbUpnpValue = nullptr;
    QLabel *lbModelTitle = nullptr;
    QLabel *lbModelValue = nullptr;
    QLabel *lbMakerTitle = nullptr;
    QLabel *lbMakerValue = nullptr;
    QGroupBox *gbComment = nullptr;
    QPlainTextEdit *mmComment = nullptr;
    QCheckBox *cbKnownDevice = nullptr;
    QPushButton *btOK = nullptr;

    // Fills and shows the rows of the names that are not empty.
    void SetNames(const TDeviceNames &names);

    // OK refuses a comment over the limit (the one it was shown with stays acceptable).
    void accept() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QString m_shownComment;
};
