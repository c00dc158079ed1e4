#!/usr/bin/env python3
"""Writes transfer files of hostile shapes for the tests, independently of the application.

A transfer file is a sequence of entries: path, 0x0A, length in ASCII decimal digits, 0x0A,
then that many bytes; the entry "info.plist" is a property-list array of profile dictionaries.

Usage: write_transfer.py SPEC.json OUT

SPEC holds:
  "base"       a transfer file whose entries are copied first (optional);
  "manifest"   extra profile dictionaries appended to the base's manifest, or written as a new
               "info.plist" entry when the base has none (optional);
  "entries"    entries appended after those, each {"path": text, "data": text, "length": text};
               "length" (optional) is written as given instead of the data's byte count, so a
               length may be negative, not a number, or run past the end;
  "replaceManifest"  true: "manifest" replaces the base's profile dictionaries (optional);
  "truncate"   a number of bytes cut off the end of the file (optional).
Paths may hold any character, NUL included (JSON "\\u0000").
"""

import json
import plistlib
import sys


def read_entries(data):
    position = 0
    entries = []
    while position < len(data):
        end = data.index(b"\n", position)
        path = data[position:end]
        number_end = data.index(b"\n", end + 1)
        length = int(data[end + 1:number_end].decode("ascii"))
        start = number_end + 1
        entries.append((path, data[start:start + length]))
        position = start + length
    return entries


def entry_bytes(path, data, length=None):
    written_length = str(len(data)) if length is None else length
    return path + b"\n" + written_length.encode("ascii") + b"\n" + data


def main():
    with open(sys.argv[1], encoding="utf-8") as spec_file:
        spec = json.load(spec_file)
    entries = []
    if spec.get("base"):
        with open(spec["base"], "rb") as base:
            entries = read_entries(base.read())
    extra = spec.get("manifest")
    if extra:
        manifest_index = next((i for i, (path, _) in enumerate(entries)
                               if path in (b"info.plist", b"/info.plist")), None)
        profiles = plistlib.loads(entries[manifest_index][1]) if manifest_index is not None else []
        if spec.get("replaceManifest"):
            profiles = []
        profiles.extend(extra)
        data = plistlib.dumps(profiles, fmt=plistlib.FMT_XML)
        if manifest_index is None:
            entries.insert(0, (b"info.plist", data))
        else:
            entries[manifest_index] = (entries[manifest_index][0], data)
    out = b"".join(entry_bytes(path, data) for path, data in entries)
    for entry in spec.get("entries", []):
        out += entry_bytes(entry["path"].encode("utf-8"), entry.get("data", "").encode("utf-8"),
                           entry.get("length"))
    cut = spec.get("truncate", 0)
    if cut:
        out = out[:-cut]
    with open(sys.argv[2], "wb") as target:
        target.write(out)


if __name__ == "__main__":
    main()
