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
    QGroupBox *gbComment = nullptr;
    QPlainTextEdit *mmComment = nullptr;
    QCheckBox *cbKnownDevice = nullptr;
    QCheckBox *cbWatch = nullptr;
    QLabel *lbFirstSeenTitle = nullptr;
    QLabel *lbFirstSeenValue = nullptr;
    QGroupBox *gbEvents = nullptr;
    QLabel *lbEvents = nullptr;
    QPushButton *btOK = nullptr;
    QPushButton *btCancel = nullptr;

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
    std::optional<TDeviceHistory> m_history;
    bool m_lastSeenGiven = false;
    std::optional<TDateTime> m_lastSeen;
    QChar m_macDelimiter;
};
