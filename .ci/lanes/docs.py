#!/usr/bin/env python3
"""Runs every command that README.md and docs/*.md give, as doctests run
the examples of a docstring, so that a documented command cannot drift.

It finds the commands itself: each ```sh block, and each command (code
span) in a table's "By hand" column. A ```text block right after a ```sh
block is what that block prints, and is compared with what it printed
(standard output and error together). Markers, HTML comments on the
lines right before a block's fence or inside a table cell, say where a
command runs or why it does not:

  <!-- run-in: STATE -->    where to run it (default: clone), see STATES
  <!-- run-by: LANE -->     the lane of .ci/run that runs it word for word;
                            checked against the lane's command and script,
                            and not run again here
  <!-- not-run: REASON -->  it cannot run here, and why

In a table whose first column is "Lane", a By hand command is run by that
row's lane unless a marker says otherwise. Each document's blocks run in
order in their own state, so a later block sees what an earlier one made.
A fence without a language, and an indented code block, are refused:
each must say whether it is commands (sh) or what they print (text).

Usage: .ci/lanes/docs.py [--list] [doc ...]   (default: README.md and docs/*.md)
"""

import argparse
import difflib
import os
import re
import shlex
import shutil
import subprocess
import sys
import time
from dataclasses import dataclass, field
from pathlib import Path

TOP = Path(__file__).resolve().parents[2]
SCRATCH = TOP / "build/ci-scratch/docs"
PACKAGES = TOP / "build/packages"

# Where a command runs. The lanes that make a state are in the docs lane's
# needs in .ci/run; by hand, run them first.
STATES = {
    "clone": "a fresh clone of the tree (its HEAD and uncommitted changes)",
    "downloads": "a folder holding a copy of build/packages/ (after the downloads lane)",
    "source-tarball": "the source tarball unpacked, at its top folder (after the downloads lane)",
    "tree": "the tree itself, with what the lanes before this one built",
}
MARKER = re.compile(r"<!--\s*(run-in|run-by|not-run):\s*(.*?)\s*-->")
ANY_MARKER = re.compile(r"<!--\s*(run[-\w]*|not[-\w]*)\s*:")
FENCE = re.compile(r"^(\s*)(```+)\s*(\S*)\s*$")
TIMEOUT = 1200  # seconds a block may take: only to catch a hang
# The README is what a user reads first; what only a builder or maintainer
# needs belongs in docs/, and this keeps it there.
README_LINES = 180


@dataclass
class Command:
    doc: str
    line: int
    text: str  # the commands, as in the doc
    kind: str  # "block" or "table"
    state: str = "clone"
    lane: str = ""
    reason: str = ""
    output: str | None = None  # what the doc shows it prints
    problems: list = field(default_factory=list)

    @property
    def where(self):
        return f"{self.doc}:{self.line}"


def markers_of(text, cmd):
    for key, value in MARKER.findall(text):
        if not value:
            cmd.problems.append(f"marker {key}: says nothing")
        elif key == "run-in":
            if value not in STATES:
                cmd.problems.append(f"run-in: {value}: not one of {', '.join(STATES)}")
            cmd.state = value
        elif key == "run-by":
            cmd.lane = value
        else:
            cmd.reason = value
    if cmd.lane and cmd.reason:
        cmd.problems.append("both run-by and not-run")


def cells_of(row):
    row = row.strip().strip("|")
    return [c.strip() for c in re.split(r"(?<!\\)\|", row)]


def parse(doc):
    """The commands of one document, and what is wrong with its blocks."""
    lines = (TOP / doc).read_text().split("\n")
    found, problems = [], []
    pending = []  # marker lines right before a fence
    last_sh = None  # the sh block a text block may follow
    table = None  # (by-hand column, lane column or None)
    i = 0
    blank_before = True
    while i < len(lines):
        line = lines[i]
        fence = FENCE.match(line)
        if fence:
            indent, ticks, lang = fence.groups()
            start = i
            body = []
            i += 1
            while i < len(lines) and not re.match(rf"^\s*{ticks}\s*$", lines[i]):
                body.append(lines[i][len(indent) :] if lines[i].startswith(indent) else lines[i])
                i += 1
            if i == len(lines):
                problems.append(f"{doc}:{start + 1}: a fence that is never closed")
                break
            text = "\n".join(body) + "\n"
            if lang == "sh":
                cmd = Command(doc, start + 1, text, "block")
                markers_of("\n".join(pending), cmd)
                found.append(cmd)
                last_sh = cmd
            elif lang == "text":
                if pending:
                    problems.append(f"{doc}:{start + 1}: a marker before a text block")
                if last_sh is not None:
                    last_sh.output = text
                last_sh = None
            elif lang == "":
                problems.append(f"{doc}:{start + 1}: a fence without a language: sh for commands, text for the rest")
            elif lang in ("bash", "shell", "console", "sh-session"):
                problems.append(f"{doc}:{start + 1}: a fence of {lang}: write sh (commands) or text (what they print)")
            else:
                last_sh = None
            pending = []
            i += 1
            blank_before = False
            continue
        stripped = line.strip()
        if ANY_MARKER.match(stripped) and stripped.endswith("-->") and not stripped.startswith("|"):
            if not MARKER.fullmatch(stripped):
                problems.append(f"{doc}:{i + 1}: unknown marker: {stripped}")
            pending.append(stripped)
            i += 1
            continue
        if pending and stripped:
            problems.append(f"{doc}:{i + 1}: a marker that is not right before a ```sh fence")
            pending = []
        # An indented code block: four spaces more than any list item's
        # text, after a blank line, outside a table.
        if blank_before and re.match(r"^ {4,}\S", line) and not re.match(r"^\s*([-*+]|\d+\.)\s", line):
            problems.append(f"{doc}:{i + 1}: an indented code block: fence it as ```sh or ```text")
        if stripped.startswith("|"):
            cells = cells_of(stripped)
            if table is None:
                names = [c.lower() for c in cells]
                table = (
                    names.index("by hand") if "by hand" in names else None,
                    0 if names and names[0] == "lane" else None,
                )
            elif set(stripped) <= set("|-: "):
                pass
            elif table[0] is not None and table[0] < len(cells):
                cell = cells[table[0]]
                spans = re.findall(r"`([^`]+)`", MARKER.sub("", cell))
                for span in spans:
                    cmd = Command(doc, i + 1, span + "\n", "table")
                    if table[1] is not None:
                        cmd.lane = cells[table[1]].strip("`")
                    explicit = MARKER.findall(cell)
                    if explicit:
                        cmd.lane = ""
                        markers_of(cell, cmd)
                    found.append(cmd)
        else:
            table = None
        if stripped and not stripped.startswith("<!--"):
            last_sh = None
        blank_before = not stripped
        i += 1
    if pending:
        problems.append(f"{doc}: a marker at the end, before no block")
    for cmd in found:
        problems += [f"{cmd.where}: {p}" for p in cmd.problems]
    return found, problems


def readme_length():
    length = len((TOP / "README.md").read_text().splitlines())
    if length > README_LINES:
        return [f"README.md: {length} lines, more than {README_LINES}: move what a maintainer needs to docs/"]
    return []


# --- run-by: the lane runs the command word for word --------------------

OPERATORS = {";", "&&", "||", "|", "(", ")", "&", "!", "do", "then", "else", "{", "}"}


def tokens(text):
    lexer = shlex.shlex(text, posix=True, punctuation_chars=";&|()<>")
    lexer.whitespace_split = True
    lexer.commenters = "#"
    return list(lexer)


def logical_lines(text):
    return re.sub(r"\\\n", " ", text).split("\n")


def lanes():
    listing = subprocess.run([str(TOP / ".ci/run"), "--list"], capture_output=True, text=True, check=True)
    result = {}
    for row in listing.stdout.splitlines():
        name, _, needs, command = row.split(None, 3)
        result[name] = (needs, command)
    return result


def candidates(command):
    """The command lines a lane runs: its own, and those of the script it
    calls, with the script's arguments and loop values put in."""
    yield tokens(command)
    words = tokens(command)
    while words and re.match(r"^\w+=", words[0]):
        words = words[1:]
    if not words or not (TOP / words[0]).is_file():
        return
    script = TOP / words[0]
    args = {str(n): a for n, a in enumerate(words[1:], start=1)}
    text = script.read_text()
    loops = {}
    for var, values in re.findall(r"\bfor (\w+) in ([^;\n]*);", text):
        loops[var] = values.split()
    for line in logical_lines(text):
        if line.lstrip().startswith("#"):
            continue
        try:
            words = tokens(line)
        except ValueError:
            continue
        words = [re.sub(r"^\$\{?(\d)\}?$", lambda m: args.get(m.group(1), m.group(0)), w) for w in words]
        looped = [v for v in loops if f"${v}" in words or f"${{{v}}}" in words]
        if not looped:
            yield words
            continue
        var = looped[0]
        for value in loops[var]:
            yield [value if w in (f"${var}", f"${{{var}}}") else w for w in words]


def runs(line, wanted):
    """Whether line runs the command wanted, word for word, maybe with
    more options or a redirection after it."""
    n = len(wanted)
    for i in range(len(line) - n + 1):
        if line[i : i + n] != wanted:
            continue
        if i > 0 and line[i - 1] not in OPERATORS and not re.match(r"^\w+=", line[i - 1]):
            continue
        rest = line[i + n :]
        while rest and rest[0].startswith("-"):
            rest = rest[1:]
        if not rest or rest[0] in OPERATORS or rest[0][0] in "<>" or re.match(r"^\d$", rest[0]):
            return True
    return False


def check_lane(cmd, known):
    if cmd.lane not in known:
        return f"run-by: no lane named {cmd.lane} in .ci/run --list"
    command = known[cmd.lane][1]
    script = tokens(command)
    script = [w for w in script if not re.match(r"^\w+=", w)][:1]
    # A lane that reads its commands from this very document runs them.
    if script and (TOP / script[0]).is_file() and cmd.doc in (TOP / script[0]).read_text():
        return None
    lines = list(candidates(command))
    for text in logical_lines(cmd.text):
        wanted = tokens(text)
        if wanted and not any(runs(line, wanted) for line in lines):
            return f"run-by: lane {cmd.lane} ({command}) does not run `{text.strip()}` word for word"
    return None


# --- the states a command runs in --------------------------------------


def fresh(path):
    if path.exists():
        shutil.rmtree(path)
    path.mkdir(parents=True)
    return path


def make_clone(path):
    subprocess.run(["git", "clone", "--quiet", "--no-checkout", str(TOP), str(path)], check=True)
    head = subprocess.run(["git", "rev-parse", "HEAD"], cwd=TOP, capture_output=True, text=True, check=True).stdout
    subprocess.run(["git", "checkout", "--quiet", "--detach", head.strip()], cwd=path, check=True)
    # The uncommitted state too, so that a change is tested before it is
    # committed: tracked changes, and files git does not ignore.
    diff = subprocess.run(["git", "diff", "--binary", "HEAD"], cwd=TOP, capture_output=True, check=True).stdout
    if diff:
        subprocess.run(["git", "apply", "--whitespace=nowarn"], cwd=path, input=diff, check=True)
    others = subprocess.run(
        ["git", "ls-files", "-z", "--others", "--exclude-standard"], cwd=TOP, capture_output=True, check=True
    ).stdout
    for name in filter(None, others.decode().split("\0")):
        (path / name).parent.mkdir(parents=True, exist_ok=True)
        shutil.copy2(TOP / name, path / name)
    return path


def need_packages():
    if not (PACKAGES / "SHA256SUMS").is_file():
        raise RuntimeError("no build/packages/SHA256SUMS: run .ci/run downloads first")


def make_state(state, path):
    if state == "clone":
        return make_clone(path)
    if state == "tree":
        return TOP
    need_packages()
    path.mkdir()
    if state == "downloads":
        for f in PACKAGES.iterdir():
            shutil.copy2(f, path / f.name)
        return path
    tarball = next(PACKAGES.glob("*-source.tar.gz"))
    subprocess.run(["tar", "-xzf", str(tarball), "-C", str(path)], check=True)
    return path / tarball.name.removesuffix("-source.tar.gz")


def run(cmd, cwd, home):
    env = dict(os.environ, HOME=str(home))
    try:
        done = subprocess.run(
            ["bash", "-e", "-o", "pipefail", "-c", cmd.text],
            cwd=cwd,
            env=env,
            stdin=subprocess.DEVNULL,
            stdout=subprocess.PIPE,
            stderr=subprocess.STDOUT,
            timeout=TIMEOUT,
        )
    except subprocess.TimeoutExpired:
        return f"still running after {TIMEOUT} s", ""
    out = done.stdout.decode(errors="replace")
    if done.returncode:
        return f"exit status {done.returncode}", out
    if cmd.output is not None and out.rstrip("\n") != cmd.output.rstrip("\n"):
        diff = difflib.unified_diff(
            cmd.output.rstrip("\n").split("\n"), out.rstrip("\n").split("\n"), "the doc shows", "it printed", lineterm=""
        )
        return "its output differs from the doc's:\n" + "\n".join(diff), ""
    return None, out


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("docs", nargs="*", help="documents, relative to the top (default: README.md docs/*.md)")
    parser.add_argument("--list", action="store_true", help="list the commands and where each runs; run none")
    options = parser.parse_args()
    docs = options.docs or ["README.md"] + sorted(str(p.relative_to(TOP)) for p in (TOP / "docs").glob("*.md"))

    commands, problems = [], []
    for doc in docs:
        found, wrong = parse(doc)
        commands += found
        problems += wrong
    if "README.md" in docs:
        problems += readme_length()
    for p in problems:
        print(f"docs: {p}")
    if problems:
        return 1

    def line(cmd):
        return cmd.text.strip().replace("\n", "; ")

    if options.list:
        for cmd in commands:
            how = f"not run: {cmd.reason}" if cmd.reason else f"run by lane {cmd.lane}" if cmd.lane else f"in {cmd.state}"
            print(f"{cmd.where}: {how}: {line(cmd)}")
        return 0

    known = lanes()
    failed, ran, by_lane, marked = 0, 0, 0, 0
    states = {}
    for cmd in commands:
        if cmd.reason:
            marked += 1
            print(f"--- {cmd.where}: not run ({cmd.reason}): {line(cmd)}")
            continue
        if cmd.lane:
            wrong = check_lane(cmd, known)
            if wrong:
                failed += 1
                print(f"--- FAILED {cmd.where}: {wrong}")
            else:
                by_lane += 1
                print(f"--- {cmd.where}: run by lane {cmd.lane}: {line(cmd)}")
            continue
        key = (cmd.doc, cmd.state)
        try:
            if key not in states:
                # Each document's own folder and home for each state.
                scratch = fresh(SCRATCH / f"{Path(cmd.doc).stem}-{cmd.state}")
                states[key] = (make_state(cmd.state, scratch / "work"), fresh(scratch / "home"))
        except (RuntimeError, subprocess.CalledProcessError, StopIteration) as e:
            failed += 1
            print(f"--- FAILED {cmd.where}: cannot make its state ({cmd.state}): {e}")
            continue
        cwd, home = states[key]
        print(f"--- {cmd.where}: in {cmd.state}: {line(cmd)}", flush=True)
        begin = time.monotonic()
        wrong, out = run(cmd, cwd, home)
        ran += 1
        if wrong:
            failed += 1
            if out.strip():
                print(out.rstrip("\n")[-4000:])
            print(f"--- FAILED {cmd.where}: {wrong}")
        else:
            print(f"    ok, {time.monotonic() - begin:.0f} s")
    print(
        f"docs: {ran} commands run, {by_lane} run by their lanes, {marked} marked not run"
        f"{f', {failed} FAILED' if failed else ', all as documented'}"
    )
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
