#include "ElidedLabel.h"

#include <QPainter>
#include <QStyle>

namespace {

// Widest text asked for, in average characters: room for a usual host name.
constexpr int WidestChars = 32;
// Narrowest: the cut mark and a few characters.
constexpr int NarrowestChars = 6;

} // namespace

TElidedLabel::TElidedLabel(QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void TElidedLabel::SetPreferredWidth(int width)
{
    m_preferredWidth = width;
    updateGeometry();
}

QSize TElidedLabel::sizeHint() const
{
    QSize size = QLabel::sizeHint();
    size.setWidth(qMax(m_preferredWidth, qMin(size.width(), fontMetrics().averageCharWidth() * WidestChars)));
    return size;
}

QSize TElidedLabel::minimumSizeHint() const
{
    QSize size = QLabel::minimumSizeHint();
    size.setWidth(qMin(size.width(), fontMetrics().averageCharWidth() * NarrowestChars));
    return size;
}

QString TElidedLabel::shownText() const
{
    const int width = contentsRect().width() - 2 * margin() - qMax(indent(), 0);
    return fontMetrics().elidedText(text(), Qt::ElideRight, qMax(width, 0));
}

void TElidedLabel::paintEvent(QPaintEvent *)
{
    const QString shown = shownText();
    const QString tip = shown == text() ? QString() : text();
    if (toolTip() != tip)
        setToolTip(tip);
    QPainter painter(this);
    // The painter starts with the application's direction; a label set to read left to right
    // (an address in a mirrored dialog) must lay its text out so, or a MAC's groups come reversed.
    painter.setLayoutDirection(layoutDirection());
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    style()->drawItemText(&painter, area, QStyle::visualAlignment(layoutDirection(), alignment()), palette(),
                          isEnabled(), shown, foregroundRole());
}
