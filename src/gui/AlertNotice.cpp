#include "AlertNotice.h"

#include "BaseDialog.h"
#include "UiText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

TAlertNotice::TAlertNotice(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("pnAlert"));
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, QColor(255, 255, 220));
    colours.setColor(QPalette::WindowText, Qt::black);
    setPalette(colours);

    // Names and MACs come from the network: plain text only.  Clicks go through the labels to
    // the notice itself.
    lbTitle = new QLabel(this);
    lbTitle->setObjectName(QStringLiteral("lbTitle"));
    lbTitle->setTextFormat(Qt::PlainText);
    QFont bold = lbTitle->font();
    bold.setBold(true);
    lbTitle->setFont(bold);
    lbTitle->setAttribute(Qt::WA_TransparentForMouseEvents);
    lbText = new QLabel(this);
    lbText->setObjectName(QStringLiteral("lbText"));
    lbText->setTextFormat(Qt::PlainText);
    // The lines are addresses, left to right by nature, with a tab between the columns: a
    // block that reads left to right, standing at the start of a mirrored notice too.
    lbText->setLayoutDirection(Qt::LeftToRight);
    lbText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lbText->setAttribute(Qt::WA_TransparentForMouseEvents);
    btClose = new QToolButton(this);
    btClose->setObjectName(QStringLiteral("btClose"));
    btClose->setText(QStringLiteral("\u00D7"));
    btClose->setAutoRaise(true);
    connect(btClose, &QToolButton::clicked, this, &TAlertNotice::closeNotice);

    lbSameDevice = new QLabel(this);
    lbSameDevice->setObjectName(QStringLiteral("lbSameDevice"));
    lbSameDevice->setTextFormat(Qt::PlainText);
    lbSameDevice->setAttribute(Qt::WA_TransparentForMouseEvents);
    btAdopt = UiText::Keyed(new QPushButton(this), "Carry over known mark and comment");
    btAdopt->setObjectName(QStringLiteral("btAdopt"));
    connect(btAdopt, &QPushButton::clicked, this, [this] {
        Q_EMIT adoptRequested();
        closeNotice();
    });
    lbSameDevice->hide();
    btAdopt->hide();

    auto *top = new QHBoxLayout;
    top->addWidget(lbTitle, 1);
    top->addWidget(btClose, 0, Qt::AlignTop);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 6, 6, 6);
    layout->setSpacing(4);
    layout->addLayout(top);
    auto *lines = new QHBoxLayout; // the block at the right of a mirrored notice
    lines->addWidget(lbText);
    lines->addStretch();
    layout->addLayout(lines, 1);
    layout->addWidget(lbSameDevice);
    layout->addWidget(btAdopt, 0, Qt::AlignLeading);
    fitContent();
}

void TAlertNotice::fitContent()
{
    // Lines are never wrapped (a wrap could break a MAC or a Japanese word): the notice takes
    // the size its title and lines need, the usual size being the least.
    layout()->activate();
    setFixedSize(
        layout()->totalSizeHint().expandedTo(ScaleForScreenDpi(QSize(NoticeWidth, NoticeHeight), this)));
}

void TAlertNotice::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        fitContent();
}

void TAlertNotice::SetTitle(const QString &title)
{
    m_title = title;
    // A right-to-left title that begins with the product name still reads right to left.
    lbTitle->setText(UiText::InLanguageDirection(title));
    fitContent();
}

QString TAlertNotice::Title() const
{
    return m_title;
}

void TAlertNotice::SetText(const QString &text)
{
    lbText->setText(text);
    fitContent();
}

QString TAlertNotice::Text() const
{
    return lbText->text();
}

void TAlertNotice::SetSameDevice(const QString &hint)
{
    lbSameDevice->setText(hint);
    lbSameDevice->setVisible(!hint.isEmpty());
    btAdopt->setVisible(!hint.isEmpty());
    fitContent();
}

QString TAlertNotice::SameDeviceHint() const
{
    return lbSameDevice->isVisible() ? lbSameDevice->text() : QString();
}

void TAlertNotice::ShowAt(const QPoint &position)
{
    move(position);
    show();
    raise();
}

QPoint TAlertNotice::Position(bool onWindow, const QRect &window, const QSize &screen, const QSize &notice)
{
    const int halfWidth = notice.width() / 2;   // 162 at the usual size
    const int halfHeight = notice.height() / 2; // 55
    int x;
    int y;
    if (onWindow) {
        x = window.left() + window.width() / 2 - halfWidth;
        y = window.top() + window.height() / 2 - halfHeight;
    } else {
        x = screen.width() / 2 - halfWidth;
        y = screen.height() / 2 - halfHeight;
    }
    if (x + notice.width() > screen.width())
        x = qMax(0, x - notice.width());
    if (y + notice.height() > screen.height())
        y = qMax(0, y - notice.height());
    return {x, y};
}

void TAlertNotice::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    closeNotice();
}

void TAlertNotice::closeNotice()
{
    Q_EMIT closed();
    hide();
}
