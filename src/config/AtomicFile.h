#pragma once

#include <QByteArray>
#include <QString>

// Writes content to fileName in one step: into a new file beside it that then takes its place,
// the data on the disk before the rename and the rename on the disk after it.  Whatever
// happens (a full disk, a crash, a power cut) the file is either the old one or the new one,
// whole.  ownerOnly: the new file is readable and writable by its owner only, whatever rights
// the old one had; otherwise it keeps the old one's.  The new file keeps the old one's owner and group
// where this process may give it to them (as root).  Returns the file system's message when it
// failed (the old file is then left as it was, and no new file is left behind), empty when
// written.  A path that exists and is not a regular file (a device, a FIFO, a folder) is refused.
QString WriteFileAtomically(const QString &fileName, const QByteArray &content, bool ownerOnly = false);
