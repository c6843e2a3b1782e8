#!/usr/bin/python3
"""Tests packaging/scan-glibc.py on a small tree of glibc-like sources
(glibc-tree/) whose notices are known, with a record that judges its
headers (glibc-record.json), through link maps written here that name the
libc.a and libgcc.a the compiler links, so that dpkg owns them.

Usage: packaging/tests/test_scan_glibc.py   (or python3 -m unittest)
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCAN = os.path.join(os.path.dirname(HERE), "scan-glibc.py")
TREE = os.path.join(HERE, "glibc-tree")
RECORD = os.path.join(HERE, "glibc-record.json")

REGENTS_1990 = ("Copyright (c) 1990 The Regents of the University of California. "
                "All rights reserved.")
# A holder named on the statement's third line, after two lines of years.
REGENTS_THIRD_LINE = ("Copyright (c) 1983, 1988, 1993, 1994, 1995, 1996, 1997, 1998, 1999, "
                      "2000, 2001 The Regents of the University of California, Berkeley.")
# Two lines continue a statement, no more: the third after it is the
# licence's text.
REGENTS_HEADER = ("Copyright (c) 1988, 1993 The Regents of the University of California. "
                  "All rights reserved. (c) UNIX System Laboratories, Inc.")


def compiler_file(flag):
    cc = shutil.which("cc") or shutil.which("gcc") or shutil.which("clang")
    out = subprocess.run([cc, flag], capture_output=True, text=True, check=True).stdout
    return os.path.realpath(out.strip())


def link_map(members, loads=(), others=()):
    """A GNU ld map, in the form ld writes, of a link that took members of
    the compiler's libc.a, the objects loads, and others (path, member)."""
    libc = compiler_file("-print-file-name=libc.a")
    lines = ["Archive member included to satisfy reference by file (symbol)", ""]
    for m in members:
        lines += [f"{libc}({m})", "                              main.o (sym)"]
    for path, m in others:
        lines += [f"{path}({m})", "                              main.o (sym)"]
    lines += ["", "Memory Configuration", "", "Linker script and memory map", ""]
    lines += [f"LOAD {os.path.join(os.path.dirname(libc), o)}" for o in loads]
    lines += ["LOAD CMakeFiles/trenvik.dir/main.o"]
    return "\n".join(lines) + "\n"


MEMBERS = ["filedoalloc.o", "syslog.o", "check_fds.o", "vfprintf.o", "fputc.o", "getttyent.o",
           "files-hosts.o"]


class Scan(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="scan-glibc-test-")
        self.record = os.path.join(self.work, "record.json")
        shutil.copy(RECORD, self.record)

    def tearDown(self):
        shutil.rmtree(self.work)

    def scan(self, *maps):
        paths = []
        for n, text in enumerate(maps):
            paths.append(os.path.join(self.work, f"{n}.map"))
            with open(paths[-1], "w", encoding="utf-8") as f:
                f.write(text)
        done = subprocess.run([sys.executable, SCAN, TREE, *paths, "--record", self.record],
                              capture_output=True, text=True, timeout=120)
        with open(self.record, encoding="utf-8") as f:
            return done, json.load(f)

    def test_notices_of_each_member(self):
        libgcc = compiler_file("-print-libgcc-file-name")
        done, record = self.scan(link_map(MEMBERS, loads=["crt1.o"],
                                          others=[(libgcc, "_muldi3.o")]))
        self.assertEqual(done.returncode, 0, done.stderr)
        # (member, the notices it carries, why)
        cases = [
            ("filedoalloc.o", "bsd-uc lgpl", "its own source has both"),
            ("syslog.o", "bsd-uc", "the BSD notice alone, no LGPL header"),
            ("check_fds.o", "lgpl", "reaches paths.h, judged not owed"),
            ("vfprintf.o", "bsd-uc lgpl", "reaches printf-bsd.h, judged owed"),
            ("fputc.o", "lgpl", "reaches LGPL headers alone"),
            ("getttyent.o", "lgpl", "reaches misc/ttyent.h, judged not owed"),
            ("files-hosts.o", "lgpl", "reaches resolv/res_hconf.h, judged not owed"),
        ]
        for member, notices, why in cases:
            with self.subTest(member=member, why=why):
                self.assertEqual(record["members"].get(member), notices)
        # libgcc's member is not glibc's; crt1.o stays by hand, not scanned.
        self.assertEqual(sorted(record["members"]), sorted(MEMBERS))
        self.assertEqual(record["by_hand"]["crt1.o"]["notices"], "lgpl")

    def test_copyright_lines(self):
        done, record = self.scan(link_map(MEMBERS))
        self.assertEqual(done.returncode, 0, done.stderr)
        bsd = record["notices"]["bsd-uc"]
        self.assertEqual(bsd["license"], "BSD-3-Clause")
        # The Regents' lines, the third-line holder whole, and those of the
        # owed header; none of the FSF's, though filedoalloc.c has one too;
        # none of the not-owed paths.h's (1989).
        self.assertEqual(bsd["copyright"], sorted([REGENTS_1990, REGENTS_THIRD_LINE,
                                                   REGENTS_HEADER]))
        # The LGPL's notice quotes no holder: not the FSF's, not the
        # Regents' of the members that carry both.
        self.assertEqual(record["notices"]["lgpl"]["copyright"], [])

    def test_headers_followed(self):
        done, record = self.scan(link_map(MEMBERS))
        self.assertEqual(done.returncode, 0, done.stderr)
        # Through include/check.h, to <paths.h> in each sysdeps variant;
        # through "printf-bsd.h" beside its .c; through include/ttyent.h's
        # #include_next, to the other ttyent.h; through "../resolv/..."
        # from nss/nss_files/, which climbs from the include path's nss/,
        # not from the file's own folder; each header lists the members
        # that reach it and keeps its judgement.
        cases = [
            ("sysdeps/generic/paths.h", ["check_fds.o"], False),
            ("sysdeps/unix/sysv/linux/paths.h", ["check_fds.o"], False),
            ("stdio/printf-bsd.h", ["vfprintf.o"], True),
            ("misc/ttyent.h", ["getttyent.o"], False),
            ("resolv/res_hconf.h", ["files-hosts.o"], False),
        ]
        for header, members, owed in cases:
            with self.subTest(header=header):
                self.assertEqual(record["headers"][header]["members"], members)
                self.assertEqual(record["headers"][header]["notices"], "bsd-uc")
                self.assertIs(record["headers"][header]["owed"], owed)
        # A header under the LGPL alone is no judgement's business.
        self.assertEqual(sorted(record["headers"]), sorted(h for h, _, _ in cases))

    def test_scans_add_up(self):
        self.scan(link_map(["check_fds.o"]))
        done, record = self.scan(link_map(["fputc.o"]))
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(sorted(record["members"]), ["check_fds.o", "fputc.o"])
        self.assertEqual(record["headers"]["sysdeps/generic/paths.h"]["members"],
                         ["check_fds.o"])

    def test_refusals(self):
        # (members linked, other archives' members, the words the one-line
        # refusal must carry)
        cases = [
            (["fputc.o", "isatty.o"], [],
             ["not judged", "sysdeps/generic/sys/ttydefaults.h"]),
            (["fputc.o", "nosource.o"], [], ["no source file is named for nosource.o"]),
            # Where glibc's archives lie, but no package holds it (a map of
            # another machine's link): its members would go unscanned.
            (["fputc.o"], [("/usr/lib/x86_64-linux-gnu/libm-9.99.a", "e_exp.o")],
             ["no package here holds /usr/lib/x86_64-linux-gnu/libm-9.99.a"]),
        ]
        for members, others, words in cases:
            with self.subTest(members=members, others=others):
                shutil.copy(RECORD, self.record)
                done, record = self.scan(link_map(members, others=others))
                self.assertEqual(done.returncode, 1)
                for word in words:
                    self.assertIn(word, done.stderr)
        # The unjudged header is recorded, with the member that reaches it,
        # for the one who judges it.
        shutil.copy(RECORD, self.record)
        _, record = self.scan(link_map(["isatty.o"]))
        self.assertEqual(record["headers"]["sysdeps/generic/sys/ttydefaults.h"]["members"],
                         ["isatty.o"])
        self.assertNotIn("owed", record["headers"]["sysdeps/generic/sys/ttydefaults.h"])
        # isatty.o's own notices: the unjudged header's are not taken.
        self.assertEqual(record["members"]["isatty.o"], "lgpl")


if __name__ == "__main__":
    argparse.ArgumentParser(description=__doc__.split("\n\n")[0]).parse_args()
    unittest.main(argv=sys.argv[:1], verbosity=2)
