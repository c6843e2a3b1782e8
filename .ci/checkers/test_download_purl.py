#!/usr/bin/python3
"""Tests the purl reader of .ci/checkers/download.py (parse_purl and
canonical_purl) on the purl standard's rules that its verdicts rest on,
beside the standard's own cases (.ci/checkers/test_download.py): names of the
github type in lower case, a qualifier without a value dropped, the
qualifiers sorted by key, and the version split off at the last '@'.

Usage: .ci/checkers/test_download_purl.py
"""
import argparse
import importlib
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
# Imported, the checker's main() is left alone.
CHECKER = importlib.import_module("download")
parse_purl, canonical_purl = CHECKER.parse_purl, CHECKER.canonical_purl


def purl(kind, namespace, name, version=None, qualifiers=None, subpath=None):
    return {"type": kind, "namespace": namespace, "name": name, "version": version,
            "qualifiers": qualifiers, "subpath": subpath}


class ReadPurl(unittest.TestCase):
    def test_rules(self):
        # (why, a purl, what it parses to, its canonical form)
        cases = [
            ("a github namespace and name in lower case",
             "pkg:github/Package-URL/PackageURL-Java@V1.0",
             purl("github", "package-url", "packageurl-java", "V1.0"),
             "pkg:github/package-url/packageurl-java@V1.0"),
            ("another type keeps its case", "pkg:generic/Vendor/Name@1",
             purl("generic", "Vendor", "Name", "1"), "pkg:generic/Vendor/Name@1"),
            ("a qualifier without a value dropped",
             "pkg:deb/debian/glibc@2.36?arch=&distro=debian-12",
             purl("deb", "debian", "glibc", "2.36", {"distro": "debian-12"}),
             "pkg:deb/debian/glibc@2.36?distro=debian-12"),
            ("no qualifier left: none at all", "pkg:deb/debian/glibc@2.36?arch=",
             purl("deb", "debian", "glibc", "2.36"), "pkg:deb/debian/glibc@2.36"),
            ("qualifiers sorted by key", "pkg:generic/x?c=1&a=2&b=3",
             purl("generic", None, "x", None, {"a": "2", "b": "3", "c": "1"}),
             "pkg:generic/x?a=2&b=3&c=1"),
            ("a key before the keys it begins, though '1' sorts before '='",
             "pkg:generic/x?a1=1&a.b=3&a=2&a-b=4",
             purl("generic", None, "x", None, {"a": "2", "a-b": "4", "a.b": "3", "a1": "1"}),
             "pkg:generic/x?a=2&a-b=4&a.b=3&a1=1"),
            ("the version split off at the last '@'", "pkg:generic/a@b@1.0",
             purl("generic", None, "a@b", "1.0"), "pkg:generic/a%40b@1.0"),
            ("an '@' in the namespace stays there", "pkg:npm/@angular/core@1.0",
             purl("npm", "@angular", "core", "1.0"), "pkg:npm/%40angular/core@1.0"),
            ("an encoded '@' is the version's own", "pkg:generic/x@1%402",
             purl("generic", None, "x", "1@2"), "pkg:generic/x@1%402"),
        ]
        for why, text, parsed, canonical in cases:
            with self.subTest(why=why):
                got = parse_purl(text)
                self.assertEqual(got, parsed)
                self.assertEqual(canonical_purl(got), canonical)


if __name__ == "__main__":
    argparse.ArgumentParser(description=__doc__.split("\n\n")[0]).parse_args()
    unittest.main(argv=sys.argv[:1], verbosity=2)
