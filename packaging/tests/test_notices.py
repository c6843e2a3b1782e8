#!/usr/bin/python3
"""Tests what packaging/notices.py writes of glibc's notices
(packaging/notices_lib/glibc.py), from a small record
(notices-record.json) and Debian's own glibc copyright file: which
members are named as carrying more than the LGPL, and which copyright
lines each notice quotes; and how a library's licence is joined to its
members' terms, also where they replace it, and how its members are
judged by their own source's licence header (packaging/notices_lib/scan.py).

Usage: packaging/tests/test_notices.py   (or python3 -m unittest; needs
libc6-dev, whose copyright file the notices quote)
"""
import argparse
import contextlib
import importlib
import io
import os
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
PACKAGING = os.path.dirname(HERE)
COPYRIGHT = "/usr/share/doc/libc6-dev/copyright"


sys.path.insert(0, PACKAGING)  # notices_lib, and the linkmap it imports
common = importlib.import_module("notices_lib.common")
glibc = importlib.import_module("notices_lib.glibc")
scan = importlib.import_module("notices_lib.scan")
glibc.GLIBC_RECORD = os.path.join(HERE, "notices-record.json")
GLIBC = {"component": "glibc", "member_notices": True}
REGENTS = ["Copyright (C) 1990 The Regents of the University of California. All rights reserved.",
           "Copyright (c) 1983, 1992, 1993 The Regents of the University of California. "
           "All rights reserved."]


def taken(*members):
    return [(f"/usr/lib/x86_64-linux-gnu/libc.a({m})", m) for m in members]


def section(start):
    """A section of Debian's glibc copyright file as the notices quote it:
    its first line, without the bullet's indent."""
    with open(COPYRIGHT, encoding="utf-8") as f:
        return next(l for l in f.read().splitlines() if l.startswith(start))


class GlibcNotices(unittest.TestCase):
    def test_members_named_beyond_the_lgpl(self):
        # (members taken, the notices in order, who carries more than the LGPL)
        cases = [
            (["fputc.o", "check_fds.o", "crt1.o"], ["lgpl"], []),
            (["fputc.o", "filedoalloc.o", "check_fds.o"], ["lgpl", "bsd-uc"], ["filedoalloc.o"]),
            (["wfiledoalloc.o", "e_exp.o", "fputc.o", "filedoalloc.o"],
             ["lgpl", "bsd-uc", "fdlibm"], ["e_exp.o", "filedoalloc.o", "wfiledoalloc.o"]),
        ]
        for members, keys, extra in cases:
            with self.subTest(members=members):
                found, beyond = glibc.glibc_notices(GLIBC, taken(*members), False)
                self.assertEqual([k for k, _, _ in found], keys)
                self.assertEqual(beyond, extra)
                lines = common.parts_list([{
                    "component": "glibc", "version": "2.36", "license": "LGPL-2.1-or-later",
                    "package": "libc6-dev:amd64", "source": None, "notice": True,
                    "notice_members": beyond}], "  - ")
                said = " ".join(" ".join(lines).split())
                if extra:
                    self.assertIn(f"Beyond the LGPL, {', '.join(extra)} carry the notices", said)
                else:
                    self.assertNotIn("Beyond the LGPL", said)

    def test_each_notice_quotes_its_own_holders(self):
        found, _ = glibc.glibc_notices(GLIBC, taken("fputc.o", "filedoalloc.o", "e_exp.o",
                                                      "wfiledoalloc.o"), False)
        lgpl, bsd, fdlibm = glibc.glibc_texts(found, "libc6-dev:amd64")
        # The LGPL's section as it stands: no member list, no holder added.
        self.assertTrue(lgpl.startswith(section("* Most of the GNU C library")), lgpl[:200])
        self.assertNotIn("Regents", lgpl.split("\n\n", 1)[0])
        self.assertNotIn("Sun Microsystems, Inc. All rights", lgpl)
        # The BSD notice keeps the Regents' lines, which it asks a binary
        # copy to reproduce, after the members that carry it alone.
        head, body = bsd.split("\n\n", 1)
        self.assertEqual(head.splitlines(), ["In filedoalloc.o, wfiledoalloc.o:"] + REGENTS)
        self.assertTrue(body.startswith(section("* All code incorporated from 4.4 BSD")))
        self.assertIn("SUCH DAMAGE.", body)
        self.assertEqual(fdlibm.split("\n\n", 1)[0].splitlines(),
                         ["In e_exp.o:",
                          "Copyright (C) 2004 by Sun Microsystems, Inc. All rights reserved."])

    def test_refusals(self):
        # (a change to the record, what is taken, the words of the refusal)
        def unjudged(record):
            record["headers"]["sysdeps/generic/paths.h"].pop("owed")

        cases = [
            (None, ["fputc.o", "new-member.o"], "new-member.o), which packaging/glibc-members"),
            (unjudged, ["fputc.o"], "headers not judged: sysdeps/generic/paths.h"),
        ]
        for change, members, words in cases:
            with self.subTest(words=words):
                record = common.load(glibc.GLIBC_RECORD)
                if change:
                    change(record)
                err = io.StringIO()
                with contextlib.redirect_stderr(err), self.assertRaises(SystemExit):
                    original, glibc.glibc_record = glibc.glibc_record, lambda: record
                    try:
                        glibc.glibc_notices(GLIBC, taken(*members), False)
                    finally:
                        glibc.glibc_record = original
                self.assertIn(words, err.getvalue())


class MemberTerms(unittest.TestCase):
    def test_a_choice_is_bracketed(self):
        # A library's row whose members' own terms the link takes: the
        # licence joined to them must keep its meaning, AND binding tighter
        # than OR. (why, the library's licence, the terms' licence, the
        # expression, which license_expression must read as AND at the top)
        cases = [
            ("a choice bracketed", "MIT OR NCSA", "BSL-1.0", "(MIT OR NCSA) AND BSL-1.0"),
            ("a term's choice bracketed", "Zlib", "MIT OR Apache-2.0",
             "Zlib AND (MIT OR Apache-2.0)"),
            ("WITH binds tighter: no brackets", "Apache-2.0 WITH LLVM-exception", "BSL-1.0",
             "Apache-2.0 WITH LLVM-exception AND BSL-1.0"),
            ("AND with AND: no brackets", "ZPL-2.1 AND BSD-2-Clause", "BSL-1.0",
             "ZPL-2.1 AND BSD-2-Clause AND BSL-1.0"),
        ]
        from license_expression import AND, get_spdx_licensing
        licensing = get_spdx_licensing()
        for why, licence, term, want in cases:
            with self.subTest(why=why):
                row = {"member_terms": [{"members": r"^d2s\.cpp\.o$", "license": term,
                                         "what": "", "why_not": ""}]}
                terms = scan.member_terms(row, [("libc++.a(d2s.cpp.o)", "d2s.cpp.o"),
                                                   ("libc++.a(new.cpp.o)", "new.cpp.o")])
                self.assertEqual([t["members"] for t in terms], [["d2s.cpp.o"]])
                got = scan.with_member_terms(licence, terms)
                self.assertEqual(got, want)
                self.assertIsInstance(licensing.parse(got), AND)

    def test_members_under_their_own_terms_alone(self):
        # A member under terms of its own instead of its library's: the
        # library's licence joins only where the link took other members
        # too, and a choice stands unbracketed where it stands alone.
        row = {"member_terms": [{"members": r"^stack_ops\.o$", "license": "MIT OR NCSA",
                                 "what": "", "only": True, "why_not": ""}]}
        cases = [
            ("the member alone", ["stack_ops.o"], None, "MIT OR NCSA"),
            ("with another member", ["stack_ops.o", "udivti3.o"],
             "Apache-2.0 WITH LLVM-exception",
             "Apache-2.0 WITH LLVM-exception AND (MIT OR NCSA)"),
        ]
        for why, members, licence, want in cases:
            with self.subTest(why=why):
                terms = scan.member_terms(row, [(f"libcompiler_rt.a({m})", m) for m in members])
                self.assertEqual([t["members"] for t in terms], [["stack_ops.o"]])
                self.assertTrue(terms[0]["only"])
                self.assertEqual(scan.with_member_terms(licence, terms), want)

    def test_members_judged_by_their_header(self):
        # Each member taken is judged by its own source's SPDX line, which
        # must be the library's; one whose header says otherwise, or that
        # no group names, is refused. (why, the header, the members taken,
        # the words of the refusal, or None where it is judged)
        cases = [
            ("the library's licence", "MIT", ["judged.o"], None),
            ("another licence", "NCSA", ["judged.o"], "says SPDX-License-Identifier: NCSA"),
            ("a member not judged", "MIT", ["judged.o", "other.o"], "other.o of a library"),
        ]
        for why, header, members, refusal in cases:
            with self.subTest(why=why), tempfile.TemporaryDirectory() as work:
                source = os.path.join(work, "judged.cpp")
                with open(source, "w", encoding="utf-8") as f:
                    f.write(f"// Part of a project.\n// SPDX-License-Identifier: {header}\n")
                row = {"component": "a library", "license": "MIT",
                       "member_headers": {"why": "", "groups": [
                           {"members": r"^judged\.o$", "file": source}]}}
                taken_here = [(f"lib.a({m})", m) for m in members]
                if refusal is None:
                    got = scan.member_headers(row, taken_here)
                    self.assertEqual([(g["members"], g["header"]) for g in got],
                                     [(["judged.o"], "SPDX-License-Identifier: MIT")])
                    continue
                with self.assertRaises(SystemExit), \
                        contextlib.redirect_stderr(io.StringIO()) as err:
                    scan.member_headers(row, taken_here)
                self.assertIn(refusal, err.getvalue())

if __name__ == "__main__":
    argparse.ArgumentParser(description=__doc__.split("\n\n")[0]).parse_args()
    unittest.main(argv=sys.argv[:1], verbosity=2)
