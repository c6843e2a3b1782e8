#!/usr/bin/env python3
"""Which notices the glibc members a link takes carry, read from glibc's
own source. Run by hand when the link takes a member the record lacks (a
Debian glibc update, or a change to the program); the build only compares
its link with the record this writes, packaging/glibc-members.json.

  scan-glibc.py SOURCE MAP... [--record OUT]

SOURCE is glibc's upstream tarball (glibc_<version>.orig.tar.xz, from
`apt-get source --download-only glibc` with a deb-src entry) or its
unpacked tree. Each MAP is a GNU ld map of trenvik (build/*/notices/
trenvik.map): give the maps of every architecture, since each takes its
own members. The record keeps the members of earlier scans and every
member entered by hand, so one scan per architecture adds up.

libc.a's members carry no FILE symbols, so a member is mapped to every
source file of its name anywhere in the tree (every sysdeps variant), and
to the .c files those include; the member gets the union of their notices.
A member no source file is named for is reported; enter it under
"by_hand" with its notices and why.
"""
import hashlib
import json
import os
import re
import sys
import tarfile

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


def fail(message):
    print(f"scan-glibc: {message}", file=sys.stderr)
    sys.exit(1)


def read_tree(source):
    """{path inside the tree: text} of every C and assembly file."""
    files = {}
    if os.path.isdir(source):
        for top, _, names in os.walk(source):
            for n in names:
                if n.endswith(SOURCE_SUFFIXES + (".list",)):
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
            if m.isfile() and m.name.endswith(SOURCE_SUFFIXES + (".list",)):
                path = m.name.split("/", 1)[1]
                files[path] = tar.extractfile(m).read().decode("utf-8", "replace")
    return files, f"{os.path.basename(source)}, SHA-256 {digest.hexdigest()}"


def members_of(link_map):
    """glibc archive members a GNU ld map says the link took."""
    with open(link_map, encoding="utf-8", errors="replace") as f:
        text = f.read()
    taken = set()
    for line in text.split("\nMemory Configuration", 1)[0].splitlines():
        m = re.match(r"^(/\S*/lib(c|c_nonshared|m|pthread|dl|rt)\.a)\(([^()]+)\)", line)
        if m:
            taken.add(m.group(3))
    for line in text.splitlines():
        m = re.match(r"^LOAD (/\S*/[A-Za-z]*crt[1in]\.o)$", line)
        if m:
            taken.add(os.path.basename(m.group(1)))
    return taken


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


def main():
    args = sys.argv[1:]
    record_path = RECORD
    if "--record" in args:
        at = args.index("--record")
        record_path = args[at + 1]
        del args[at:at + 2]
    if len(args) < 2:
        fail(__doc__)
    source, maps = args[0], args[1:]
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

    def sources(path, seen):
        if path in seen:
            return
        seen.add(path)
        for inc in re.findall(r'^\s*#\s*include\s+[<"]([^">]+\.c)[">]', files[path], re.M):
            for other in files:
                if other == inc or other.endswith("/" + inc):
                    sources(other, seen)

    record = {"comment": [], "scanned": [], "notices": {}, "members": {}, "by_hand": {}}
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
    ]
    if scanned not in record["scanned"]:
        record["scanned"].append(scanned)
    missing = []
    for member in sorted(set().union(*(members_of(m) for m in maps))):
        name = member[:-2] if member.endswith(".o") else member
        candidates = by_name.get(name) or by_name.get(re.sub(r"^rtld-|-nonshared$", "", name))
        if not candidates:
            if member not in record["by_hand"]:
                missing.append(member)
            continue
        seen = set()
        for path in candidates:
            sources(path, seen)
        found = set()
        for path in sorted(seen):
            text = files[path]
            keys = notices_of(text)
            found |= keys
            if keys == {"lgpl"} and re.search(OTHER_LICENCE, text) \
                    and "University" not in text and "Free Software Foundation" not in text:
                print(f"scan-glibc: {path} has licence words no rule knows; read it", file=sys.stderr)
            for key in keys - {"lgpl"}:
                notice = record["notices"].setdefault(key, {})
                held = set(notice.get("copyright", []))
                held |= {c for c in copyright_lines(text) if "Free Software Foundation" not in c}
                notice["copyright"] = sorted(held)
        record["members"][member] = " ".join(sorted(found))
    for key in sorted({k for v in record["members"].values() for k in v.split()}
                      | {k for v in record["by_hand"].values() for k in v["notices"].split()}):
        phrase, spdx, section = NOTICES[key]
        record["notices"].setdefault(key, {}).update({"license": spdx, "section": section})
        record["notices"][key].setdefault("copyright", [])
    record["members"] = dict(sorted(record["members"].items()))
    with open(record_path, "w", encoding="utf-8") as f:
        json.dump(record, f, indent=1, sort_keys=True)
        f.write("\n")
    extra = sorted(m for m, v in record["members"].items() if v != "lgpl")
    print(f"scan-glibc: {len(record['members'])} members recorded; beyond the LGPL: "
          + ", ".join(f"{m} ({record['members'][m]})" for m in extra))
    if missing:
        fail("no source file is named for " + ", ".join(missing)
             + f"; enter each under by_hand in {os.path.relpath(record_path)}, with why")


if __name__ == "__main__":
    main()
