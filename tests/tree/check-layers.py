#!/usr/bin/env python3
"""Checks that the folders of src/ form layers: a file may include project headers only from
its own folder and from the folders below it.  Prints every include that reaches up and exits
1 when there is one.

Usage: check-layers.py SRC_DIR
"""
import pathlib
import re
import sys

# Bottom first.  Keep in step with the layout table in README.md.
LAYERS = ["lang", "types", "thread", "net", "config", "scan", "update", "mail", "gui", "app"]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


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
            for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
                match = INCLUDE.match(line)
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
