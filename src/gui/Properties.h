#pragma once

#include "BaseDialog.h"

#include <QString>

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
    QGroupBox *gbComment = nullptr;
    QPlainTextEdit *mmComment = nullptr;
    QCheckBox *cbKnownDevice = nullptr;
    QPushButton *btOK = nullptr;

    // OK refuses a comment over the limit (the one it was shown with stays acceptable).
    void accept() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QString m_shownComment;
};
