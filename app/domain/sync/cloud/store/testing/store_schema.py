#!/usr/bin/env python3
"""An independent reader and writer of sync-store files, for the store's tests.

  store_schema.py describe DB     prints the layout as JSON: for every table its columns
                                  (PRAGMA table_info: name, type, notnull, default, pk), its
                                  CREATE statement,
                                  unique indexes (origin and columns) and its row count; and
                                  the named indexes with their tables and columns.
  store_schema.py make DB SQL     makes DB from the SQL script (a file of an older layout).
  store_schema.py query DB SQL    prints the rows of one statement as JSON arrays.
"""
import json
import sqlite3
import sys


def quoted(name):
    return '"' + name.replace('"', '""') + '"'


def describe(path):
    db = sqlite3.connect("file:" + path + "?mode=ro", uri=True)
    tables = {}
    names = [r[0] for r in db.execute(
        "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")]
    for name in names:
        columns = [[r[1], r[2], r[3], r[4], r[5]]
                   for r in db.execute("PRAGMA table_info(" + quoted(name) + ")")]
        unique = []
        for index in db.execute("PRAGMA index_list(" + quoted(name) + ")").fetchall():
            if index[2]:
                cols = [r[2] for r in db.execute("PRAGMA index_info(" + quoted(index[1]) + ")")]
                unique.append([index[3], cols])
        unique.sort()
        rows = db.execute("SELECT COUNT(*) FROM " + quoted(name)).fetchone()[0]
        sql = db.execute("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?",
                         (name,)).fetchone()[0]
        tables[name] = {"columns": columns, "unique": unique, "rows": rows, "sql": sql}
    indexes = []
    for name, table in db.execute(
            "SELECT name, tbl_name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL "
            "ORDER BY name"):
        cols = [r[2] for r in db.execute("PRAGMA index_info(" + quoted(name) + ")")]
        indexes.append([name, table, cols])
    print(json.dumps({"tables": tables, "indexes": indexes}))


def make(path, script):
    db = sqlite3.connect(path)
    with open(script) as f:
        db.executescript(f.read())
    db.commit()
    db.close()


def query(path, sql):
    db = sqlite3.connect("file:" + path + "?mode=ro", uri=True)
    print(json.dumps([list(r) for r in db.execute(sql)]))


if __name__ == "__main__":
    command = sys.argv[1]
    if command == "describe":
        describe(sys.argv[2])
    elif command == "make":
        make(sys.argv[2], sys.argv[3])
    elif command == "query":
        query(sys.argv[2], sys.argv[3])
    else:
        sys.exit("unknown command " + command)
