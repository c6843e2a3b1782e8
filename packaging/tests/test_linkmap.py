#!/usr/bin/python3
"""Tests which Debian package packaging/linkmap.py says holds a file, with
its architecture, against a stand-in for dpkg-query that answers as dpkg
does: `dpkg -S` names the architecture of a Multi-Arch: same package
only, so for any other the architecture is asked for.

Usage: packaging/tests/test_linkmap.py   (or python3 -m unittest)
"""
import argparse
import importlib
import os
import shutil
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
linkmap = importlib.import_module("linkmap")

# What the stand-in says: (the file, dpkg -S's line for it, and the
# package's Architecture field). Paths under /nonexistent, so that no
# file of the machine's resolves them elsewhere.
PACKAGES = [
    # Multi-Arch: same: dpkg -S names the architecture itself.
    ("/nonexistent/x86_64-linux-gnu/libc.a", "libc6-dev:amd64", "amd64"),
    ("/nonexistent/aarch64-linux-gnu/libc.a", "libc6-dev:arm64", "arm64"),
    # Not Multi-Arch: same: no architecture in dpkg -S's line.
    ("/nonexistent/gcc/12/libgcc.a", "libgcc-12-dev", "amd64"),
    ("/nonexistent/gcc-cross/12/libgcc.a", "libgcc-12-dev-arm64-cross", "all"),
    ("/nonexistent/i386/libfoo.a", "libfoo-dev", "i386"),
    # Two packages share a folder's entry: the first.
    ("/nonexistent/shared", "first-dev, second-dev", "arm64"),
]
STAND_IN = r'''#!/bin/sh
# dpkg-query -S PATH, or dpkg-query -W -f=${Architecture} PACKAGE
case "$1" in
  --version) echo "stand-in"; exit 0 ;;
  -S) case "$2" in
%(search)s
      *) echo "dpkg-query: no path found matching pattern $2" >&2; exit 1 ;;
    esac ;;
  -W) case "$3" in
%(arch)s
      *) exit 1 ;;
    esac ;;
esac
exit 2
'''


class OwnerOf(unittest.TestCase):
    def setUp(self):
        self.bin = tempfile.mkdtemp(prefix="linkmap-test-")
        search = "\n".join(f"      {path}) echo '{owner}: {path}'; exit 0 ;;"
                           for path, owner, _ in PACKAGES)
        archs = {owner.split(",")[0].split(":")[0]: arch for _, owner, arch in PACKAGES}
        arch = "\n".join(f"      {name}) printf %s {a}; exit 0 ;;" for name, a in archs.items())
        tool = os.path.join(self.bin, "dpkg-query")
        with open(tool, "w", encoding="utf-8") as f:
            f.write(STAND_IN % {"search": search, "arch": arch})
        os.chmod(tool, 0o755)
        self.path = os.environ["PATH"]
        os.environ["PATH"] = self.bin + os.pathsep + self.path
        linkmap.dpkg_query.cache_clear()

    def tearDown(self):
        os.environ["PATH"] = self.path
        linkmap.dpkg_query.cache_clear()
        shutil.rmtree(self.bin)

    def test_owner_with_its_architecture(self):
        # (the file, the owner linkmap must give, why)
        cases = [
            ("/nonexistent/x86_64-linux-gnu/libc.a", "libc6-dev:amd64", "Multi-Arch: same"),
            ("/nonexistent/aarch64-linux-gnu/libc.a", "libc6-dev:arm64",
             "Multi-Arch: same, another architecture"),
            ("/nonexistent/gcc/12/libgcc.a", "libgcc-12-dev:amd64",
             "not Multi-Arch: same: its own architecture, asked for"),
            ("/nonexistent/gcc-cross/12/libgcc.a", "libgcc-12-dev-arm64-cross:all",
             "Architecture: all"),
            ("/nonexistent/i386/libfoo.a", "libfoo-dev:i386",
             "not Multi-Arch: same, of a foreign architecture"),
            ("/nonexistent/shared", "first-dev:arm64", "two packages: the first"),
            ("/nonexistent/nobody", None, "held by no package"),
        ]
        for path, want, why in cases:
            with self.subTest(why=why):
                self.assertEqual(linkmap.owner_of(path), want)


if __name__ == "__main__":
    argparse.ArgumentParser(description=__doc__.split("\n\n")[0]).parse_args()
    unittest.main(argv=sys.argv[:1], verbosity=2)
