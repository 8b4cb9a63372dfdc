#!/usr/bin/env python3
"""Reads an export file with Python's standard library and prints what it
holds as JSON, so the C++ tests compare against a reader that is not ours.

    readback.py csv FILE    -> list of rows (lists of texts), BOM checked
    readback.py json FILE   -> the parsed value
"""
import csv
import io
import json
import sys

kind, path = sys.argv[1], sys.argv[2]
if kind == "csv":
    with open(path, "rb") as raw:
        data = raw.read()
    if not data.startswith(b"\xef\xbb\xbf"):
        sys.exit("no byte-order mark")
    text = data[3:].decode("utf-8")
    rows = list(csv.reader(io.StringIO(text, newline=""), delimiter=";", quotechar='"', strict=True))
    print(json.dumps(rows))
elif kind == "json":
    with open(path, "r", encoding="utf-8") as f:
        print(json.dumps(json.load(f)))
else:
    sys.exit("unknown kind " + kind)
