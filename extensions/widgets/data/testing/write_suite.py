#!/usr/bin/env python3
"""Writes a defaults suite as another program would: plistlib's XML property list.

usage: write_suite.py SPEC.json OUT.plist

SPEC is a JSON object of the suite's keys. A value {"$json": X} is stored as data holding X's
JSON text, {"$bytes": "text"} as data holding the text's UTF-8 bytes; other values are stored
as the property-list value of the same kind (objects as dictionaries).
"""
import json
import os
import plistlib
import sys


def convert(value):
    if isinstance(value, dict):
        if "$json" in value:
            return json.dumps(value["$json"], separators=(",", ":"), ensure_ascii=False).encode()
        if "$bytes" in value:
            return value["$bytes"].encode()
        return {key: convert(item) for key, item in value.items()}
    if isinstance(value, list):
        return [convert(item) for item in value]
    return value


def main():
    with open(sys.argv[1], encoding="utf-8") as spec_file:
        spec = json.load(spec_file)
    os.makedirs(os.path.dirname(sys.argv[2]), exist_ok=True)
    temporary = sys.argv[2] + ".writing"
    with open(temporary, "wb") as out:
        plistlib.dump(convert(spec), out, fmt=plistlib.FMT_XML)
    os.replace(temporary, sys.argv[2])


if __name__ == "__main__":
    main()
