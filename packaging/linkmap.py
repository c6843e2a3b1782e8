"""Reads a link: which files and archive members it took, from a GNU ld map
(-Wl,-Map) or a wasm-ld trace (-Wl,--trace), and which Debian package
holds each file, asked of dpkg. notices.py (its scan, notices_lib/scan.py)
and scan-glibc.py both read a link through this, so that the notices and
the record of glibc's members cannot disagree on what a link took or
where it came from.
(.ci/checkers/download.py keeps a reader of its own, so that a slip here is
not one the check shares.)
"""
import functools
import os
import re
import subprocess


def taken_from_map(text):
    """(file, member) pairs a GNU ld map says the link took: every archive
    member pulled in, and every object file loaded whole (member "")."""
    taken = set()
    section = text.split("\nMemory Configuration", 1)[0]
    for line in section.splitlines():
        m = re.match(r"^(\S[^()]*)\(([^()]*)\)(\s|$)", line)
        if m:
            taken.add((m.group(1), m.group(2)))
    for line in text.splitlines():
        m = re.match(r"^LOAD (.+\.o(bj)?)$", line)
        if m:
            taken.add((m.group(1), ""))
    return taken


def taken_from_trace(text):
    """The same pairs from wasm-ld's --trace: one input file a line."""
    taken = set()
    for line in text.splitlines():
        m = re.match(r"^(/?[^()\s][^()]*?)(?:\(([^()]*)\))?$", line.strip())
        if m and (m.group(2) or re.search(r"\.(o|a)$", m.group(1))):
            taken.add((m.group(1), m.group(2) or ""))
    return taken


def taken(path, trace=False):
    """The pairs a map or trace file gives."""
    with open(path, encoding="utf-8", errors="replace") as f:
        text = f.read()
    return taken_from_trace(text) if trace else taken_from_map(text)


@functools.lru_cache(maxsize=None)
def dpkg_query(*args):
    """dpkg-query's output, or None where there is no dpkg. Cached: a link
    takes hundreds of members from a handful of archives, and each query
    searches the whole package database."""
    try:
        done = subprocess.run(["dpkg-query", *args], capture_output=True, text=True)
    except FileNotFoundError:
        return None
    return done.stdout.strip() if done.returncode == 0 else None


def have_dpkg():
    return dpkg_query("--version") is not None


def owner_of(path):
    """The Debian package that holds path, with its architecture
    ("libc6-dev:amd64", "emscripten:all"), or None.
    Every later query names the architecture, since with a foreign
    architecture added a bare name answers for each one installed."""
    owner = dpkg_query("-S", os.path.realpath(path))
    if not owner:
        return None
    package = owner.rsplit(": ", 1)[0].split(",")[0].strip()
    if ":" in package:
        return package
    # dpkg -S leaves the architecture out for a package that is not
    # Multi-Arch: same; that package is installed for one architecture only.
    arch = dpkg_query("-W", "-f=${Architecture}", package)
    return f"{package}:{arch or 'all'}"
