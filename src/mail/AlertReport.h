#pragma once

#include "config/Settings.h"
#include "scan/DeviceModel.h"
#include "types/DeviceList.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

// What the end of a scan reports about the devices not marked known: the entries, the notice's
// title and lines, and the alert e-mail.

// One listed device that is not marked known.
struct TAlertEntry
{
    QString IPAddress;  // the row's IP address
    QString MACText;    // the row's MAC in the form chosen in the View menu
    QString DateTime;   // when the row was examined: regional short date, a blank, time with seconds
    QString Name;       // the row's Name column (may be empty)
    THWAddr HWAddr;     // the row's MAC
    QString Vendor;     // the vendor table's name for the MAC
    QString Comment;    // the remembered comment
    bool Known = false; // the remembered known mark (false for every device the end of a scan lists)

    // IP address, TAB, MAC text.
    QString NoticeLine() const;
    // IP address, TAB, MAC text, TAB, date and time, TAB, name (a right-to-left one isolated).
    QString MailLine() const;
};

// The rows, first to last, whose device the cache does not mark known.  The time of each entry
// is taken when its row is examined.  A device without a record counts as unknown; the cache is
// only read.
QList<TAlertEntry> CollectUnknownDevices(const QList<TDeviceModel::Row> &rows, const TDeviceList &cache,
                                         QChar macDelimiter);

// "Kestrone has found N unrecognised devices!", translated with the product name kept.
QString AlertTitle(qsizetype count);
// The notice lines of the first four entries, one per line, and "..." when there are more.
QString AlertNoticeText(const QList<TAlertEntry> &entries);
QStringList AlertMailLines(const QList<TAlertEntry> &entries);

// Whether alert e-mails are configured: switched on, with a server and recipients.
bool AlertMailConfigured(const TSettings &settings);

// The sender of alert e-mails: SendAlertMail's arguments.  Tests replace it.
using TMailSender = std::function<bool(const QStringList &lines, const QString &subject,
                                       const QString &recipients, const QString &server,
                                       const QString &userName, const QString &password, int connType)>;
TMailSender DefaultMailSender();

// Sends the alert e-mail when it is configured.  A failure, or an exception while sending, is
// swallowed: the notice has been given and the next scan tries again.  Returns whether a
// message was delivered.
bool SendAlertMailIfConfigured(const TSettings &settings, const QString &subject, const QStringList &lines,
                               const TMailSender &sender = DefaultMailSender());
