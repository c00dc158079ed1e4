#!/usr/bin/env python3
"""Parses an HTML page and prints the text of every table cell, heading and paragraph as JSON,
one entry per element in document order, each as [tag, text].

Usage: read_html.py FILE
"""
import json
import sys
from html.parser import HTMLParser


class Cells(HTMLParser):
    TAGS = {"td", "th", "h2", "h3", "p", "b", "span"}

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.stack = []
        self.out = []

    def handle_starttag(self, tag, attrs):
        if tag in self.TAGS:
            self.stack.append([tag, ""])

    def handle_endtag(self, tag):
        if tag in self.TAGS and self.stack and self.stack[-1][0] == tag:
            self.out.append(self.stack.pop())

    def handle_data(self, data):
        for entry in self.stack:
            entry[1] += data


parser = Cells()
with open(sys.argv[1], encoding="utf-8") as f:
    parser.feed(f.read())
parser.close()
json.dump(parser.out, sys.stdout, ensure_ascii=False)
