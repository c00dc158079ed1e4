#!/usr/bin/env python3
"""An independent reader of backup containers, for the tests to compare with.

A container is a sequence of entries: path (UTF-8, no 0x0A), 0x0A, length in ASCII decimal
digits, 0x0A, then that many bytes. A path is at most 4,096 bytes, a length at most 20 digits,
and a container holds at most 100,000 entries. For each file named, prints one line per entry,
"<offset> <length> <md5 of the data> <path>", or "invalid" for a file that is not well formed
(the exit status is then 1).
"""

import hashlib
import sys

MAXIMUM_PATH_BYTES = 4096
MAXIMUM_LENGTH_DIGITS = 20
MAXIMUM_ENTRIES = 100000


def entries(data):
    position = 0
    result = []
    while position < len(data):
        if len(result) >= MAXIMUM_ENTRIES:
            raise ValueError("too many entries")
        end = data.find(b"\n", position)
        if end < 0 or end - position > MAXIMUM_PATH_BYTES:
            raise ValueError("no path delimiter")
        path = data[position:end].decode("utf-8")
        number_start = end + 1
        number_end = data.find(b"\n", number_start)
        if number_end < 0:
            raise ValueError("no length delimiter")
        digits = data[number_start:number_end]
        if len(digits) > MAXIMUM_LENGTH_DIGITS:
            raise ValueError("length too long")
        if not digits or not all(0x30 <= b <= 0x39 for b in digits):
            raise ValueError("bad length")
        length = int(digits)
        offset = number_end + 1
        if offset + length > len(data):
            raise ValueError("data cut short")
        result.append((offset, length, hashlib.md5(data[offset:offset + length]).hexdigest(), path))
        position = offset + length
    return result


def main():
    status = 0
    for name in sys.argv[1:]:
        with open(name, "rb") as handle:
            data = handle.read()
        try:
            listed = entries(data)
        except (ValueError, UnicodeDecodeError):
            print("invalid")
            status = 1
            continue
        for offset, length, digest, path in listed:
            print(offset, length, digest, path)
    return status


if __name__ == "__main__":
    sys.exit(main())
