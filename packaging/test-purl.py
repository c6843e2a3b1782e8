#!/usr/bin/python3
"""Runs the purl standard's own build cases (tests/data/purl/)
against the purl writer of packaging/notices.py (build_purl, in
packaging/notices_lib/purl.py): each case's components
must give its canonical purl, or be refused where the case expects that.

Usage: packaging/test-purl.py
"""
import argparse
import glob
import importlib
import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
CASES = os.path.join(os.path.dirname(HERE), "tests", "data", "purl")


def main():
    argparse.ArgumentParser(description=__doc__.split("\n\n", 1)[0]).parse_args()
    sys.path.insert(0, HERE)
    build = importlib.import_module("notices_lib.purl").build_purl
    failures = cases = 0
    for path in sorted(glob.glob(os.path.join(CASES, "*-test.json"))):
        with open(path, encoding="utf-8") as f:
            tests = [t for t in json.load(f)["tests"] if t["test_type"] == "build"]
        for t in tests:
            given = t["input"]
            try:
                got = build(given["type"], given["namespace"], given["name"], given["version"],
                            given["qualifiers"], given["subpath"])
            except ValueError:
                got = None
            want = None if t["expected_failure"] else t["expected_output"]
            cases += 1
            if got != want:
                failures += 1
                print(f"FAIL: {os.path.basename(path)}: {t['description']}: "
                      f"built {got!r}, the case wants {want!r}")
    if not cases:
        sys.exit(f"no build cases in {CASES}")
    if failures:
        sys.exit(f"notices.py's purl writer fails {failures} of the purl standard's "
                 f"{cases} build cases")
    print(f"notices.py's purl writer passes the purl standard's {cases} build cases")


if __name__ == "__main__":
    main()
