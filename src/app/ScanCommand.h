#pragma once

#include "app/CommandLine.h"

class TProbeFactory;

// `kestrone --scan`: one scan without a window.  Loads the settings file, scans the chosen
// adapter (or --interface for this run only), prints the rows as the list export writes them,
// sorted by IP address, updates the device cache and saves the settings like the end of a
// scan in the window, and sends the alert e-mail when it is configured.  Progress goes to
// standard error when that is a terminal.
// With --json the rows are printed as one JSON document (JsonReport.h) instead.
// Returns 0 when every listed device is known, 1 when unknown devices are listed, 2 on an
// error (its message on standard error); an alert e-mail that was not delivered is an error,
// told after the rows are printed and the file saved.
int RunScanCommand(const TCommandLine &commandLine, const TProbeFactory &probes);

// `kestrone --interfaces`: the network adapters under a header line, tab-separated: name,
// display name, IPv4 address/prefix (empty without one), "yes" for the adapter of the default
// route.  Returns 0.
int RunInterfacesCommand(const TProbeFactory &probes);
