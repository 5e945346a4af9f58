#pragma once

#include <QLabel>

// A label named `name` whose text is shown as plain text, never read as markup (device data,
// a server's text).
QLabel *PlainLabel(const QString &text, QWidget *parent, const char *name);
// The same in a bold font (headings of the about box and the update notice).
QLabel *BoldPlainLabel(const QString &text, QWidget *parent, const char *name);
