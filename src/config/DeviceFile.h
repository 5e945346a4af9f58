#pragma once

#include "types/DeviceList.h"

#include <QString>

// The device export file: an XML document with the root element "CONFIG" holding only the
// device cache section of the settings file, in its layout and value encodings (see
// ReadDeviceCache and WriteDeviceCache), so that a settings file of another installation can
// be imported as it is.

// The longest comment a device may be given (the properties dialog, "--comment", an import).
// A settings file that holds a longer one keeps it.
constexpr int MaxCommentLength = 4096;
// The translated reason why a comment cannot be set; empty when it can.
QString CommentProblem(const QString &comment);

// What an import did.
struct TDeviceImportResult
{
    qsizetype Items = 0;   // items the file holds (of "Cache/Count", bounded like the settings file's)
    qsizetype Added = 0;   // devices new to the cache, appended in file order
    qsizetype Updated = 0; // items that overwrote a device the cache held (or an earlier item)
    qsizetype Skipped = 0; // items left out because their last-seen date could not be read
    qsizetype SkippedComments = 0; // items left out because their comment is over MaxCommentLength
    qsizetype Older = 0;           // of Updated: items whose last-seen date is before the one they overwrote
};

// Writes the whole cache to a new file at fileName, replacing any file of that name only once
// the new one is complete.  Throws KesError with the file system's message; an existing file
// is then left whole and no partial file remains.  Refused (KesError) when fileName exists and
// is not a regular file, or is the settings file in use (SettingsFilePath(), by whatever path).
void ExportDevices(const TDeviceList &cache, const QString &fileName);

// Merges the devices of the file into cache: for a MAC the cache holds, Known, Comment and
// LastSeen all overwrite the first record with that MAC (a later item of the file wins over an
// earlier one); any other device is appended.  Items whose LastSeen is missing or unreadable are
// skipped.  Comments lose their hidden characters (VisibleText).  Everything but the Cache
// section is ignored and the file is never written.
// Throws KesError with the reader's message, leaving cache unchanged, when the file is missing
// or cannot be read, is not well-formed XML or its root element is not "CONFIG".  Items the
// count names but the file does not hold are not counted.  Items with a comment over
// MaxCommentLength are skipped too.
TDeviceImportResult ImportDevices(TDeviceList &cache, const QString &fileName);

// The translated summary of an import: how many devices were merged and skipped, how many took
// an older last-seen date, then the sentences of ImportSkippedMessage.
QString ImportSummaryMessage(const TDeviceImportResult &result);

// The translated sentences about skipped items ("3 of 40 devices were not imported: ...", one
// for each reason), one a line; empty when none were skipped.
QString ImportSkippedMessage(const TDeviceImportResult &result);
