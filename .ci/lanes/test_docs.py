#!/usr/bin/env python3
"""Tests of .ci/lanes/docs.py on small documents and scripts of their own, one
fault each: each must be found, and the right form must pass.

Usage: .ci/lanes/test_docs.py
"""

import subprocess
import sys
import tempfile
import types
import unittest
from pathlib import Path

# The runner as a module, so that a test can point its TOP elsewhere.
RUNNER = Path(__file__).resolve().parent / "docs.py"
docs = sys.modules["docs"] = types.ModuleType("docs")
docs.__file__ = str(RUNNER)
exec(compile(RUNNER.read_text(), str(RUNNER), "exec"), docs.__dict__)


class InTempTop(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.top = Path(self.dir.name)
        self.saved, docs.TOP = docs.TOP, self.top

    def tearDown(self):
        docs.TOP = self.saved
        self.dir.cleanup()

    def parse(self, text):
        (self.top / "doc.md").write_text(text)
        return docs.parse("doc.md")


class Parsing(InTempTop):
    def test_faults_of_a_document_are_found(self):
        cases = [
            ("a fence without a language", "Text.\n\n```\nls\n```\n", "without a language"),
            ("a bash fence", "```bash\nls\n```\n", "write sh"),
            ("an indented block", "Text:\n\n    ls -l\n\nMore.\n", "indented code block"),
            ("an indented block in a list item", "1. Step:\n\n       ls -l\n", "indented code block"),
            ("an unknown marker", "<!-- run-on: dev -->\n```sh\nls\n```\n", "unknown marker"),
            ("an empty reason", "<!-- not-run: -->\n```sh\nls\n```\n", "says nothing"),
            ("an unknown state", "<!-- run-in: moon -->\n```sh\nls\n```\n", "not one of"),
            ("a marker before prose", "<!-- not-run: why -->\nText.\n\n```sh\nls\n```\n", "not right before"),
            ("a marker before a text block", "<!-- not-run: why -->\n```text\nout\n```\n", "before a text block"),
            ("both run-by and not-run", "<!-- run-by: dev -->\n<!-- not-run: why -->\n```sh\nls\n```\n", "both"),
            ("a fence never closed", "```sh\nls\n", "never closed"),
        ]
        for name, text, problem in cases:
            with self.subTest(name):
                _, problems = self.parse(text)
                self.assertTrue(any(problem in p for p in problems), problems)

    def test_right_forms_pass(self):
        cases = [
            "Text:\n\n```sh\nls\n```\n",
            "- a list item\n\n  its second paragraph\n",
            "1. Step:\n\n   ```text\n   out\n   ```\n",
            "<!-- run-in: downloads -->\n<!-- run-by: dev -->\n```sh\nls\n```\n",
            "| Lane | By hand |\n|---|---|\n| dev | `x` <!-- not-run: why --> |\n",
        ]
        for text in cases:
            with self.subTest(text):
                self.assertEqual(self.parse(text)[1], [])

    def test_output_is_the_text_block_right_after(self):
        found, _ = self.parse("```sh\necho a\n```\n\n```text\na\n```\n")
        self.assertEqual(found[0].output, "a\n")
        found, _ = self.parse("```sh\necho a\n```\n\nBetween.\n\n```text\na\n```\n")
        self.assertIsNone(found[0].output)

    def test_markers_and_states(self):
        found, _ = self.parse(
            "<!-- run-in: downloads -->\n```sh\nls\n```\n\n<!-- run-by: dev -->\n```sh\nmake\n```\n"
            "\n<!-- not-run: needs a Windows machine -->\n```sh\ntrenvik\n```\n\n```sh\npwd\n```\n"
        )
        self.assertEqual(
            [(c.state, c.lane, c.reason) for c in found],
            [("downloads", "", ""), ("clone", "dev", ""), ("clone", "", "needs a Windows machine"), ("clone", "", "")],
        )

    def test_table_commands(self):
        found, _ = self.parse(
            "| Lane | What | By hand |\n|---|---|---|\n"
            "| dev | `not a command` | `cmake --workflow --preset dev` |\n"
            "| web | it | `ctest -R x` <!-- run-in: tree --> |\n"
            "\n| Thing | By hand |\n|---|---|\n| a | `ls -l` |\n"
        )
        self.assertEqual(
            [(c.text, c.lane, c.state) for c in found],
            [("cmake --workflow --preset dev\n", "dev", "clone"), ("ctest -R x\n", "", "tree"), ("ls -l\n", "", "clone")],
        )


    def test_readme_length(self):
        for lines, passes in [(docs.README_LINES, True), (docs.README_LINES + 1, False)]:
            with self.subTest(lines):
                (self.top / "README.md").write_text("line\n" * lines)
                self.assertEqual(docs.readme_length() == [], passes)


class RunBy(InTempTop):
    def test_words_of_a_script_line(self):
        cases = [
            ("exact", "cmake --workflow --preset dev", "cmake --workflow --preset dev", True),
            ("with a pipe after", "cmake --workflow --preset dev 2>&1 | tee log", "cmake --workflow --preset dev", True),
            ("with an option after", "cmake --workflow --preset package --fresh", "cmake --workflow --preset package", True),
            ("after an assignment", "X=1 cmake --build b", "cmake --build b", True),
            ("after &&", "cd x && make all", "make all", True),
            ("a word short", "cmake --workflow --preset de", "cmake --workflow --preset dev", False),
            ("a word more", "cmake --workflow --preset dev extra", "cmake --workflow --preset dev", False),
            ("an argument of another command", "echo cmake --build b", "cmake --build b", False),
            ("an option missing", "ctest --preset dev", "ctest --preset dev -R x", False),
        ]
        for name, line, wanted, expected in cases:
            with self.subTest(name):
                self.assertEqual(docs.runs(docs.tokens(line), docs.tokens(wanted)), expected)

    def test_lane_and_its_script(self):
        script = self.top / "ci.sh"
        script.write_text(
            "#!/bin/bash\n# cmake --workflow --preset nothing\n"
            'cmake --workflow --preset "$1" 2>&1 | tee "$log"\n'
            "for p in one two; do\n  cmake --workflow --preset \"$p\" --fresh\ndone\n"
        )
        known = {"lane": ("-", "X=1 ci.sh dev"), "reader": ("-", "reader.sh")}
        (self.top / "reader.sh").write_text("sed -n '/run-by: reader/,/```$/p' doc.md | bash\n")
        cases = [
            ("the lane's own command", "lane", "ci.sh dev", True),
            ("its argument put in", "lane", "cmake --workflow --preset dev", True),
            ("a loop's value put in", "lane", "cmake --workflow --preset two", True),
            ("each line of a block", "lane", "cmake --workflow --preset one\ncmake --workflow --preset dev", True),
            ("one line it does not run", "lane", "cmake --workflow --preset one\nmake", False),
            ("another argument", "lane", "cmake --workflow --preset web", False),
            ("only in a comment", "lane", "cmake --workflow --preset nothing", False),
            ("a lane that reads the doc", "reader", "anything at all", True),
            ("no such lane", "none", "ci.sh dev", False),
        ]
        for name, lane, text, passes in cases:
            with self.subTest(name):
                cmd = docs.Command("doc.md", 1, text + "\n", "block", lane=lane)
                self.assertEqual(docs.check_lane(cmd, known) is None, passes)


class States(InTempTop):
    def setUp(self):
        super().setUp()
        self.saved_packages, docs.PACKAGES = docs.PACKAGES, self.top / "packages"

    def tearDown(self):
        docs.PACKAGES = self.saved_packages
        super().tearDown()

    def test_downloads_and_source_tarball(self):
        with self.assertRaises(RuntimeError):
            docs.make_state("downloads", self.top / "none")
        source = self.top / "src/trenvik-9"
        source.mkdir(parents=True)
        (source / "CMakeLists.txt").write_text("project(x)\n")
        docs.PACKAGES.mkdir()
        (docs.PACKAGES / "SHA256SUMS").write_text("")
        subprocess.run(
            ["tar", "-czf", str(docs.PACKAGES / "trenvik-9-source.tar.gz"), "-C", str(source.parent), "trenvik-9"],
            check=True,
        )
        copy = docs.make_state("downloads", self.top / "copy")
        self.assertEqual(sorted(p.name for p in copy.iterdir()), ["SHA256SUMS", "trenvik-9-source.tar.gz"])
        top = docs.make_state("source-tarball", self.top / "unpacked")
        self.assertEqual(top, self.top / "unpacked/trenvik-9")
        self.assertTrue((top / "CMakeLists.txt").is_file())


class Clone(InTempTop):
    def test_a_clone_holds_the_uncommitted_changes(self):
        def git(*args):
            subprocess.run(["git", "-C", str(self.top), *args], check=True, capture_output=True)

        git("init", "-q")
        (self.top / ".gitignore").write_text("build/\n")
        (self.top / "tracked").write_text("committed\n")
        git("add", ".")
        git("-c", "user.name=t", "-c", "user.email=t@example.org", "commit", "-qm", "one")
        (self.top / "tracked").write_text("changed\n")
        (self.top / "new").write_text("untracked\n")
        (self.top / "build").mkdir()
        (self.top / "build/ignored").write_text("ignored\n")
        clone = docs.make_clone(self.top / "build/clone")
        self.assertEqual((clone / "tracked").read_text(), "changed\n")
        self.assertEqual((clone / "new").read_text(), "untracked\n")
        self.assertFalse((clone / "build").exists())


class Running(InTempTop):
    def test_status_and_output(self):
        cases = [
            ("passes", "echo a\necho b >&2\n", "a\nb\n", None),
            ("no output shown", "echo a\n", None, None),
            ("output differs", "echo a\n", "b\n", "differs"),
            ("fails", "echo a\nfalse\necho never\n", None, "exit status 1"),
            ("a pipe that fails", "false | cat\n", None, "exit status 1"),
            ("reads no input", "read -r x || exit 0\nexit 3\n", None, None),
        ]
        for name, text, output, wrong in cases:
            with self.subTest(name):
                cmd = docs.Command("doc.md", 1, text, "block", output=output)
                got, _ = docs.run(cmd, self.top, self.top)
                if wrong is None:
                    self.assertIsNone(got)
                else:
                    self.assertIn(wrong, got or "")


if __name__ == "__main__":
    unittest.main()
