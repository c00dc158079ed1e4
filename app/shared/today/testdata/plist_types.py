#!/usr/bin/env python3
"""An independent reader and writer of the shared files, on python3's plistlib.

read FILE:            prints the file's value as JSON, each leaf typed: {"real": "<float.hex>"},
                      {"integer": N}, {"bool": B}, {"date": seconds since 1970}, {"string": S}.
write JSON OUT:       writes the typed JSON value of the file JSON as an XML property list.
reals PLIST DOUBLES:  compares the array of reals in PLIST with the raw little-endian doubles of
                      DOUBLES, bit for bit; prints "equal N" or the first difference.
"""
import datetime
import json
import math
import plistlib
import struct
import sys

EPOCH = datetime.datetime(1970, 1, 1)


def typed(value):
    if isinstance(value, bool):
        return {"bool": value}
    if isinstance(value, int):
        return {"integer": value}
    if isinstance(value, float):
        return {"real": value.hex()}
    if isinstance(value, str):
        return {"string": value}
    if isinstance(value, datetime.datetime):
        if value.tzinfo is not None:
            value = value.astimezone(datetime.timezone.utc).replace(tzinfo=None)
        return {"date": (value - EPOCH).total_seconds()}
    if isinstance(value, list):
        return [typed(v) for v in value]
    if isinstance(value, dict):
        return {k: typed(v) for k, v in value.items()}
    raise TypeError(type(value))


def untyped(value):
    if isinstance(value, list):
        return [untyped(v) for v in value]
    if isinstance(value, dict) and len(value) == 1:
        (kind, v), = value.items()
        if kind == "real":
            return float.fromhex(v)
        if kind == "integer":
            return int(v)
        if kind == "bool":
            return bool(v)
        if kind == "string":
            return v
        if kind == "date":
            return EPOCH + datetime.timedelta(seconds=v)
    if isinstance(value, dict):
        return {k: untyped(v) for k, v in value.items()}
    raise TypeError(value)


def main():
    if sys.argv[1] == "read":
        with open(sys.argv[2], "rb") as f:
            print(json.dumps(typed(plistlib.load(f)), sort_keys=True))
    elif sys.argv[1] == "write":
        with open(sys.argv[2]) as f:
            value = untyped(json.load(f))
        with open(sys.argv[3], "wb") as f:
            plistlib.dump(value, f, fmt=plistlib.FMT_XML)
    elif sys.argv[1] == "reals":
        with open(sys.argv[2], "rb") as f:
            reals = plistlib.load(f)
        with open(sys.argv[3], "rb") as f:
            raw = f.read()
        expected = struct.unpack("<%dd" % (len(raw) // 8), raw)
        if len(reals) != len(expected):
            print("count %d %d" % (len(reals), len(expected)))
            return
        for i, (a, b) in enumerate(zip(reals, expected)):
            if not isinstance(a, float) or struct.pack("<d", a) != struct.pack("<d", b):
                print("differs at %d: %r %r" % (i, a, b))
                return
        print("equal %d" % len(reals))


main()
