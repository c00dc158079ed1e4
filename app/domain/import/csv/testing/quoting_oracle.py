#!/usr/bin/env python3
"""Reads every case of the quoting table with Python's csv module (the detected delimiter,
non-strict) and checks that, after this reader's dialect changes, it gives the table's rows:
a line break inside quotes with the blanks around it is one space, a trailing separator adds
no field, and a line wrapped whole in exactly two quotes is unwrapped and split."""

import csv
import json
import re
import sys

BREAK = re.compile(r"[ \t]*(?:\r\n|\r|\n)[ \t\r\n]*")


def delimiter_of(text):
    counts = [text.count(c) for c in (",", ";", "\t")]
    best = max(range(3), key=lambda k: (counts[k], -k))
    return (",", ";", "\t")[best] if counts[best] else ","


def read(text):
    delimiter = delimiter_of(text)
    lines = text.splitlines(keepends=True)
    reader = csv.reader(iter(lines), delimiter=delimiter, strict=False)
    rows, start = [], 0
    for row in reader:
        source = "".join(lines[start:reader.line_num]).strip(" \t\r\n")
        start = reader.line_num
        if source.count('"') == 2 and source.startswith('"') and source.endswith('"'):
            inner = source[1:-1]
            row = inner.split(delimiter) if inner else []
            if inner.endswith(delimiter):
                row = row[:-1]
        else:
            row = [BREAK.sub(" ", field) for field in row]
            if source.endswith(delimiter) and row and row[-1] == "":
                row = row[:-1]
        rows.append(row)
    return rows


def main(path):
    failures = 0
    for case in json.load(open(path, encoding="utf-8")):
        got = read(case["text"])
        if got != case["rows"]:
            failures += 1
            print(f"{case['name']}: python csv gives {got!r}, the table {case['rows']!r}")
    print(f"{failures} of the quoting cases differ")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
