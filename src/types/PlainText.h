#pragma once

#include <QByteArray>
#include <QString>

// A device's text (host name, page title, comment) without the characters that hide or turn
// text: the bidirectional controls (U+202A-U+202E, U+2066-U+2069, U+200E, U+200F, U+061C) and
// every other invisible format character (zero-width space, soft hyphen, word joiner, byte-order
// mark, tag characters, ...).  The zero-width non-joiner and joiner (U+200C, U+200D) stay:
// Persian spelling and emoji sequences need them; so do the visible format characters that
// stand before Arabic numbers.  A text without such characters comes back as it is.
QString VisibleText(const QString &text);

// Bytes a device sent as text: UTF-8 when they are valid UTF-8, otherwise one character per byte
// (Latin-1), so that no byte turns into a replacement character.
QString TextFromDeviceBytes(const QByteArray &bytes);

// A device's text as one field of a line that scripts read: VisibleText, and every control
// character (C0, DEL and C1, so TAB, CR, LF and ESC among them) becomes a blank, so the text can
// neither end the line, split the field nor steer a terminal.  Everything else is kept as it is.
QString PlainTextField(const QString &text);

// A device's text inside a line of other fields that people read: a text with right-to-left
// letters is set apart by a first-strong isolate (U+2068 ... U+2069), so it neither takes the
// fields beside it into its own direction nor is turned by them.  Other texts come back as they
// are.
QString IsolatedField(const QString &text);

// The text with every decimal digit of another script (Persian, Arabic-Indic, Devanagari, ...)
// written as its ASCII digit.  A window shows addresses, MACs and counts in ASCII digits; dates
// and times the locale writes in its own digits go through this so that one window never mixes
// two kinds.
QString LatinDigits(const QString &text);
