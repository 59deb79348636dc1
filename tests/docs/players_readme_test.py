#!/usr/bin/python3
"""The Windows players' README.txt as the MinGW build makes it, made here by the same CMake script:
every key and release of the manual's tables is in it, laid out for Notepad (CRLF, ASCII, at
most 100 columns), with nothing of the template left over."""

import argparse
import os
import re
import subprocess
import sys
import tempfile


def table_keys(path, heading):
    keys, inside = [], False
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if line == heading:
                inside = True
            elif inside and line.startswith("|"):
                keys.append(line.split("|")[1].strip())
            elif inside and keys:
                break
    return keys[2:]  # past the header row and its rule


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cmake", required=True)
    parser.add_argument("--source", required=True)
    args = parser.parse_args()
    failures = []
    with tempfile.TemporaryDirectory() as work:
        out = os.path.join(work, "README.txt")
        done = subprocess.run(
            [args.cmake, "-DPROJECT_SOURCE_DIR=" + args.source, "-DPROJECT_VERSION=9.8.7",
             "-DVELMAP_README_OUTPUT=" + out, "-P",
             os.path.join(args.source, "cmake", "players-readme.cmake")],
            capture_output=True, text=True)
        if done.returncode != 0:
            print("FAIL the players' README is not made:\n" + done.stdout + done.stderr)
            return 1
        with open(out, "rb") as f:
            raw = f.read()
    if b"\n" in raw.replace(b"\r\n", b""):
        failures.append("line ends other than CRLF")
    try:
        text = raw.decode("ascii")
    except UnicodeDecodeError as error:
        failures.append("not ASCII, which older Notepads show garbled: %s" % error)
        text = raw.decode("utf-8", "replace")
    lines = text.split("\r\n")
    for number, line in enumerate(lines, 1):
        if len(line) > 100:
            failures.append("line %d is %d columns: %s" % (number, len(line), line))
    for leftover in re.findall(r"@[A-Z_]+@", text):
        failures.append("the template's %s is left in it" % leftover)
    if "velmap 9.8.7 for Windows" not in text:
        failures.append("the version is not in its title")
    ascii_only = {"×": "x", "…": "...", "−": "-", "→": "->", "—": "-"}
    for page, heading in [("docs/playing.md", "## Keys and mouse"),
                          ("docs/releases.md", "# Supported releases")]:
        keys = table_keys(os.path.join(args.source, page), heading)
        if not keys:
            failures.append("%s has no table below %s" % (page, heading))
        for key in keys:
            for char, plain in ascii_only.items():
                key = key.replace(char, plain)
            key = key.replace("`", "")
            if not any(line.startswith("  " + key + " ") or line == "  " + key
                       for line in lines):
                failures.append("%s's row %r is not in the README" % (page, key))
    for failure in failures:
        print("FAIL " + failure)
    print("players' README: %d lines, %d failures" % (len(lines), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
