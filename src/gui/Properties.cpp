/*
 * Builds and runs the device properties dialog: a grid of title and value labels for the device's
 * facts, a comment box with the known and watch check boxes, and an events box that can stay
 * hidden. Callers fill it through the Set methods, and each one shows the rows it concerns; the
 * rows for vendor, last seen, names and first seen start hidden. The dialog keeps copies of what
 * it was given (last-seen time, history, same-device text) so that RetranslateUi can redraw them
 * in the new language. The comment is taken as the dialog is shown, and OK checks it only if the
 * user changed it.
 */
#include "Properties.h"

#include "ElidedLabel.h"
#include "Images.h"
#include "MessageBox.h"
#include "PlainLabel.h"
#include "UiText.h"

#include "config/DateTimeFormat.h"
#include "config/DeviceFile.h"
#include "lang/LangClass.h"
#include "scan/DevManModel.h"
#include "types/DeviceNames.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QTextOption>
#include <QVBoxLayout>

namespace {

// Titles and values show device data as plain text, never as markup.
QLabel *plainLabel(const char *key, QWidget *parent, const char *name)
{
    return UiText::Keyed(PlainLabel(QString(), parent, name), key);
}

// Values may be long (host names): cut to the dialog's width, the whole text as tool tip.
QLabel *valueLabel(QWidget *parent, const char *name)
{
    auto *label = new TElidedLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    label->setText(QStringLiteral("%s"));
    // Addresses and names read left to right in a mirrored dialog too.
    label->setLayoutDirection(Qt::LeftToRight);
    // Bold sets each value apart from its plain title in the same row.
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    // Right-aligned: with column 1 taking the spare width, each value sits against the box's right
    // edge.
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Selectable with the mouse so that an address or name can be copied; the label still cannot
    // be edited.
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

TfmProperties::TfmProperties(QWidget *parent) : TfmBaseDialog(parent)
{
    setObjectName(QStringLiteral("fmProperties"));
    UiText::Keyed(this, "Properties");

    gbDevInfo = UiText::Keyed(new QGroupBox(this), "Device Information");
    gbDevInfo->setObjectName(QStringLiteral("gbDevInfo"));
    lbIPTitle = plainLabel("IP address", gbDevInfo, "lbIPTitle");
    lbIPValue = valueLabel(gbDevInfo, "lbIPValue");
    lbMACTitle = plainLabel("MAC address", gbDevInfo, "lbMACTitle");
    lbMACValue = valueLabel(gbDevInfo, "lbMACValue");
    lbHostNameTitle = plainLabel("Host name", gbDevInfo, "lbHostNameTitle");
    lbHostNameValue = valueLabel(gbDevInfo, "lbHostNameValue");
    // Rows 0 to 2 always show IP, MAC and host name, with titles in column 0 and values in column
    // 1.
    auto *info = new QGridLayout(gbDevInfo);
    info->addWidget(lbIPTitle, 0, 0);
    info->addWidget(lbIPValue, 0, 1);
    info->addWidget(lbMACTitle, 1, 0);
    info->addWidget(lbMACValue, 1, 1);
    info->addWidget(lbHostNameTitle, 2, 0);
    info->addWidget(lbHostNameValue, 2, 1);
    lbVendorTitle = plainLabel("Vendor", gbDevInfo, "lbVendorTitle");
    lbVendorValue = valueLabel(gbDevInfo, "lbVendorValue");
    lbLastSeenTitle = plainLabel("Last Seen", gbDevInfo, "lbLastSeenTitle");
    lbLastSeenValue = valueLabel(gbDevInfo, "lbLastSeenValue");
    lbMdnsTitle = plainLabel("mDNS name", gbDevInfo, "lbMdnsTitle");
    lbMdnsValue = valueLabel(gbDevInfo, "lbMdnsValue");
    lbNetBiosTitle = plainLabel("NetBIOS name", gbDevInfo, "lbNetBiosTitle");
    lbNetBiosValue = valueLabel(gbDevInfo, "lbNetBiosValue");
    lbUpnpTitle = plainLabel("UPnP name", gbDevInfo, "lbUpnpTitle");
    lbUpnpValue = valueLabel(gbDevInfo, "lbUpnpValue");
    lbModelTitle = plainLabel("Model", gbDevInfo, "lbModelTitle");
    lbModelValue = valueLabel(gbDevInfo, "lbModelValue");
    lbMakerTitle = plainLabel("Manufacturer", gbDevInfo, "lbMakerTitle");
    lbMakerValue = valueLabel(gbDevInfo, "lbMakerValue");
    lbFirstSeenTitle = plainLabel("First Seen", gbDevInfo, "lbFirstSeenTitle");
    lbFirstSeenValue = valueLabel(gbDevInfo, "lbFirstSeenValue");
    // Rows shown only when they have something to say (names) or a history is given.
    int gridRow = 3;
    // Each optional row is placed now and hidden, so showing it later needs no change to the
    // layout; in this list's order the rows run from 3 (vendor) to 10 (first seen).
    for (const auto &[title, value] :
         {std::pair{lbVendorTitle, lbVendorValue}, std::pair{lbLastSeenTitle, lbLastSeenValue},
          std::pair{lbMdnsTitle, lbMdnsValue}, std::pair{lbNetBiosTitle, lbNetBiosValue},
          std::pair{lbUpnpTitle, lbUpnpValue}, std::pair{lbModelTitle, lbModelValue},
          std::pair{lbMakerTitle, lbMakerValue}, std::pair{lbFirstSeenTitle, lbFirstSeenValue}}) {
        info->addWidget(title, gridRow, 0);
        info->addWidget(value, gridRow, 1);
        title->hide();
        value->hide();
        ++gridRow;
    }
    // Column 1 takes all spare width; column 2 stays free for the private marker, which
    // SetPrivateAddress puts beside the MAC.
    info->setColumnStretch(1, 1);
    lbPrivate = new QLabel(gbDevInfo);
    lbPrivate->setObjectName(QStringLiteral("lbPrivate"));
    // The marker is the named image drawn at 16 by 16 pixels.
    lbPrivate->setPixmap(::Image("private").pixmap(16, 16));
    lbPrivate->hide();

    gbComment = UiText::Keyed(new QGroupBox(this), "Your Comment");
    gbComment->setObjectName(QStringLiteral("gbComment"));
    mmComment = new QPlainTextEdit(gbComment);
    mmComment->setObjectName(QStringLiteral("mmComment"));
    // The filter turns Enter in the comment into a press of OK.
    mmComment->installEventFilter(this);
    mmComment->setTabChangesFocus(true);
    // The comment takes the direction of its own script, whatever the dialog's: a Persian comment
    // starts at the right, an English one at the left.
    connect(mmComment, &QPlainTextEdit::textChanged, this, [this] {
        // Each edit rechecks the direction from the whole text, by its first strongly directional
        // character as Qt judges it.
        QTextDocument *document = mmComment->document();
        const Qt::LayoutDirection direction =
            document->toPlainText().isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
        QTextOption option = document->defaultTextOption();
        // When the direction is unchanged it returns early, so typing does not reset the
        // document's default option on every key.
        if (option.textDirection() == direction)
            return;
        option.setTextDirection(direction);
        // The plain text layout places lines by the alignment alone, not by their direction.
        option.setAlignment(Qt::AlignAbsolute |
                            (direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft));
        document->setDefaultTextOption(option);
    });
    cbKnownDevice = UiText::Keyed(new QCheckBox(gbComment), "I know this computer or device");
    cbKnownDevice->setObjectName(QStringLiteral("cbKnownDevice"));
    cbWatch = UiText::Keyed(new QCheckBox(gbComment), "Tell me when this device goes offline");
    cbWatch->setObjectName(QStringLiteral("cbWatch"));
    lbSameDevice = PlainLabel(QString(), gbComment, "lbSameDevice");
    lbSameDevice->setWordWrap(true);
    btAdopt = UiText::Keyed(new QPushButton(gbComment), "Carry over known mark and comment");
    btAdopt->setObjectName(QStringLiteral("btAdopt"));
    // The hint and its button wait for SetSameDevice.
    lbSameDevice->hide();
    btAdopt->hide();
    auto *comment = new QVBoxLayout(gbComment);
    comment->addWidget(mmComment);
    comment->addWidget(cbKnownDevice);
    comment->addWidget(cbWatch);
    comment->addWidget(lbSameDevice);
    comment->addWidget(btAdopt, 0, Qt::AlignLeading);

    gbEvents = UiText::Keyed(new QGroupBox(this), "Latest events");
    gbEvents->setObjectName(QStringLiteral("gbEvents"));
    lbEvents = PlainLabel(QString(), gbEvents, "lbEvents");
    lbEvents->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lbEvents->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    auto *events = new QVBoxLayout(gbEvents);
    events->addWidget(lbEvents);
    // Hidden until SetHistory, which also enlarges the design size.
    gbEvents->hide();

    QHBoxLayout *buttons = NewOKButtonRow(btOK);
    connect(btOK, &QPushButton::clicked, this, &QDialog::accept);
    btCancel = UiText::Keyed(new QPushButton(this), "Cancel");
    btCancel->setObjectName(QStringLiteral("btCancel"));
    // Not made the default button when it takes the focus, so Enter keeps going to the default
    // button.
    btCancel->setAutoDefault(false);
    buttons->addWidget(btCancel);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->addWidget(gbDevInfo);
    // Only the comment box grows when the dialog is resized.
    layout->addWidget(gbComment, 1);
    layout->addWidget(gbEvents);
    layout->addLayout(buttons);
    SetDesignSize(QSize(323, 316));
}

void TfmProperties::SetPrivateAddress(const THWAddr &address, QLabel *macValue)
{
    // The device box's layout is the grid built in the constructor.
    auto *grid = static_cast<QGridLayout *>(gbDevInfo->layout());
    const int index = grid->indexOf(macValue);
    // A vendor's MAC, or a label that is not in the grid, hides any marker left from an earlier
    // call.
    if (!address.IsPrivate() || index < 0) {
        lbPrivate->hide();
        return;
    }
    int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
    // Only the row is used: the marker goes into column 2 of the MAC's row.
    grid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
    // Taken out first so that a repeated call leaves the marker in the grid once, in its new
    // place.
    grid->removeWidget(lbPrivate);
    grid->addWidget(lbPrivate, row, 2);
    lbPrivate->setToolTip(TListModel::PrivateAddressTip());
    lbPrivate->show();
}

void TfmProperties::SetSameDevice(const THWAddr &previous, const QString &previousText, bool known,
                                  const QString &comment, bool watch)
{
    // Kept so that RetranslateUi can rebuild the hint in a new language; m_sameDevice also tells
    // it whether there is a hint at all.
    m_sameDevice = previous;
    m_sameDeviceText = previousText;
    lbSameDevice->setText(FormatText(
        Translate(QStringLiteral("Same host name as %s: perhaps the same device with a new private address")),
        {previousText}));
    lbSameDevice->show();
    btAdopt->show();
    btAdopt->setEnabled(true);
    // Drops the handler of an earlier call, so one press applies only the latest values.
    disconnect(btAdopt, &QPushButton::clicked, this, nullptr);
    // The values are copied into the handler as they are now. A press fills the controls, records
    // the source for AdoptedFrom and then disables the button, so it works once.
    connect(btAdopt, &QPushButton::clicked, this, [this, previous, known, comment, watch] {
        cbKnownDevice->setChecked(known);
        cbWatch->setChecked(watch);
        mmComment->setPlainText(comment);
        m_adoptedFrom = previous;
        btAdopt->setEnabled(false);
    });
}

void TfmProperties::SetNames(const TDeviceNames &names)
{
    // Value labels paired with the name fields. titles holds their titles in the same order, so
    // index i joins each value to its title.
    const std::pair<QLabel *, const QString *> rows[] = {
        {lbMdnsValue, &names.Mdns},       {lbNetBiosValue, &names.NetBios}, {lbUpnpValue, &names.Upnp},
        {lbModelValue, &names.UpnpModel}, {lbMakerValue, &names.UpnpMaker},
    };
    QLabel *titles[] = {lbMdnsTitle, lbNetBiosTitle, lbUpnpTitle, lbModelTitle, lbMakerTitle};
    for (size_t i = 0; i < std::size(rows); ++i) {
        rows[i].first->setText(*rows[i].second);
        // An empty name hides its whole row; a later call with a name shows the row again.
        rows[i].first->setVisible(!rows[i].second->isEmpty());
        titles[i]->setVisible(!rows[i].second->isEmpty());
    }
}

void TfmProperties::SetVendorAndLastSeen(const QString &vendor, std::optional<TDateTime> lastSeen)
{
    lbVendorValue->setText(vendor);
    // The flag records that a time was given, even a missing one, so that showLastSeen writes the
    // unknown text rather than leaving the label as it was built.
    m_lastSeenGiven = true;
    m_lastSeen = lastSeen;
    // The vendor row shows even when the vendor is empty.
    for (QLabel *label : {lbVendorTitle, lbVendorValue, lbLastSeenTitle, lbLastSeenValue})
        label->show();
    showLastSeen();
}

void TfmProperties::showLastSeen()
{
    // Before SetVendorAndLastSeen it writes nothing; a missing time shows the model's unknown
    // text, and a present one is formatted in the current language.
    if (m_lastSeenGiven)
        lbLastSeenValue->setText(m_lastSeen ? TDateTimeFormat().Shown(*m_lastSeen)
                                            : TDevManModel::UnknownLastSeenText());
}

void TfmProperties::SetHistory(const TDeviceHistory &history, QChar macDelimiter)
{
    // Copied so that showHistory can redraw after a language change.
    m_history = history;
    m_macDelimiter = macDelimiter;
    lbFirstSeenTitle->show();
    lbFirstSeenValue->show();
    gbEvents->show();
    // Room for the first-seen line and a few events; the dates and events are wider too.
    SetDesignSize(QSize(380, 440));
    showHistory();
}

void TfmProperties::showHistory()
{
    // With no history given, the first-seen row and the events box stay hidden and untouched.
    if (!m_history)
        return;
    const TDateTimeFormat format;
    // A missing first-seen time shows the same unknown text as a missing last-seen time.
    lbFirstSeenValue->setText(m_history->FirstSeen ? format.Shown(*m_history->FirstSeen)
                                                   : TDevManModel::UnknownLastSeenText());
    QStringList lines;
    // One line per event, in the list's order: the time, three spaces, then the event text with
    // MACs written using m_macDelimiter.
    for (const TEventRow &event : m_history->Latest)
        lines.append(format.Shown(event.Time) + QStringLiteral("   ") +
                     TEventListModel::EventText(event, m_macDelimiter));
    // An empty list shows a notice instead of a blank box.
    lbEvents->setText(lines.isEmpty() ? Translate(QStringLiteral("No events have been recorded yet."))
                                      : lines.join(QLatin1Char('\n')));
}

void TfmProperties::RetranslateUi()
{
    // The base class retranslates the keyed texts; the texts built here from data are rebuilt
    // after it.
    TfmBaseDialog::RetranslateUi();
    showLastSeen();
    lbPrivate->setToolTip(TListModel::PrivateAddressTip());
    // Only once SetSameDevice has been called.
    if (m_sameDevice)
        lbSameDevice->setText(
            FormatText(Translate(QStringLiteral(
                           "Same host name as %s: perhaps the same device with a new private address")),
                       {m_sameDeviceText}));
    showHistory();
}

void TfmProperties::showEvent(QShowEvent *event)
{
    // The comment as it stood when shown. accept compares against it, so a caller must fill the
    // comment before showing the dialog.
    m_shownComment = mmComment->toPlainText();
    TfmBaseDialog::showEvent(event);
}

void TfmProperties::accept()
{
    const QString comment = mmComment->toPlainText();
    // An unchanged comment skips the check, so a stored comment over the limit can still be kept;
    // any edit is checked by CommentProblem.
    const QString problem = comment == m_shownComment ? QString() : CommentProblem(comment);
    if (!problem.isEmpty()) {
        // The dialog stays open after the error so that the comment can be corrected.
        KesMessageBox::Error(this, problem);
        return;
    }
    TfmBaseDialog::accept();
}

bool TfmProperties::eventFilter(QObject *watched, QEvent *event)
{
    // Enter in the comment does not start a new line; it presses OK, like elsewhere in the
    // dialog; so does the keypad's Enter.  Pasted line breaks stay.
    if (watched == mmComment && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            // Clicking OK runs accept, with its comment check.
            btOK->click();
            // Returning true consumes the key, so it never reaches the edit.
            return true;
        }
    }
    return TfmBaseDialog::eventFilter(watched, event);
}
