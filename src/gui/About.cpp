/*
 * Builds the about dialog: the scaled logo beside a top-aligned stack of three bold title lines,
 * and under them a group box holding the word-wrapped licence notice and a Close button that
 * accepts the dialog. Texts handed to UiText are translated again by changeEvent on a language
 * change. A layout-direction change re-runs alignTitles so the titles follow the new leading edge.
 * Escape is swallowed, so that key does not close the box. The size is fixed once, from the
 * layout's hint but never below the scaled design size.
 */
#include "About.h"

#include "BaseDialog.h"
#include "PlainLabel.h"
#include "UiText.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The licence notice is the one key of the language file that mentions the licence.
QString licenceText()
{
    return QStringLiteral(
        "Kestrone is free software: you may redistribute and modify it under the terms of the "
        "GNU General Public License, version 3 or (at your option) any later version. It comes "
        "with ABSOLUTELY NO WARRANTY.");
}

} // namespace

TfmAbout::TfmAbout(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmAbout"));
    UiText::Keyed(this, "About");
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto *imLogo = new QLabel(this);
    imLogo->setObjectName(QStringLiteral("imLogo"));
    // 48 x 48 design pixels scaled for the screen, e.g. 72 x 72 at 144 dpi; the SVG is rendered at
    // that size and the label is fixed to it so the layout cannot stretch it.
    const QSize logo = ScaleForScreenDpi(QSize(48, 48), this);
    imLogo->setPixmap(QIcon(QStringLiteral(":/images/kestrone.svg")).pixmap(logo));
    imLogo->setFixedSize(logo);

    lbProdName = BoldPlainLabel(QStringLiteral("Tarnwick Kestrone"), this, "lbProdName");
    lbVersion = BoldPlainLabel(QString(), this, "lbVersion");
    UiText::SetKey(lbVersion, QStringLiteral("Version %s"), QString(), QStringLiteral(KESTRONE_VERSION));
    lbCopyright =
        BoldPlainLabel(QStringLiteral("Copyright \u00A9 2026 The Kestrone developers"), this, "lbCopyright");
    // Must come after the three BoldPlainLabel calls, since it dereferences each title label.
    alignTitles();

    auto *titles = new QVBoxLayout;
    titles->addWidget(lbProdName);
    titles->addWidget(lbVersion);
    titles->addWidget(lbCopyright);
    titles->addStretch();
    auto *top = new QHBoxLayout;
    top->addWidget(imLogo, 0, Qt::AlignTop);
    top->addSpacing(10);
    top->addLayout(titles, 1);

    auto *gbInfo = new QGroupBox(this);
    gbInfo->setObjectName(QStringLiteral("gbInfo"));
    lbInfo = new QLabel(gbInfo);
    UiText::SetKey(lbInfo, licenceText());
    lbInfo->setObjectName(QStringLiteral("lbInfo"));
    lbInfo->setTextFormat(Qt::PlainText);
    lbInfo->setWordWrap(true);
    btClose = UiText::Keyed(new QPushButton(gbInfo), "Close");
    btClose->setObjectName(QStringLiteral("btClose"));
    // Not auto-default, so focusing it does not make it the default button.
    btClose->setAutoDefault(false);
    connect(btClose, &QPushButton::clicked, this, &QDialog::accept);
    auto *info = new QVBoxLayout(gbInfo);
    info->setSpacing(5);
    info->addWidget(lbInfo);
    info->addWidget(btClose, 0, Qt::AlignRight);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->addLayout(top);
    layout->addWidget(gbInfo, 1);
    // E.g. at 120 dpi the floor is 400 x 273 (218 * 1.25 = 272.5, rounded away from zero); a
    // translation that needs more room keeps its larger hint.
    setFixedSize(sizeHint().expandedTo(ScaleForScreenDpi(QSize(320, 218), this)));
}

void TfmAbout::keyPressEvent(QKeyEvent *event)
{
    // Only the buttons close the box; no key does.
    if (event->key() == Qt::Key_Escape)
        return;
    QDialog::keyPressEvent(event);
}

void TfmAbout::alignTitles()
{
    const Qt::Alignment edge = layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft;
    for (QLabel *title : {lbProdName, lbVersion, lbCopyright})
        title->setAlignment(edge | Qt::AlignAbsolute | Qt::AlignVCenter);
}

void TfmAbout::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        UiText::RetranslateTree(this);
    if (event->type() == QEvent::LayoutDirectionChange)
        alignTitles();
    QDialog::changeEvent(event);
}
