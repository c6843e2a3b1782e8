#!/usr/bin/python3
"""Scans today's glibc, the source of the libc6-dev installed here as
Debian's glibc-source package holds it, with the link maps of the Linux
downloads, into a record that keeps only the judgements and the entries by
hand of packaging/glibc-members.json, and checks what the record then
holds: every header judged and every member found; each member's notices,
the members that reach each header and each notice's copyright lines as
the committed record has them, so a glibc update that changes them shows
here; the BSD
notice's lines the University of California's, each statement whole with
its holder, none of the FSF's; the LGPL's none; and the notices written
from the record quote each notice's lines under the members that carry it.

Usage: packaging/tests/test_scan_today.py [--source TARBALL] MAP...
  (after the downloads lane: build/release/notices/trenvik.map and
  build/linux-arm64-package/notices/trenvik.map)
"""
import argparse
import glob
import importlib
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
PACKAGING = os.path.dirname(HERE)
SCAN = os.path.join(PACKAGING, "scan-glibc.py")
RECORD = os.path.join(PACKAGING, "glibc-members.json")
sys.path.insert(0, PACKAGING)
glibc = importlib.import_module("notices_lib.glibc")
linkmap = importlib.import_module("linkmap")
ARGS = None


def load(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f)


class ScanToday(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="scan-today-")
        cls.record = os.path.join(cls.work, "glibc-members.json")
        # The committed record's judgements and entries by hand alone: what
        # the scan finds is then this scan's, not an earlier one's.
        record = load(RECORD)
        record.update(scanned=[], members={})
        for header in record["headers"].values():
            header.pop("members", None)
            header.pop("notices", None)
        for notice in record["notices"].values():
            notice["copyright"] = []
        with open(cls.record, "w", encoding="utf-8") as f:
            json.dump(record, f)
        cls.done = subprocess.run([sys.executable, SCAN, ARGS.source, *ARGS.maps,
                                   "--record", cls.record],
                                  capture_output=True, text=True, timeout=600)
        cls.fresh, cls.committed = load(cls.record), load(RECORD)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work)

    def test_source_of_the_glibc_linked(self):
        if ARGS.source_given:
            self.skipTest("a source given by hand")
        # libc6-dev may be installed for more than one architecture.
        versions = {p: set((linkmap.dpkg_query("-W", "-f=${Version}\\n", p) or "").split())
                    for p in ("glibc-source", "libc6-dev")}
        self.assertEqual(len(versions["glibc-source"] | versions["libc6-dev"]), 1, versions)

    def test_scan_passes(self):
        # Every member has a source or an entry by hand, every header a
        # judgement, and no file has licence words no rule knows.
        self.assertEqual(self.done.returncode, 0, self.done.stderr)
        self.assertEqual(self.done.stderr, "")

    def test_members_as_recorded(self):
        committed = self.committed
        for member, found in self.fresh["members"].items():
            with self.subTest(member=member):
                recorded = committed["members"].get(member) or \
                    committed["by_hand"].get(member, {}).get("notices")
                self.assertEqual(found, recorded)

    def test_headers_as_recorded(self):
        # Each judged header reached by the members the committed record
        # says, among those these links take (it holds those of other
        # links too, such as the cross glibc's).
        scanned = set(self.fresh["members"])
        self.assertEqual(sorted(self.fresh["headers"]), sorted(self.committed["headers"]))
        for header, entry in self.fresh["headers"].items():
            with self.subTest(header=header):
                recorded = self.committed["headers"][header]
                self.assertEqual(entry.get("members", []),
                                 sorted(scanned & set(recorded.get("members", []))))
                self.assertEqual(entry.get("notices"), recorded.get("notices"))

    def test_copyright_lines(self):
        self.assertEqual(self.fresh["notices"], self.committed["notices"])
        bsd = self.fresh["notices"]["bsd-uc"]["copyright"]
        self.assertTrue(bsd)
        for line in bsd:
            with self.subTest(line=line):
                # The holder, on the statement's next line in the source,
                # kept with its years; none of the FSF's lines.
                self.assertRegex(line, r"^Copyright \([cC]\) [0-9, ]+ The Regents of the "
                                       r"University of California\.")
                self.assertNotIn("Free Software Foundation", line)
        self.assertEqual(self.fresh["notices"]["lgpl"]["copyright"], [])

    def test_notices_written(self):
        # What notices.py writes of this record for each download's link:
        # the LGPL's section with no heading and no holder; each other
        # notice's lines under the members of that link that carry it.
        glibc.GLIBC_RECORD = self.record
        row = {"component": "glibc", "member_notices": True}
        for path in ARGS.maps:
            taken = [(f"{f}({m})", m) for f, m in linkmap.taken(path)
                     if m and os.path.basename(f) == "libc.a"]
            found, _ = glibc.glibc_notices(row, taken, False)
            texts = glibc.glibc_texts(found, "libc6-dev:amd64")
            for (key, notice, carriers), text in zip(found, texts):
                with self.subTest(map=path, notice=key):
                    head = text.split("\n\n", 1)[0].splitlines()
                    if key == "lgpl":
                        self.assertEqual(carriers, [])
                        self.assertFalse(head[0].startswith("In "), head[0])
                        self.assertFalse(re.search(r"Regents|^Copyright", text.split("\n\n")[0],
                                                   re.M), head)
                        continue
                    want = sorted(m for _, m in taken
                                  if key in self.fresh["members"].get(m, "").split())
                    self.assertEqual(head, [f"In {', '.join(want)}:"] + notice["copyright"])


def main():
    global ARGS
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    sources = sorted(glob.glob("/usr/src/glibc/glibc-*.tar.xz"))
    parser.add_argument("--source", help="glibc's source (default: glibc-source's tarball)")
    parser.add_argument("maps", nargs="+", metavar="MAP", help="a link map of a download")
    ARGS = parser.parse_args()
    ARGS.source_given = ARGS.source is not None
    if not ARGS.source_given and sources:
        ARGS.source = sources[-1]
    if not ARGS.source:
        sys.exit("no /usr/src/glibc/glibc-*.tar.xz: install glibc-source (.ci/install.sh)")
    for path in [ARGS.source, *ARGS.maps]:
        if not os.path.exists(path):
            sys.exit(f"no {path}")
    unittest.main(argv=sys.argv[:1], verbosity=2)


if __name__ == "__main__":
    main()
