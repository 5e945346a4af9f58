/*
 * Builds the dialog: a logo and a bold sentence naming the product, plus a group box with both
 * versions and a button that opens the download page through the desktop's URL handler. Keyed
 * texts carry their argument, so retranslation fills in the product and versions again. fitSize
 * fixes the size after construction and again after each retranslation.
 */
#include "UpdateDialog.h"

#include "PlainLabel.h"
#include "UiText.h"
#include "config/WebSite.h"
#include "gui/Images.h"
#include "lang/LangClass.h"

#include <QDesktopServices>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

TfmUpdate::TfmUpdate(const QString &version, QWidget *parent) : TfmBaseDialog(parent)
{
    const QString product = QStringLiteral("Kestrone");
    setObjectName(QStringLiteral("fmUpdate"));
    setWindowTitle(product); // the product name is never translated

    imLogo = new QLabel(this);
    imLogo->setObjectName(QStringLiteral("imLogo"));
    imLogo->setPixmap(Image("kestrone").pixmap(48, 48));
    imLogo->setFixedSize(48, 48);

    lbInfo = BoldPlainLabel(QString(), this, "lbInfo");
    // The product name is passed as the argument, so it is filled in after translation.
    UiText::SetKey(lbInfo, QStringLiteral("New version of %s is found!"), QString(), product);
    lbInfo->setWordWrap(true);
    lbInfo->setMinimumWidth(175);

    auto *top = new QHBoxLayout;
    top->addWidget(imLogo, 0, Qt::AlignTop);
    top->addSpacing(11);
    top->addWidget(lbInfo, 1);

    gbVerInfo = new QGroupBox(this);
    gbVerInfo->setObjectName(QStringLiteral("gbVerInfo"));
    lbCurVer = PlainLabel(QString(), gbVerInfo, "lbCurVer");
    UiText::SetKey(lbCurVer, QStringLiteral("Your version: %s"), QString(), QStringLiteral(KESTRONE_VERSION));
    lbNewVer = PlainLabel(QString(), gbVerInfo, "lbNewVer");
    UiText::SetKey(lbNewVer, QStringLiteral("New version: %s"), QString(), version);
    btDownloadNow = UiText::Keyed(new QPushButton(gbVerInfo), "Download Now");
    btDownloadNow->setObjectName(QStringLiteral("btDownloadNow"));
    btDownloadNow->setMinimumSize(ScaleForScreenDpi(QSize(200, 25), this));
    // The button does not become the default button when it takes focus.
    btDownloadNow->setAutoDefault(false);
    connect(btDownloadNow, &QPushButton::clicked, this, &TfmUpdate::btDownloadNowClick);
    auto *info = new QVBoxLayout(gbVerInfo);
    info->setContentsMargins(11, 5, 11, 10);
    info->addWidget(lbCurVer);
    info->addWidget(lbNewVer);
    info->addSpacing(8);
    info->addWidget(btDownloadNow, 0, Qt::AlignHCenter);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->addLayout(top);
    layout->addStretch();
    layout->addWidget(gbVerInfo);
    fitSize();
}

void TfmUpdate::fitSize()
{
    // The layout is activated first so that sizeHint reflects the current texts. For example, a
    // hint of 230×200 against a scaled design of 254×184 fixes the size at 254×200.
    layout()->activate();
    setFixedSize(sizeHint().expandedTo(ScaleForScreenDpi(QSize(254, 184), this)));
}

void TfmUpdate::RetranslateUi()
{
    // The base class sets the keyed texts again first; their new lengths then decide the size.
    TfmBaseDialog::RetranslateUi();
    fitSize();
}

void TfmUpdate::btDownloadNowClick()
{
    QDesktopServices::openUrl(QUrl(VendorDownloadPage()));
}
