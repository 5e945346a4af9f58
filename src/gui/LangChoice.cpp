/*
 * Builds the first-run language dialog and runs it through ChooseFirstLanguage. The constructor
 * lays out a label, a combo box, a link label and an OK row. FillLanguages loads the combo with
 * each language's own name, storing the section name as the item's data. ChooseFirstLanguage
 * returns that data only when the dialog is accepted with an item selected. While the file-local
 * presenter holds a function, set through LangChoiceTesting, that function replaces exec().
 */
#include "LangChoice.h"

#include "UiText.h"
#include "config/WebSite.h"
#include "lang/LangClass.h"
#include "lang/SystemLanguage.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

std::function<int(TfmLangChoice &)> &presenter()
{
    // A function-local static is created on first use; while it is empty, ChooseFirstLanguage
    // falls back to exec().
    static std::function<int(TfmLangChoice &)> function;
    return function;
}

} // namespace

namespace LangChoiceTesting {
void setPresenter(std::function<int(TfmLangChoice &)> function)
{
    presenter() = std::move(function);
}
} // namespace LangChoiceTesting

TfmLangChoice::TfmLangChoice(QWidget *parent) : TfmBaseDialog(parent)
{
    setObjectName(QStringLiteral("fmLangChoice"));
    setWindowTitle(QStringLiteral("Kestrone")); // the product name is never translated

    lbYourLang = UiText::Keyed(new QLabel(this), "Your language");
    lbYourLang->setObjectName(QStringLiteral("lbYourLang"));
    cmbLang = new QComboBox(this);
    cmbLang->setObjectName(QStringLiteral("cmbLang"));
    cmbLang->setMaxVisibleItems(20);
    // A mnemonic in the label's text moves the focus to the language list.
    lbYourLang->setBuddy(cmbLang);

    lbOffer = new QLabel(this);
    lbOffer->setObjectName(QStringLiteral("lbOffer"));
    lbOffer->setAlignment(Qt::AlignCenter);
    lbOffer->setCursor(Qt::PointingHandCursor);
    lbOffer->setTextFormat(Qt::RichText);
    lbOffer->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // Any activated link calls lbOfferClick, which ignores the link's href.
    connect(lbOffer, &QLabel::linkActivated, this, &TfmLangChoice::lbOfferClick);

    QHBoxLayout *buttons = NewOKButtonRow(btOK, true);
    connect(btOK, &QPushButton::clicked, this, &QDialog::accept);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->addWidget(lbYourLang);
    layout->addWidget(cmbLang);
    layout->addWidget(lbOffer);
    layout->addStretch();
    layout->addLayout(buttons);
    // This has to run after lbOffer is created, since RetranslateUi sets lbOffer's text.
    RetranslateUi();
    SetDesignSize(QSize(254, 136));
    resize(size().expandedTo(sizeHint()));
}

void TfmLangChoice::RetranslateUi()
{
    TfmBaseDialog::RetranslateUi();
    // Both translated lines are HTML-escaped because the label reads rich text; the br puts them
    // on two lines inside one link.
    lbOffer->setText(QStringLiteral("<a href=\"offer\" style=\"color:#0000ff\">%1<br>%2</a>")
                         .arg(Translate(QStringLiteral("Your language is not here?")).toHtmlEscaped(),
                              Translate(QStringLiteral("Help us with translation!")).toHtmlEscaped()));
}

void TfmLangChoice::FillLanguages(const QString &name)
{
    cmbLang->clear();
    // Each language in its own name and script, in the order of those names; the section name
    // is the item's data.
    const QStringList languages = LanguagesByOwnName();
    // Stays -1 when no section matches, and setCurrentIndex(-1) leaves nothing selected, so
    // ChooseFirstLanguage keeps the system's name.
    int selected = -1;
    for (int i = 0; i < languages.size(); ++i) {
        cmbLang->addItem(LanguageOwnName(languages[i]), languages[i]);
        // Only the first match counts; for example, name "german" selects a section "German".
        if (selected < 0 && languages[i].compare(name, Qt::CaseInsensitive) == 0)
            selected = i;
    }
    cmbLang->setCurrentIndex(selected);
}

void TfmLangChoice::lbOfferClick()
{
    QDesktopServices::openUrl(QUrl(VendorTranslationPage()));
}

QString ChooseFirstLanguage(QWidget *owner)
{
    QString name = SystemLanguageName();
    TfmLangChoice dialog(owner);
    dialog.FillLanguages(name);
    const int result = presenter() ? presenter()(dialog) : dialog.exec();
    // A rejected dialog, or an accepted one with no selection, returns SystemLanguageName
    // unchanged.
    if (result == QDialog::Accepted && dialog.cmbLang->currentIndex() >= 0)
        name = dialog.cmbLang->currentData().toString();
    return name;
}
