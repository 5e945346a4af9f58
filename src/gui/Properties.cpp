#include "Properties.h"

#include "ElidedLabel.h"
#include "PlainLabel.h"

#include "lang/LangClass.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Titles and values show device data as plain text, never as markup.
// Values may be long (host names): cut to the dialog's width, the whole text as tool tip.
QLabel *valueLabel(QWidget *parent, const char *name)
{
    auto *label = new TElidedLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    label->setText(QStringLiteral("%s"));
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

TfmProperties::TfmProperties(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmProperties"));
    setWindowTitle(Translate(QStringLiteral("Properties")));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    gbDevInfo = new QGroupBox(Translate(QStringLiteral("Device Information")), this);
    gbDevInfo->setObjectName(QStringLiteral("gbDevInfo"));
    lbIPTitle = PlainLabel(Translate(QStringLiteral("IP address")), gbDevInfo, "lbIPTitle");
    lbIPValue = valueLabel(gbDevInfo, "lbIPValue");
    lbMACTitle = PlainLabel(Translate(QStringLiteral("MAC address")), gbDevInfo, "lbMACTitle");
    lbMACValue = valueLabel(gbDevInfo, "lbMACValue");
    lbHostNameTitle = PlainLabel(Translate(QStringLiteral("Host name")), gbDevInfo, "lbHostNameTitle");
    lbHostNameValue = valueLabel(gbDevInfo, "lbHostNameValue");
    auto *info = new QGridLayout(gbDevInfo);
    info->addWidget(lbIPTitle, 0, 0);
    info->addWidget(lbIPValue, 0, 1);
    info->addWidget(lbMACTitle, 1, 0);
    info->addWidget(lbMACValue, 1, 1);
    info->addWidget(lbHostNameTitle, 2, 0);
    info->addWidget(lbHostNameValue, 2, 1);
    info->setColumnStretch(1, 1);

    gbComment = new QGroupBox(Translate(QStringLiteral("Your Comment")), this);
    gbComment->setObjectName(QStringLiteral("gbComment"));
    mmComment = new QPlainTextEdit(gbComment);
    mmComment->setObjectName(QStringLiteral("mmComment"));
    mmComment->installEventFilter(this);
    cbKnownDevice = new QCheckBox(Translate(QStringLiteral("I know this computer or device")), gbComment);
    cbKnownDevice->setObjectName(QStringLiteral("cbKnownDevice"));
    auto *comment = new QVBoxLayout(gbComment);
    comment->addWidget(mmComment);
    comment->addWidget(cbKnownDevice);

    btOK = new QPushButton(Translate(QStringLiteral("OK")), this);
    btOK->setObjectName(QStringLiteral("btOK"));
    btOK->setDefault(true);
    connect(btOK, &QPushButton::clicked, this, &QDialog::accept);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btOK);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->addWidget(gbDevInfo);
    layout->addWidget(gbComment, 1);
    layout->addLayout(buttons);
    resize(323, 316);
}

bool TfmProperties::eventFilter(QObject *watched, QEvent *event)
{
    // Enter in the comment does not start a new line; it presses OK, like elsewhere in the
    // dialog; so does the keypad's Enter.  Pasted line breaks stay.
    if (watched == mmComment && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            btOK->click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
