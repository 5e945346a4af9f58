#pragma once

#include "BaseDialog.h"
#include "scan/EventListModel.h"
#include "types/DateTime.h"

#include <QList>
#include <QString>
#include <optional>

struct TDeviceNames;

class QCheckBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

// What the history knows of a device: when it was first seen and its latest events, newest
// first.
struct TDeviceHistory
{
    std::optional<TDateTime> FirstSeen;
    QList<TEventRow> Latest;
};

// The device properties dialog: three facts about a device, and what the user owns: the
// comment, the known mark and the watch mark ("tell me when this device goes offline").  Tab
// leaves the comment (a comment holds no tabs typed in), Enter there presses OK.  With
// the device's history it also shows when the device was first seen and its latest events.
// Its callers fill it, show it and write back on OK only; closing it any other way changes
// nothing.
class TfmProperties : public TfmBaseDialog
{
    Q_OBJECT

public:
    explicit TfmProperties(QWidget *parent = nullptr);

    QGroupBox *gbDevInfo = nullptr;
    QLabel *lbIPTitle = nullptr;
    QLabel *lbIPValue = nullptr;
    QLabel *lbMACTitle = nullptr;
    QLabel *lbMACValue = nullptr;
    QLabel *lbHostNameTitle = nullptr;
    QLabel *lbHostNameValue = nullptr;
    // The vendor and when a scan last found the device: shown once SetVendorAndLastSeen gives them.
    QLabel *lbVendorTitle = nullptr;
    QLabel *lbVendorValue = nullptr;
    QLabel *lbLastSeenTitle = nullptr;
    QLabel *lbLastSeenValue = nullptr;
    // The other sources' names and the UPnP model and maker: a row each, shown only when it has
    // a value (SetNames).
    QLabel *lbMdnsTitle = nullptr;
    QLabel *lbMdnsValue = nullptr;
    QLabel *lbNetBiosTitle = nullptr;
    QLabel *lbNetBiosValue = nullptr;
    QLabel *lbUpnpTitle = nullptr;
    QLabel *lbUpnpValue = nullptr;
    QLabel *lbModelTitle = nullptr;
    QLabel *lbModelValue = nullptr;
    QLabel *lbMakerTitle = nullptr;
    QLabel *lbMakerValue = nullptr;
    // The private address's marker, beside the MAC (SetPrivateAddress).
    QLabel *lbPrivate = nullptr;
    QGroupBox *gbComment = nullptr;
    QPlainTextEdit *mmComment = nullptr;
    QCheckBox *cbKnownDevice = nullptr;
    QCheckBox *cbWatch = nullptr;
    QLabel *lbFirstSeenTitle = nullptr;
    QLabel *lbFirstSeenValue = nullptr;
    // "Same device?": the hint and the button that carries the other device's marks over
    // (SetSameDevice; hidden until then).
    QLabel *lbSameDevice = nullptr;
    QPushButton *btAdopt = nullptr;
    QGroupBox *gbEvents = nullptr;
    QLabel *lbEvents = nullptr;
    QPushButton *btOK = nullptr;
    QPushButton *btCancel = nullptr;

    // Shows the private address's marker, with its tool tip, beside the value label that holds
    // the MAC (a label of the device box); nothing for a MAC a vendor gave.
    void SetPrivateAddress(const THWAddr &address, QLabel *macValue);
    // Shows that the device may be the remembered one under previous (its MAC in the shown
    // form: previousText) and offers the button that carries over its known mark, comment and
    // watch mark (the values given): pressing it puts them into the controls and AdoptedFrom
    // says so; the caller carries them over for good on OK only.
    void SetSameDevice(const THWAddr &previous, const QString &previousText, bool known,
                       const QString &comment, bool watch);
    // The device whose marks the user carried over with the button, if any.
    std::optional<THWAddr> AdoptedFrom() const { return m_adoptedFrom; }
    // Fills and shows the rows of the names that are not empty.
    void SetNames(const TDeviceNames &names);
    // Shows the vendor and the last-seen time (nothing: a time that could not be read).
    void SetVendorAndLastSeen(const QString &vendor, std::optional<TDateTime> lastSeen);
    // Shows the device's first-seen time and latest events (hidden until this is called).
    // MACs in the events are written with the separator (0 for none).
    void SetHistory(const TDeviceHistory &history, QChar macDelimiter);

    // OK refuses a comment over the limit (the one it was shown with stays acceptable).
    void accept() override;

protected:
    void RetranslateUi() override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void showHistory();
    void showLastSeen();

    QString m_shownComment;
    std::optional<THWAddr> m_adoptedFrom;
    std::optional<THWAddr> m_sameDevice;
    QString m_sameDeviceText;
    std::optional<TDeviceHistory> m_history;
    bool m_lastSeenGiven = false;
    std::optional<TDateTime> m_lastSeen;
    QChar m_macDelimiter;
};
