#!/usr/bin/env python3
"""Reads a recovery report back the way a user's scripts would: the CSV with Python's csv module,
the JSON lines with its json module. Checks that both hold the same rows, that every written file
has the SHA-256 the report gives it, and prints one JSON object of what it found."""
import csv
import hashlib
import json
import pathlib
import sys

csv_path = pathlib.Path(sys.argv[1])
save_dir = pathlib.Path(sys.argv[2])
jsonl_path = csv_path.with_suffix(".jsonl")

with open(csv_path, encoding="utf-8-sig", newline="") as f:
    csv_rows = list(csv.DictReader(f))
with open(jsonl_path, encoding="utf-8") as f:
    json_rows = [json.loads(line) for line in f if line.strip()]

problems = []
if len(csv_rows) != len(json_rows):
    problems.append(f"{len(csv_rows)} CSV rows, {len(json_rows)} JSON lines")
for c, j in zip(csv_rows, json_rows):
    for key, value in j.items():
        text = str(value)
        cell = c.get(key)
        # Text a spreadsheet would run as a formula is led by a quote in the CSV only.
        if cell != text and cell != "'" + text:
            problems.append(f"{key}: CSV {cell!r}, JSON {text!r}")
counts = {"restored": 0, "incomplete": 0, "not written": 0}
hashed = 0
for j in json_rows:
    counts[j["outcome"]] += 1
    if j["outcome"] == "not written":
        if j["written_as"] or j["sha256"]:
            problems.append(f"{j['name']}: not written, yet named {j['written_as']!r}")
        continue
    written = save_dir / j["written_as"]
    digest = hashlib.sha256(written.read_bytes()).hexdigest()
    if digest != j["sha256"]:
        problems.append(f"{j['written_as']}: SHA-256 {digest}, the report says {j['sha256']}")
    hashed += 1
print(json.dumps({"counts": counts, "hashed": hashed, "problems": problems,
                  "names": [j["name"] for j in json_rows],
                  "written": [j["written_as"] for j in json_rows],
                  "original": [j["original_path"] for j in json_rows]}))
