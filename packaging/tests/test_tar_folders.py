#!/usr/bin/python3
"""Tests packaging/tar-folders.py on tarballs made here as cpack makes
them: each folder without an entry gets one, before every member inside
it, and nothing else changes.

Usage: packaging/tests/test_tar_folders.py   (or python3 -m unittest)
"""
import argparse
import io
import os
import shutil
import subprocess
import sys
import tarfile
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(os.path.dirname(HERE), "tar-folders.py")
EPOCH = 1766700000


def tarball(path, entries):
    """A .tar.gz of entries: a name ending in / is a folder, else a file
    whose text is its name."""
    with tarfile.open(path, "w:gz", format=tarfile.GNU_FORMAT) as tar:
        for name in entries:
            info = tarfile.TarInfo(name.rstrip("/"))
            info.mtime = EPOCH
            info.uid = info.gid = 0
            if name.endswith("/"):
                info.type, info.mode = tarfile.DIRTYPE, 0o755
                tar.addfile(info)
            else:
                body = name.encode()
                info.size, info.mode = len(body), 0o644
                tar.addfile(info, io.BytesIO(body))


def members(path):
    with tarfile.open(path) as tar:
        return [(m.name, m.type, m.mode, m.uid, m.gid, m.uname, m.mtime,
                 tar.extractfile(m).read() if m.isfile() else None) for m in tar]


class TarFolders(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="tar-folders-test-")

    def tearDown(self):
        shutil.rmtree(self.work)

    def run_script(self, path):
        done = subprocess.run([sys.executable, SCRIPT, path], capture_output=True, text=True,
                              timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr)

    def test_each_folder_before_its_members(self):
        # (why, the entries cpack wrote, the folders that get one)
        cases = [
            ("cpack's: the top folder alone lacks one",
             ["t/bin/", "t/bin/trenvik", "t/share/", "t/share/doc/", "t/share/doc/copyright",
              "t/README"], ["t"]),
            ("a nested folder and its parents, before its first member",
             ["t/README", "t/share/doc/trenvik/copyright", "t/share/man/"],
             ["t", "t/share", "t/share/doc", "t/share/doc/trenvik"]),
        ]
        for why, given, added in cases:
            with self.subTest(why=why):
                path = os.path.join(self.work, "t.tar.gz")
                tarball(path, given)
                before = members(path)
                self.run_script(path)
                after = members(path)
                names = [m[0] for m in after]
                folders = {m[0] for m in after if m[1] == tarfile.DIRTYPE}
                for n, name in enumerate(names):
                    parts = name.split("/")
                    for depth in range(1, len(parts)):
                        folder = "/".join(parts[:depth])
                        self.assertIn(folder, folders, f"{folder}/ has no entry")
                        self.assertLess(names.index(folder), n,
                                        f"{folder}/'s entry comes after {name}")
                # What was there stays, in its order; each entry added is
                # a root-owned 0755 folder of the time of what follows it.
                self.assertEqual([m for m in after if m in before], before)
                new = [m for m in after if m not in before]
                self.assertEqual(sorted(m[0] for m in new), added)
                for m in new:
                    self.assertEqual(m[1:7], (tarfile.DIRTYPE, 0o755, 0, 0, "root", EPOCH))

    def test_same_bytes(self):
        # The same tarball gives the same bytes, and a second run, which
        # finds every folder with an entry, changes nothing of what it reads.
        paths = [os.path.join(self.work, f"{n}.tar.gz") for n in range(2)]
        for path in paths:
            tarball(path, ["t/bin/", "t/bin/trenvik", "t/README"])
            self.run_script(path)
        with open(paths[0], "rb") as a, open(paths[1], "rb") as b:
            first = a.read()
            self.assertEqual(first, b.read())
        once = members(paths[0])
        self.run_script(paths[0])
        self.assertEqual(members(paths[0]), once)


if __name__ == "__main__":
    argparse.ArgumentParser(description=__doc__.split("\n\n")[0]).parse_args()
    unittest.main(argv=sys.argv[:1], verbosity=2)
