#pragma once

#include "BaseDialog.h"

#include <functional>

class QComboBox;
class QLabel;
class QPushButton;

// The first-run language choice: the sections of the language file, the system's language
// preselected, and a link to the translation page.  It is shown before any language is current,
// so it shows its English texts.
class TfmLangChoice : public TfmBaseDialog
{
    Q_OBJECT

public:
    explicit TfmLangChoice(QWidget *parent = nullptr);

    // Fills the list with the sorted section names and selects the one equal to name, letter
    // case ignored (none when no section matches).
    void FillLanguages(const QString &name);

    QLabel *lbYourLang = nullptr;
    QComboBox *cmbLang = nullptr;
    QLabel *lbOffer = nullptr;
    QPushButton *btOK = nullptr;

public Q_SLOTS:
    void lbOfferClick();

protected:
    // The link's two lines are composed into one rich text.
    void RetranslateUi() override;
};

// Asks for the first language: the system's language preselected; OK with a selection chooses
// the selected one, any other close keeps the system's.  Returns the chosen section.
QString ChooseFirstLanguage(QWidget *owner);

namespace LangChoiceTesting {
// Replaces the modal run of the dialog (tests answer it without a user); returns the dialog's
// result.  Null restores exec().
void setPresenter(std::function<int(TfmLangChoice &)> presenter);
} // namespace LangChoiceTesting
