#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWidget>

class QLabel;
class QPushButton;
class QToolButton;

// The unknown-device notice: a frameless window of its own with a bold title, a text and a
// close button.  A click on any part of it hides it and emits closed().  It stays until
// clicked; showing it again updates and moves it.  It is at least NoticeWidth x NoticeHeight
// design pixels, scaled for the screen's dpi, and grows to show its whole title and every line
// of its text in the fonts of the day.
class TAlertNotice : public QWidget
{
    Q_OBJECT

public:
    static constexpr int NoticeWidth = 325;
    static constexpr int NoticeHeight = 110;

    explicit TAlertNotice(QWidget *parent = nullptr);

    void SetTitle(const QString &title);
    QString Title() const;
    void SetText(const QString &text);
    QString Text() const;
    // "Same device?": a line under the text that says which remembered device a new one may be,
    // and a button that carries its marks over (adoptRequested, then the notice closes).  An
    // empty hint hides both; showing the notice again for another alert hides them too.
    void SetSameDevice(const QString &hint);
    QString SameDeviceHint() const;
    // Shows (or moves) the notice with its top-left corner at position.
    void ShowAt(const QPoint &position);

    // Where a notice of the given size goes: centred on the main window when that is visible
    // and not minimised, else on the screen; then kept on the screen (a notice that would leave
    // it on the right moves a whole notice width to the left, or to 0; likewise at the bottom).
    static QPoint Position(bool onWindow, const QRect &window, const QSize &screen,
                           const QSize &notice = QSize(NoticeWidth, NoticeHeight));

    QLabel *lbTitle = nullptr;
    QLabel *lbText = nullptr;
    QToolButton *btClose = nullptr;
    QLabel *lbSameDevice = nullptr;
    QPushButton *btAdopt = nullptr;

Q_SIGNALS:
    void closed();
    // The user pressed the button that carries the marks over.
    void adoptRequested();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void closeNotice();
    void fitContent();

    QString m_title;
};
