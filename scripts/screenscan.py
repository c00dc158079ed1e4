"""Finds the view-controller classes of the tree from its headers, for scripts/counts and
scripts/check-screens.

A class is a view controller when its bases lead to the platform's ui::ViewController; a
screen is such a class declared under app/features. Headers are read as text (comments left
out): tests and testing/ folders are not looked at.
"""

import os
import re
from pathlib import Path

SOURCE_SUFFIXES = {".cpp", ".h", ".ipp"}
CLASS_HEAD = re.compile(r"\b(?:class|struct)\s+([A-Za-z_]\w*)\s*(?:final\s*)?:\s*([^{;()]*)\{")
# The base every screen of the kit stands on.
KIT_BASE = "BaseScreen"


def is_test_file(path):
    return path.name.endswith("_test.cpp") or "testing" in path.parts


def source_files(folder):
    for dirpath, dirnames, filenames in os.walk(folder):
        dirnames.sort()
        for name in sorted(filenames):
            path = Path(dirpath) / name
            if path.suffix in SOURCE_SUFFIXES:
                yield path


def base_names(bases):
    """The class names of a base-clause ("public A, private ns::B<C, D>" -> [A, B])."""
    names = []
    depth = 0
    current = ""
    for char in bases:
        if char == "<":
            depth += 1
        elif char == ">":
            depth -= 1
        elif char == "," and depth == 0:
            names.append(current)
            current = ""
        elif depth == 0:
            current += char
    names.append(current)
    result = []
    for name in names:
        words = [w for w in name.split() if w not in ("public", "protected", "private", "virtual")]
        if words:
            result.append(words[-1].split("::")[-1])
    return result


def view_controller_headers(root):
    """{class: header path} of app/'s classes, and the class -> bases map of app/ and platform/."""
    bases, header_of = {}, {}
    for top in ("platform", "app"):
        for path in source_files(root / top):
            relative = path.relative_to(root)
            if path.suffix != ".h" or is_test_file(relative):
                continue
            text = re.sub(r"//[^\n]*", "", path.read_text(encoding="utf-8", errors="replace"))
            for match in CLASS_HEAD.finditer(text):
                bases.setdefault(match.group(1), set()).update(base_names(match.group(2)))
                if top == "app":
                    header_of.setdefault(match.group(1), path)
    return header_of, bases


def leads_to(name, target, bases, seen=()):
    if name == target:
        return True
    if name in seen:
        return False
    return any(leads_to(b, target, bases, seen + (name,)) for b in bases.get(name, ()))


def feature_screens(root):
    """{class: header path} of the view controllers declared under app/features, and the bases."""
    header_of, bases = view_controller_headers(root)
    features = root / "app" / "features"
    screens = {name: path for name, path in header_of.items()
               if name != "ViewController" and leads_to(name, "ViewController", bases)
               and features in path.parents}
    return screens, bases
