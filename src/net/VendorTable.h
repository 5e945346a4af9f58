#pragma once

#include "types/HWAddr.h"

#include <QByteArray>
#include <QHash>
#include <QString>

// The built-in table of vendor names by the first three bytes of a MAC address (the IEEE OUI
// registry), read from the resource ":/OUIBin.txt": one line per entry, six hex digits, "=",
// the name up to the line end.  The lines are indexed once; a lookup is a hash probe.
class TVendorTable
{
public:
    // Indexes the given table text.  A line's key is the text before its first "="; keys are
    // compared without regard to letter case, and of two lines with one key the earlier wins.
    // Lines whose key is not six hex digits can never match and are left out.
    explicit TVendorTable(const QByteArray &text);

    // The name after the first "=" of the matching line, exactly as written there (not
    // trimmed; a single blank stays a blank); empty when no line matches.
    QString VendorOf(const THWAddr &address) const;
    qsizetype Count() const { return m_names.size(); }

    // The program's table, built from the resource on first use (thread-safe).
    static const TVendorTable &BuiltIn();

private:
    QHash<quint32, QString> m_names; // by the prefix's three bytes, first byte highest
};

// The vendor name of a MAC from the built-in table; empty when the table has none.
QString VendorOf(const THWAddr &address);
