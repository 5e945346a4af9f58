#include "AlertNotice.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

TAlertNotice::TAlertNotice(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("pnAlert"));
    setFixedSize(NoticeWidth, NoticeHeight);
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
    lbTitle->setWordWrap(true);
    QFont bold = lbTitle->font();
    bold.setBold(true);
    lbTitle->setFont(bold);
    lbTitle->setAttribute(Qt::WA_TransparentForMouseEvents);
    lbText = new QLabel(this);
    lbText->setObjectName(QStringLiteral("lbText"));
    lbText->setTextFormat(Qt::PlainText);
    lbText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lbText->setAttribute(Qt::WA_TransparentForMouseEvents);
    btClose = new QToolButton(this);
    btClose->setObjectName(QStringLiteral("btClose"));
    btClose->setText(QStringLiteral("\u00D7"));
    btClose->setAutoRaise(true);
    connect(btClose, &QToolButton::clicked, this, &TAlertNotice::closeNotice);

    auto *top = new QHBoxLayout;
    top->addWidget(lbTitle, 1);
    top->addWidget(btClose, 0, Qt::AlignTop);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 6, 6, 6);
    layout->setSpacing(4);
    layout->addLayout(top);
    layout->addWidget(lbText, 1);
}

void TAlertNotice::SetTitle(const QString &title)
{
    lbTitle->setText(title);
}

QString TAlertNotice::Title() const
{
    return lbTitle->text();
}

void TAlertNotice::SetText(const QString &text)
{
    lbText->setText(text);
}

QString TAlertNotice::Text() const
{
    return lbText->text();
}

void TAlertNotice::ShowAt(const QPoint &position)
{
    move(position);
    show();
    raise();
}

QPoint TAlertNotice::Position(bool onWindow, const QRect &window, const QSize &screen)
{
    const int halfWidth = NoticeWidth / 2;   // 162
    const int halfHeight = NoticeHeight / 2; // 55
    int x;
    int y;
    if (onWindow) {
        x = window.left() + window.width() / 2 - halfWidth;
        y = window.top() + window.height() / 2 - halfHeight;
    } else {
        x = screen.width() / 2 - halfWidth;
        y = screen.height() / 2 - halfHeight;
    }
    if (x + NoticeWidth > screen.width())
        x = qMax(0, x - NoticeWidth);
    if (y + NoticeHeight > screen.height())
        y = qMax(0, y - NoticeHeight);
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
