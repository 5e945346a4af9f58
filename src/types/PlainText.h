#pragma once

#include <QString>

// A device's text (host name, page title, comment) as one field of a line that scripts read:
// every control character (C0, DEL and C1, so TAB, CR, LF and ESC among them) becomes a blank,
// so the text can neither end the line, split the field nor steer a terminal.  Everything
// else is kept as it is.
QString PlainTextField(const QString &text);
