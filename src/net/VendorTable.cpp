/*
 * Indexes the vendor table text into a hash from the 24-bit MAC prefix to the name, and answers a
 * lookup by building that prefix from a MAC's first three bytes. The built-in table is read from
 * the resource once, on the first BuiltIn call; if the resource can't be opened, the text is empty
 * and every lookup gives an empty name.
 */
#include "VendorTable.h"

#include <QFile>

namespace {

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

QByteArray builtInText()
{
    QFile file(QStringLiteral(":/OUIBin.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

} // namespace

TVendorTable::TVendorTable(const QByteArray &text)
{
    m_names.reserve(text.count('\n') + 1);
    qsizetype start = 0;
    while (start < text.size()) {
        // A line ends at CR LF, a lone CR or a lone LF.
        qsizetype end = start;
        while (end < text.size() && text[end] != '\r' && text[end] != '\n')
            ++end;
        // A CR directly followed by LF ends the line as one break; any other CR or LF ends it
        // alone, so an empty line only moves start on.
        const qsizetype next =
            (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n') ? end + 2 : end + 1;
        qsizetype eq = start;
        while (eq < end && text[eq] != '=')
            ++eq;
        // Exactly six characters before an existing "=": "00a0c9=Name" gives prefix 0x00A0C9, the
        // same key as "00A0C9".
        if (eq - start == 6 && eq < end) {
            quint32 prefix = 0;
            bool hex = true;
            for (qsizetype i = start; i < eq && hex; ++i) {
                const int digit = hexDigit(text[i]);
                hex = digit >= 0;
                prefix = prefix << 4 | quint32(digit);
            }
            if (hex && !m_names.contains(prefix))
                m_names.insert(prefix, QString::fromUtf8(text.constData() + eq + 1, end - eq - 1));
        }
        start = next;
    }
}

QString TVendorTable::VendorOf(const THWAddr &address) const
{
    const quint32 prefix =
        quint32(address.bytes[0]) << 16 | quint32(address.bytes[1]) << 8 | address.bytes[2];
    return m_names.value(prefix);
}

const TVendorTable &TVendorTable::BuiltIn()
{
    static const TVendorTable table(builtInText());
    return table;
}

QString VendorOf(const THWAddr &address)
{
    return TVendorTable::BuiltIn().VendorOf(address);
}
