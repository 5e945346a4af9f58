#pragma once

#include "alert/Alert.h"

#include <QByteArray>
#include <QList>

// The alert in the system journal: one entry per device, with the fields MESSAGE,
// KESTRONE_EVENT (the alert's kind), KESTRONE_MAC (12 upper-case hex digits), KESTRONE_IP and
// KESTRONE_NAME, plus PRIORITY and SYSLOG_IDENTIFIER, so that `journalctl KESTRONE_EVENT=new`
// finds them.  Without a journal nothing happens.
class TAlertJournal
{
public:
    // The fields of each entry, "NAME=value", one list per device.
    static QList<QList<QByteArray>> Entries(const TAlert &alert);
    // Writes the entries.  Without a journal socket the library drops them silently.
    static void Write(const TAlert &alert);
};
