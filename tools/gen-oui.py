#!/usr/bin/env python3
"""Regenerates src/resources/OUIBin.txt from Debian's ieee-data package.

The vendor table is one line per registry entry: six upper-case hex digits, "=", the
organisation name, CR LF; ascending by key.  Entries that share a key keep the registry's
order, so the lookup (first line wins) answers with the earlier one.  An entry without an
organisation name is written as a single blank.

Usage: tools/gen-oui.py [/usr/share/ieee-data/oui.txt] [src/resources/OUIBin.txt]
"""
import os
import re
import sys

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
src = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/ieee-data/oui.txt"
dst = sys.argv[2] if len(sys.argv) > 2 else os.path.join(root, "src", "resources", "OUIBin.txt")
line_re = re.compile(r"^([0-9A-Fa-f]{6})\s+\(base 16\)\s*(.*)$")
rows = []
# Strict decoding: a registry that is not UTF-8 stops the run instead of mangling names.
with open(src, encoding="utf-8-sig") as f:
    for line in f:
        m = line_re.match(line.rstrip("\r\n"))
        if not m:
            continue
        name = m.group(2).strip().replace("=", "-")
        rows.append((m.group(1).upper(), name if name else " "))
rows.sort(key=lambda r: r[0])  # stable: duplicates keep registry order
with open(dst, "wb") as out:
    for key, name in rows:
        out.write(f"{key}={name}\r\n".encode("utf-8"))
print(f"{dst}: {len(rows)} lines")
