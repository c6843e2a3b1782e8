#!/usr/bin/env python3
"""Which notices the glibc members a link takes carry, read from glibc's
own source. Run by hand when the link takes a member the record lacks (a
Debian glibc update, or a change to the program); the build only compares
its link with the record this writes, packaging/glibc-members.json.

SOURCE is glibc's upstream tarball (glibc_<version>.orig.tar.xz, from
`apt-get source --download-only glibc` with a deb-src entry), Debian's
patched tree as the glibc-source package holds it
(/usr/src/glibc/glibc-<version>.tar.xz), or either unpacked. Each MAP is a GNU ld map of trenvik (build/*/notices/
trenvik.map): give the maps of every architecture, since each takes its
own members. The record keeps the members of earlier scans and every
member entered by hand, so one scan per architecture adds up.

libc.a's members carry no FILE symbols, so a member is mapped to every
source file of its name anywhere in the tree (every sysdeps variant), and
from those through every #include that glibc's own tree holds, a name
matching each variant of it, down to the last header. The member gets the
union of the notices of the code files so reached (.c, .S, ...). A header
that carries a notice beyond the LGPL is judged once, by hand, under
"headers" in the record: "owed" says whether the members that reach it
carry its notice, "why" says why; the scan lists the members each header
reaches. A member no source file is named for, or a header not yet
judged, is reported; enter it in the record, with why.
"""
import argparse
import hashlib
import json
import os
import re
import sys
import tarfile

import linkmap

HERE = os.path.dirname(os.path.abspath(__file__))
RECORD = os.path.join(HERE, "glibc-members.json")

# Each notice: a phrase that marks it in a source file, its SPDX id, and the
# heading of its section in Debian's glibc copyright file
# (/usr/share/doc/libc6-dev/copyright), which the notices quote.
NOTICES = {
    "lgpl": (r"GNU (Lesser|Library) General Public", "LGPL-2.1-or-later",
             r"^\* Most of the GNU C library is under"),
    "bsd-uc": (r"Regents of the University of California", "BSD-3-Clause",
               r"^\* All code incorporated from 4\.4 BSD"),
    "dec": (r"Digital Equipment Corporation", "LicenseRef-glibc-DEC",
            r"^\* The DNS resolver code"),
    "isc": (r"Internet (Software|Systems) Consortium", "ISC", r"^\* The ISC portions"),
    "sunrpc": (r"Oracle America|Sun Microsystems(?s:.*)Redistribution and use", "BSD-3-Clause",
               r"^\* The Sun RPC support"),
    "cmu": (r"Carnegie Mellon", "LicenseRef-glibc-CMU", r"^\* The following CMU license"),
    "intel": (r"Intel License Agreement", "LicenseRef-glibc-Intel",
              r"^\* The following license covers the files from Intel"),
    "metz": (r"Craig Metz", "LicenseRef-glibc-Craig-Metz", r"^\* The files inet/getnameinfo\.c"),
    "eric-young": (r"Eric Young", "LicenseRef-glibc-Eric-Young", r"^\* The file sunrpc/des_impl\.c"),
    "fdlibm": (r"Developed at SunPro", "SunPro", r"^\* Files from Sun fdlibm"),
    "moshier": (r"Moshier", "LGPL-2.1-or-later", r"^\* Various long double libm functions"),
}
# Any licence wording besides these is reported, so that no notice goes
# unseen because no rule above knows it.
OTHER_LICENCE = r"(?i)permission to use|redistribution and use|all rights reserved"
SOURCE_SUFFIXES = (".c", ".S", ".s", ".y")  # .y: bison makes the .c
READ_SUFFIXES = SOURCE_SUFFIXES + (".h", ".list")
INCLUDE = re.compile(r'^[ \t]*#[ \t]*include(?:_next)?[ \t]*[<"]([^">\n]+)[">]', re.M)


def fail(message):
    print(f"scan-glibc: {message}", file=sys.stderr)
    sys.exit(1)


def read_tree(source):
    """{path inside the tree: text} of every C and assembly file."""
    files = {}
    if os.path.isdir(source):
        for top, _, names in os.walk(source):
            for n in names:
                if n.endswith(READ_SUFFIXES):
                    path = os.path.join(top, n)
                    with open(path, encoding="utf-8", errors="replace") as f:
                        files[os.path.relpath(path, source)] = f.read()
        return files, f"{os.path.basename(os.path.normpath(source))} (a tree)"
    digest = hashlib.sha256()
    with open(source, "rb") as f:
        for block in iter(lambda: f.read(1 << 16), b""):
            digest.update(block)
    with tarfile.open(source) as tar:
        for m in tar:
            if m.isfile() and m.name.endswith(READ_SUFFIXES):
                path = m.name.split("/", 1)[1]
                files[path] = tar.extractfile(m).read().decode("utf-8", "replace")
    return files, f"{os.path.basename(source)}, SHA-256 {digest.hexdigest()}"


def members_of(link_map, glibc):
    """glibc's archive members and start files that a GNU ld map says the
    link took: those from a file that dpkg says a package of glibc's holds
    (packaging/third-party.json's glibc row). A file where glibc's files
    lie that no package holds is refused: its members would go unscanned."""
    taken = set()
    for path, member in linkmap.taken(link_map):
        if not os.path.isabs(path):
            continue  # the build's own objects
        owner = linkmap.owner_of(path)
        if owner and re.search(glibc["packages"], owner.split(":")[0]):
            taken.add(member or os.path.basename(path))
        elif owner is None and any(re.search(f, os.path.realpath(path)) for f in glibc["files"]):
            fail(f"{link_map}: no package here holds {path}; scan where the link was made")
    return taken


def includes(files):
    """{file: the files of the tree its #include lines can name}. A name
    is matched against every file it can mean, in every sysdeps variant:
    which one a build takes depends on its include path, and this scan
    answers for every build at once. A name the tree lacks (the kernel's
    or the compiler's headers) is not glibc's and is left out."""
    by_suffix = {}
    for path in files:
        parts = path.split("/")
        for i in range(len(parts)):
            by_suffix.setdefault("/".join(parts[i:]), []).append(path)
    edges = {}
    for path, text in files.items():
        found = set()
        for name in INCLUDE.findall(text):
            beside = os.path.normpath(os.path.join(os.path.dirname(path), name))
            if beside in files:
                found.add(beside)
            name = os.path.normpath(name)
            while name.startswith("../"):
                name = name[3:]
            found.update(by_suffix.get(name, []))
        found.discard(path)
        edges[path] = found
    return edges


def reached(start, edges):
    """Every file reached from start through the includes."""
    seen, stack = set(), list(start)
    while stack:
        path = stack.pop()
        if path not in seen:
            seen.add(path)
            stack.extend(edges[path] - seen)
    return seen


def copyright_lines(text):
    """Each copyright statement, with the lines that continue it (the
    holder's name often stands on the next line), up to a blank one."""
    lines = [re.sub(r"^[\s/*]*|\s*(\*/)?\s*$", "", l) for l in text.splitlines()]
    found = []
    for i, line in enumerate(lines):
        if re.match(r"Copyright\b", line):
            statement = [line]
            for more in lines[i + 1:i + 3]:
                if not more or re.match(r"Copyright\b|Redistribution|Permission", more):
                    break
                statement.append(more)
            found.append(" ".join(" ".join(statement).split()))
    return found


def notices_of(text):
    found = {key for key, (phrase, _, _) in NOTICES.items() if re.search(phrase, text)}
    if not found:
        # No licence header at all (a few tiny files): the library's own terms.
        found = {"lgpl"}
    return found


def add_copyright(record, keys, text):
    """The copyright lines of text, each under the notices it carries
    beyond the LGPL: the LGPL's own notice quotes no holder."""
    for key in keys - {"lgpl"}:
        notice = record["notices"].setdefault(key, {})
        held = set(notice.get("copyright", []))
        held |= {c for c in copyright_lines(text) if "Free Software Foundation" not in c}
        notice["copyright"] = sorted(held)


def arguments():
    parser = argparse.ArgumentParser(
        prog="scan-glibc.py", description=__doc__.split("\n\n")[0].replace("\n", " "),
        epilog="\n\n".join(__doc__.split("\n\n")[1:]),
        formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("source", help="glibc_<version>.orig.tar.xz or glibc-source's tarball, "
                        "or its unpacked tree")
    parser.add_argument("maps", nargs="+", metavar="MAP", help="a GNU ld map of trenvik")
    parser.add_argument("--record", default=RECORD,
                        help="the record to update (default: packaging/glibc-members.json)")
    return parser.parse_args()


def main():
    args = arguments()
    record_path, source, maps = args.record, args.source, args.maps
    if not linkmap.have_dpkg():
        fail("no dpkg-query here, to say which files of a link are glibc's")
    with open(os.path.join(HERE, "third-party.json"), encoding="utf-8") as f:
        glibc = next(r for r in json.load(f)["components"] if r.get("member_notices"))
    files, scanned = read_tree(source)
    by_name = {}
    for path in files:
        base, ext = os.path.splitext(os.path.basename(path))
        if ext in SOURCE_SUFFIXES:
            by_name.setdefault(base, []).append(path)
    # Syscall wrappers are made from a template, one per syscalls.list line.
    template = [p for p in files if p.endswith("unix/syscall-template.S")]
    for path, text in files.items():
        if path.endswith("syscalls.list"):
            for line in text.splitlines():
                if line.strip() and not line.startswith("#"):
                    by_name.setdefault(line.split()[0], []).extend(template)
    edges = includes(files)

    record = {"comment": [], "scanned": [], "notices": {}, "members": {}, "by_hand": {},
              "headers": {}}
    if os.path.exists(record_path):
        with open(record_path, encoding="utf-8") as f:
            record.update(json.load(f))
    record["comment"] = [
        "The notices each glibc member a link of trenvik takes carries, from",
        "packaging/scan-glibc.py's scan of glibc's source (members) or entered",
        "by hand where no source file is named for the member (by_hand, with",
        "why). packaging/notices.py refuses a link that takes a member this",
        "lacks. 'notices' names each notice's SPDX id and its section in",
        "Debian's glibc copyright file, and the copyright lines found.",
        "'headers': each header a member's source includes, in any sysdeps",
        "variant, that carries a notice beyond the LGPL, judged by hand once:",
        "whether the members that reach it carry its notice (owed), why, and",
        "the members the scans found reaching it.",
    ]
    if scanned not in record["scanned"]:
        record["scanned"].append(scanned)
    missing = []
    notices_in = {}
    for member in sorted(set().union(*(members_of(m, glibc) for m in maps))):
        name = member[:-2] if member.endswith(".o") else member
        candidates = by_name.get(name) or by_name.get(re.sub(r"^rtld-|-nonshared$", "", name))
        if not candidates:
            if member not in record["by_hand"]:
                missing.append(member)
            continue
        found = set()
        for path in sorted(reached(candidates, edges)):
            text = files[path]
            if path not in notices_in:
                notices_in[path] = notices_of(text)
                if notices_in[path] == {"lgpl"} and re.search(OTHER_LICENCE, text) \
                        and "University" not in text and "Free Software Foundation" not in text:
                    print(f"scan-glibc: {path} has licence words no rule knows; read it",
                          file=sys.stderr)
            keys = notices_in[path]
            if path.endswith(".h") and keys - {"lgpl"}:
                header = record["headers"].setdefault(path, {})
                header["notices"] = " ".join(sorted(keys))
                header["members"] = sorted(set(header.get("members", [])) | {member})
                if not header.get("owed"):
                    continue  # not judged, or judged to add nothing of its own
            found |= keys
            add_copyright(record, keys, text)
        record["members"][member] = " ".join(sorted(found))
    unjudged = sorted(h for h, v in record["headers"].items()
                      if not isinstance(v.get("owed"), bool) or not v.get("why"))
    for key in sorted({k for v in record["members"].values() for k in v.split()}
                      | {k for v in record["by_hand"].values() for k in v["notices"].split()}):
        phrase, spdx, section = NOTICES[key]
        record["notices"].setdefault(key, {}).update({"license": spdx, "section": section})
        record["notices"][key].setdefault("copyright", [])
    record["members"] = dict(sorted(record["members"].items()))
    record["headers"] = dict(sorted(record["headers"].items()))
    with open(record_path, "w", encoding="utf-8") as f:
        json.dump(record, f, indent=1, sort_keys=True)
        f.write("\n")
    extra = sorted(m for m, v in record["members"].items() if v != "lgpl")
    print(f"scan-glibc: {len(record['members'])} members recorded; beyond the LGPL: "
          + ", ".join(f"{m} ({record['members'][m]})" for m in extra))
    problems = []
    if missing:
        problems.append("no source file is named for " + ", ".join(missing)
                        + "; enter each under by_hand, with why")
    if unjudged:
        problems.append("these headers carry a notice beyond the LGPL and are not judged: "
                        + ", ".join(unjudged) + "; give each under headers whether its notice "
                        "is owed (\"owed\": true or false) and why")
    if problems:
        fail("; ".join(problems) + f" (in {os.path.relpath(record_path)})")


if __name__ == "__main__":
    main()
