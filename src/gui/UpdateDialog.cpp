#include "UpdateDialog.h"

#include "PlainLabel.h"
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

TfmUpdate::TfmUpdate(const QString &version, QWidget *parent) : QDialog(parent)
{
    const QString product = QStringLiteral("Kestrone");
    setObjectName(QStringLiteral("fmUpdate"));
    setWindowTitle(product);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    imLogo = new QLabel(this);
    imLogo->setObjectName(QStringLiteral("imLogo"));
    imLogo->setPixmap(Image("kestrone").pixmap(48, 48));
    imLogo->setFixedSize(48, 48);

    lbInfo = PlainLabel(FormatText(Translate(QStringLiteral("New version of %s is found!")), {product}), this,
                        "lbInfo");
    QFont bold = lbInfo->font();
    bold.setBold(true);
    lbInfo->setFont(bold);
    lbInfo->setWordWrap(true);
    lbInfo->setMinimumWidth(175);

    auto *top = new QHBoxLayout;
    top->addWidget(imLogo, 0, Qt::AlignTop);
    top->addSpacing(11);
    top->addWidget(lbInfo, 1);

    gbVerInfo = new QGroupBox(this);
    gbVerInfo->setObjectName(QStringLiteral("gbVerInfo"));
    lbCurVer = PlainLabel(
        FormatText(Translate(QStringLiteral("Your version: %s")), {QStringLiteral(KESTRONE_VERSION)}),
        gbVerInfo, "lbCurVer");
    lbNewVer = PlainLabel(FormatText(Translate(QStringLiteral("New version: %s")), {version}), gbVerInfo,
                          "lbNewVer");
    btDownloadNow = new QPushButton(Translate(QStringLiteral("Download Now")), gbVerInfo);
    btDownloadNow->setObjectName(QStringLiteral("btDownloadNow"));
    btDownloadNow->setMinimumSize(200, 25);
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
    setFixedSize(sizeHint().expandedTo(QSize(254, 184)));
}

void TfmUpdate::btDownloadNowClick()
{
    QDesktopServices::openUrl(QUrl(VendorDownloadPage()));
}
