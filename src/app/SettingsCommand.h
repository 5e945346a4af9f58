#pragma once

#include "app/CommandLine.h"

// `kestrone --settings`: every setting of the key table, one a line, tab-separated: key,
// value (a secret's value never: "(hidden)" when one is stored).  Returns 0, 2 when the file
// cannot be read.
//
// `kestrone --set KEY VALUE...`: sets the values, all or none, with the settings dialog's checks,
// and saves through the session (its lock and the join with another writer).  A refused value
// leaves the file as it was; its message goes to standard error.  Returns 0 or 2.
//
// `kestrone --set-password KEY`: reads the secret from standard input (up to the end, one line
// end at the end dropped; without echo and after a prompt on a terminal) and stores it as the
// settings dialog does: in the secret store, or in the file where there is none.  Returns 0 or 2.
int RunSettingsCommand(const TCommandLine &commandLine);
