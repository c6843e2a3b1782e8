#!/usr/bin/python3
"""Tests the purl writer of packaging/notices.py (build_purl, in
packaging/notices_lib/purl.py) on the purl standard's rules that the
SBOM's purls rest on, beside the standard's own build cases
(packaging/test-purl.py): names of the github type in lower case, a
qualifier without a value left out, the qualifiers sorted by key, and an
'@' outside the version encoded, since a reader splits the version off at
the last one.

Usage: packaging/tests/test_purl.py   (or python3 -m unittest)
"""
import argparse
import importlib
import os
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))  # notices_lib
build_purl = importlib.import_module("notices_lib.purl").build_purl


class BuildPurl(unittest.TestCase):
    def test_rules(self):
        # (why, the components, the purl)
        cases = [
            ("a github namespace and name in lower case",
             ("github", "Package-URL", "PackageURL-Java", "V1.0", None, None),
             "pkg:github/package-url/packageurl-java@V1.0"),
            ("a deb namespace and name in lower case",
             ("deb", "Debian", "GLIBC", "2.36", None, None), "pkg:deb/debian/glibc@2.36"),
            ("another type keeps its case",
             ("generic", "Vendor", "Name", "1", None, None), "pkg:generic/Vendor/Name@1"),
            ("a qualifier without a value left out",
             ("deb", "debian", "glibc", "2.36", {"arch": "", "distro": "debian-12"}, None),
             "pkg:deb/debian/glibc@2.36?distro=debian-12"),
            ("no qualifier with a value: no '?'",
             ("deb", "debian", "glibc", "2.36", {"arch": ""}, None), "pkg:deb/debian/glibc@2.36"),
            ("an empty list is no value either",
             ("generic", None, "x", None, {"vcs_url": []}, None), "pkg:generic/x"),
            ("qualifiers sorted by key",
             ("generic", None, "x", None, {"c": "1", "a": "2", "b": "3"}, None),
             "pkg:generic/x?a=2&b=3&c=1"),
            ("a key before the keys it begins, though '1' sorts before '='",
             ("generic", None, "x", None, {"a1": "1", "a": "2", "a.b": "3", "a-b": "4"}, None),
             "pkg:generic/x?a=2&a-b=4&a.b=3&a1=1"),
            ("a key in lower case, sorted as such",
             ("generic", None, "x", None, {"Zone": "1", "arch": "2"}, None),
             "pkg:generic/x?arch=2&zone=1"),
            ("an '@' in a namespace and a name encoded: only the version's is bare",
             ("npm", "@angular", "core@next", "1.0", None, None),
             "pkg:npm/%40angular/core%40next@1.0"),
            ("an '@' in the version encoded too",
             ("generic", None, "x", "1@2", None, None), "pkg:generic/x@1%402"),
        ]
        for why, components, want in cases:
            with self.subTest(why=why):
                self.assertEqual(build_purl(*components), want)


if __name__ == "__main__":
    argparse.ArgumentParser(description=__doc__.split("\n\n")[0]).parse_args()
    unittest.main(argv=sys.argv[:1], verbosity=2)
