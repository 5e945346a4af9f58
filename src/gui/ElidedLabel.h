#pragma once

#include <QLabel>

// A one-line plain-text label that never asks for more width than a short text needs: a text
// too long for the space it gets is drawn cut with "…", and the whole text is its tool tip.
// text() is always the whole text.
class TElidedLabel : public QLabel
{
    Q_OBJECT

public:
    explicit TElidedLabel(QWidget *parent = nullptr);

    // The width asked for at least (a status bar panel's design width), however short the text.
    void SetPreferredWidth(int width);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The text as drawn at the current width.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_preferredWidth = 0;
};
