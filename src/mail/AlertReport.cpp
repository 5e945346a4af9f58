/*
 * Turns scan rows into entries for the devices not marked known and formats those entries for the
 * notice and the alert e-mail. CollectUnknownDevices gives the entries; AlertTitle,
 * AlertNoticeText and AlertMailLines turn them into text; SendAlertMailIfConfigured checks the
 * settings and then calls the given sender.
 */
#include "AlertReport.h"

#include "config/DateTimeFormat.h"
#include "lang/LangClass.h"
#include "mail/MailSender.h"
#include "net/IPv4.h"
#include "types/PlainText.h"

#include <exception>

QString TAlertEntry::NoticeLine() const
{
    return IPAddress + QLatin1Char('\t') + MACText;
}

QString TAlertEntry::MailLine() const
{
    // Only the name goes through PlainTextField and IsolatedField; the address, MAC and time are
    // added as they are.
    return NoticeLine() + QLatin1Char('\t') + DateTime + QLatin1Char('\t') +
           IsolatedField(PlainTextField(Name));
}

QList<TAlertEntry> CollectUnknownDevices(const QList<TDeviceModel::Row> &rows, const TDeviceList &cache,
                                         QChar macDelimiter)
{
    const TDateTimeFormat format;
    QList<TAlertEntry> entries;
    for (const TDeviceModel::Row &r : rows) {
        const TDeviceItem *item = cache.Find(r.Entry.HWAddr);
        if (item && item->Known)
            continue;
        // Clock::now is read per row, so the entries of one call may carry different times.
        const QDateTime now = Clock::now();
        TAlertEntry entry;
        entry.IPAddress = FormatIPv4(r.IPAddr);
        entry.MACText = FormatHWAddr(r.Entry.HWAddr, macDelimiter);
        entry.HWAddr = r.Entry.HWAddr;
        // Always with the time, midnight included.
        entry.DateTime = format.ShownDate(now.date()) + QLatin1Char(' ') + format.ShownTime(now.time());
        entry.Name = VisibleText(r.Name);
        entry.Vendor = r.Vendor;
        // Without a record the comment stays empty.
        if (item)
            entry.Comment = item->Comment;
        entries.append(entry);
    }
    return entries;
}

QString AlertTitle(qsizetype count)
{
    // The product name is an argument, not part of the translated text, so it stays the same in
    // every language; the count fills the %d.
    return FormatText(Translate(QStringLiteral("%s has found %d unrecognised devices!")),
                      {QStringLiteral("Kestrone"), QString::number(count)});
}

QString AlertNoticeText(const QList<TAlertEntry> &entries)
{
    QStringList lines;
    // Five entries give four lines and "..."; four or fewer give exactly their lines.
    for (qsizetype i = 0; i < entries.size() && i < 4; ++i)
        lines.append(entries[i].NoticeLine());
    if (entries.size() > 4)
        lines.append(QStringLiteral("..."));
    return lines.join(QLatin1Char('\n'));
}

QStringList AlertMailLines(const QList<TAlertEntry> &entries)
{
    QStringList lines;
    for (const TAlertEntry &entry : entries)
        lines.append(entry.MailLine());
    return lines;
}

bool AlertMailConfigured(const TSettings &settings)
{
    // All three must hold; mail that is switched on but has no recipients counts as not
    // configured.
    return settings.EnableMail && !settings.MailServer.isEmpty() && !settings.Recipients.isEmpty();
}

TMailSender DefaultMailSender()
{
    return [](const QStringList &lines, const QString &subject, const QString &recipients,
              const QString &server, const QString &userName, const QString &password, int connType) {
        return SendAlertMail(lines, subject, recipients, server, userName, password, connType);
    };
}

bool SendAlertMailIfConfigured(const TSettings &settings, const QString &subject, const QStringList &lines,
                               const TMailSender &sender)
{
    if (!AlertMailConfigured(settings))
        return false;
    // Any exception from the sender, standard or not, ends as false, so the caller only learns
    // whether a message was delivered.
    try {
        return sender(lines, subject, settings.Recipients, settings.MailServer, settings.MailUserName,
                      settings.MailPassword, settings.MailConnection);
    } catch (const std::exception &) {
        return false;
    } catch (...) {
        return false;
    }
}
