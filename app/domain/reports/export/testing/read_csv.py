#!/usr/bin/env python3
"""Reads a CSV file the way a spreadsheet import does and prints its rows as JSON.

Usage: read_csv.py FILE SEPARATOR
"""
import csv
import json
import sys

with open(sys.argv[1], newline="", encoding="utf-8") as f:
    rows = list(csv.reader(f, delimiter=sys.argv[2]))
json.dump(rows, sys.stdout, ensure_ascii=False)
