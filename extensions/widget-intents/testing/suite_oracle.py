#!/usr/bin/env python3
"""Reads and edits the widgets suite as another program would (python3's plistlib and json).

usage: suite_oracle.py goals SUITE.plist           prints {"current": ..., "goals": [[id, name, profileId], ...]}
       suite_oracle.py drop-goal SUITE.plist ID    removes the goals with this identifier
       suite_oracle.py set-access SUITE.plist PROFILE true|false
       suite_oracle.py options OUTPUT.txt          prints the options of orvane-widget-intents's
                                                   one JSON line as [[id, displayString, profileId,
                                                   section title], ...], or null
"""
import json
import os
import plistlib
import sys


def load(path):
    with open(path, "rb") as suite_file:
        return plistlib.load(suite_file)


def save(path, suite):
    temporary = path + ".editing"
    with open(temporary, "wb") as out:
        plistlib.dump(suite, out, fmt=plistlib.FMT_XML)
    os.replace(temporary, path)


def main():
    command, path = sys.argv[1], sys.argv[2]
    if command == "options":
        with open(path, encoding="utf-8") as output:
            lines = output.read().splitlines()
        assert len(lines) == 1, lines
        answer = json.loads(lines[0])
        if answer is None:
            print("null")
            return
        assert set(answer) == {"sections"}, answer
        rows = []
        for section in answer["sections"]:
            assert set(section) == {"title", "items"}, section
            for item in section["items"]:
                assert set(item) == {"identifier", "displayString", "profileId"}, item
                rows.append([item["identifier"], item["displayString"], item["profileId"],
                             section["title"]])
        print(json.dumps(rows))
        return
    suite = load(path)
    goals = json.loads(suite["goalsArrayKey"]) if "goalsArrayKey" in suite else []
    if command == "goals":
        print(json.dumps({"current": suite.get("currentProfileIdKey"),
                          "goals": [[g["identifier"], g["name"], g["profileId"]] for g in goals]}))
    elif command == "drop-goal":
        kept = [g for g in goals if g["identifier"] != sys.argv[3]]
        suite["goalsArrayKey"] = json.dumps(kept, separators=(",", ":")).encode()
        save(path, suite)
    elif command == "set-access":
        suite.setdefault("profilesPermissionKey", {})[sys.argv[3]] = sys.argv[4] == "true"
        save(path, suite)
    else:
        raise SystemExit("unknown command " + command)


if __name__ == "__main__":
    main()
