/*
 * Turns an alert into journal entries, one per device, each a list of "NAME=value" fields sent
 * through sd_journal_sendv. Entries only builds the fields; Write points iovecs at them and sends
 * each entry.
 */
#include "AlertJournal.h"

#include <systemd/sd-journal.h>

#include <sys/uio.h>
#include <vector>

namespace {

QByteArray field(const char *name, const QString &value)
{
    return QByteArray(name) + '=' + value.toUtf8();
}

} // namespace

QList<QList<QByteArray>> TAlertJournal::Entries(const TAlert &alert)
{
    QList<QList<QByteArray>> entries;
    for (qsizetype i = 0; i < alert.Devices.size(); ++i) {
        const TAlertEntry &device = alert.Devices[i];
        // The message is summary, address and colon-separated MAC, with the name added only when
        // there is one.
        QString message = alert.Summary + QStringLiteral(" ") + device.IPAddress + QLatin1Char(' ') +
                          FormatHWAddr(device.HWAddr, QLatin1Char(':'));
        if (!device.Name.isEmpty())
            message += QLatin1Char(' ') + device.Name;
        entries.append({
            field("MESSAGE", message),
            // Warning for a device not marked known, notice for the other events.
            QByteArray("PRIORITY=") + (alert.Kind == QLatin1String("unknown") ? "4" : "5"),
            QByteArray("SYSLOG_IDENTIFIER=kestrone"),
            field("KESTRONE_EVENT", alert.KindOf(i)),
            field("KESTRONE_MAC", FormatHWAddr(device.HWAddr, QChar())),
            field("KESTRONE_IP", device.IPAddress),
            field("KESTRONE_NAME", device.Name),
        });
    }
    return entries;
}

void TAlertJournal::Write(const TAlert &alert)
{
    for (const QList<QByteArray> &entry : Entries(alert)) {
        std::vector<iovec> fields;
        // The iovecs point into the byte arrays of entry, which live until the end of this
        // iteration and so outlast the send.
        for (const QByteArray &f : entry)
            fields.push_back({const_cast<char *>(f.constData()), static_cast<size_t>(f.size())});
        // A failure (no journal, a full socket buffer) leaves the other channels as they are.
        sd_journal_sendv(fields.data(), static_cast<int>(fields.size()));
    }
}
