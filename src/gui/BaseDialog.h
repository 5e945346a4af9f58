#pragma once

#include <QDialog>

class QHBoxLayout;
class QPushButton;
#include <QSize>

// The value of a design size at 96 dpi on a screen of screenDpi logical dots per inch, rounded
// to the nearest integer, halves away from zero.  Qt already multiplies logical pixels by the
// device pixel ratio, so only a logical dpi above the design's calls for this.
int ScaleForScreenDpi(int value, int screenDpi, int designDpi = 96);
// A design size for the logical dpi of the widget's screen.
QSize ScaleForScreenDpi(const QSize &size, const QWidget *widget, int designDpi = 96);

// The base of the program's dialogs: a 10-pixel border, no context-help button, centred on its
// owner when first shown and kept on the screen, its fixed design size scaled for the screen,
// and every text translated from its key when the dialog is built and again at once when the
// language changes while it is open.
class TfmBaseDialog : public QDialog
{
    Q_OBJECT

public:
    explicit TfmBaseDialog(QWidget *parent = nullptr);

    // The dialog's size as designed at 96 dpi; applied, scaled, at once.
    void SetDesignSize(const QSize &size);

protected:
    // Makes the dialog's OK button (keyed "OK", object name "btOK", the default button) and
    // returns the row that holds it: at the right, or centred.
    QHBoxLayout *NewOKButtonRow(QPushButton *&button, bool centred = false);

    // Runs on a language change: every keyed text again; a dialog that composes texts at run
    // time composes them again here too.
    virtual void RetranslateUi();
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // Taller when texts that wrap (longer in another language) need more lines at the present
    // width: a window's layout keeps it at least as large as its contents, but not per width.
    void fitHeightToContents();

    // No larger than the screen's free area and wholly inside it (a design size scaled for a
    // high dpi can outgrow a small screen; an owner near the edge would push it off).
    void fitOnScreen();

    bool m_placed = false;
};
