#!/usr/bin/env python3
"""Checks that the folders of src/ form layers: a file may include project headers only from
its own folder and from the folders below it.  Also checks that the watch session keeps what it
owns to itself: no file of the folders above it includes the settings file, its lock or the scan
cycle, and no header of the session includes or names them.  Prints every fault and exits 1 when
there is one.

Usage: check-layers.py SRC_DIR
"""
import pathlib
import re
import sys

# Bottom first.  Keep in step with the layout table in README.md.
LAYERS = ["lang", "types", "thread", "net", "config", "scan", "history", "update", "mail", "alert", "session", "gui", "app"]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
# Reached only through the session: its headers and the folders above it see none of these.
SESSION = "session"
SESSION_ONLY = {"config/SettingsFile.h": "TSettingsFile", "config/SettingsLock.h": "TSettingsLock",
                "scan/ScanCycle.h": "TScanCycle"}


def main() -> int:
    src = pathlib.Path(sys.argv[1])
    rank = {name: i for i, name in enumerate(LAYERS)}
    faults = []
    for folder in sorted(p for p in src.iterdir() if p.is_dir() and p.name != "resources"):
        if folder.name not in rank:
            faults.append(f"{folder.name}/: folder has no place in the layer list")
            continue
        for path in sorted(folder.rglob("*")):
            if path.suffix not in (".h", ".cpp"):
                continue
            above_session = rank[folder.name] > rank[SESSION]
            session_header = folder.name == SESSION and path.suffix == ".h"
            for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
                match = INCLUDE.match(line)
                if match and match.group(1) in SESSION_ONLY and (above_session or session_header):
                    faults.append(f"{path.relative_to(src)}:{number}: includes {match.group(1)}, "
                                  f"which only the session's sources may use")
                if session_header and not match:
                    for name in SESSION_ONLY.values():
                        if re.search(rf"\b{name}\b", line):
                            faults.append(f"{path.relative_to(src)}:{number}: the session's header "
                                          f"names {name}")
                if not match or "/" not in match.group(1):
                    continue
                target = match.group(1).split("/", 1)[0]
                if target not in rank:
                    faults.append(f"{path.relative_to(src)}:{number}: includes from unknown folder {target}/")
                elif rank[target] > rank[folder.name]:
                    faults.append(f"{path.relative_to(src)}:{number}: {folder.name}/ includes "
                                  f"{match.group(1)} from {target}/, a layer above it")
    for fault in faults:
        print(fault)
    print("layers: " + " < ".join(LAYERS) + (f"; {len(faults)} fault(s)" if faults else "; ok"))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
