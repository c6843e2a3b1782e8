#!/usr/bin/python3
"""Checks one download on its own terms, apart from the scripts that made it:
from the download, its link map, the Debian files installed here and the
few facts below. It imports nothing of packaging/ and trusts no table there.

Usage: .ci/checkers/download.py DOWNLOAD LINK-MAP [--trace]

- the link map (read here, not by the build's scanner) names the archives
  the link took; dpkg names their packages and versions; linked.json beside
  the map must name the same archives and versions, or it is stale;
- every notice is whole: the span of its installed source file, first line
  to last, is in the download; the mingw-w64 notices carry their Copyright
  lines; an exception that a "no notice needed" line relies on is quoted;
- every version of a linked part named in the download is dpkg's, and
  Built-Using is dpkg's, each source once and no more, with no
  Static-Built-Using, each query naming the architecture (CI checks
  Built-Using here alone);
- the GCC Runtime Library Exception's reason names the compiler that CMake
  recorded for the build (its CMakeFiles/*/CMakeCXXCompiler.cmake);
- a download with glibc has the written offer, or glibc's source beside it;
- Trenvik's MIT licence and version are in every download;
- a part built by a packaging-only source (gcc-12-cross, gcc-mingw-w64)
  is named by the source its Built-Using gives for its code (gcc-12);
- members whose own source gives terms besides their library's (libgcc's
  soft-fp) are named with those terms in the notices, and
  their licences are in the SBOM's expression exactly when the link took
  them; members under other terms instead of their library's (the page's
  compiler-rt stack_ops.o, MIT OR NCSA by Debian's copyright file, whose
  listing and the member's headerless source are checked again) are named
  with them, carry their notice (holders, then the MIT text) and give the
  part those terms alone when the link took no other member;
- the SBOM: SPDX 2.3's required fields, SPDXIDs that resolve, no element
  related to itself, licence expressions that parse
  (python3-license-expression, told the document's LicenseRef- ids), purls
  that parse and name dpkg's source and version, a purl of its own for
  each library Emscripten bundles, which the page CONTAINS, STATIC_LINK
  for each part and GENERATED_FROM the source tarball, a created time in
  UTC, and no doubled slash in a link;
- the .sha256 beside it is the download's.
- the SBOM is valid against SPDX's own JSON schema of SPDX 2.3.1
  (tests/data/spdx-2.3/, python3-jsonschema), and every purl in it is in
  the canonical form of the purl standard, by a parser of its own.
Runs under Debian's python3 (python3-debian, python3-license-expression,
python3-jsonschema).
"""
import argparse
import glob
import hashlib
import io
import json
import os
import re
import subprocess
import sys
import tarfile
import urllib.parse
import zipfile

import jsonschema
from debian.copyright import Copyright
from license_expression import build_spdx_licensing, get_license_index

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
GCC_EXCEPTION = ("^GCC RUNTIME LIBRARY EXCEPTION$", "requirements of the license of GCC\\.$")
MUSL = "/usr/share/emscripten/system/lib/libc/musl/COPYRIGHT"
# SPDX's own JSON schema of SPDX 2.3.1 documents, vendored with its licence.
SPDX_SCHEMA = os.path.join(ROOT, "tests", "data", "spdx-2.3", "spdx-schema.json")

# The facts this check keeps: which Debian package (or file) each linked
# archive comes from, and what a binary copy of it must carry. A notice is
# (file, first line, last line): the span must be in the download whole.
PARTS = [
    {"name": "glibc", "package": r"^libc6-dev(-arm64-cross)?$",
     # "or later": the licence file Debian installs says so, in the words
     # of the LGPL's own notice.
     "license": "LGPL-2.1-or-later",
     "evidence": ("{doc}", r"version 2\.1 of the License, or \(at your option\) any later"),
     "notices": [("{doc}", r"^\* Most of the GNU C library is under the following",
                  r"02110-1301 USA$")],
     # The members whose source carries the University of California's
     # BSD licence, which asks that a binary copy reproduce it.
     "bsd_members": {"filedoalloc.o", "wfiledoalloc.o", "prof-freq.o"},
     "bsd": ("{doc}", r"^\* All code incorporated from 4\.4 BSD", r"SUCH DAMAGE\.$")},
    # gcc's runtimes, cross and mingw-w64 ones too, are gcc's code: a
    # packaging-only source (gcc-12-cross, gcc-mingw-w64) names the gcc it
    # was built from in its Built-Using.
    {"name": "libstdc++", "package": r"^libstdc\+\+-[0-9]+-dev(-arm64-cross)?$|^g\+\+-mingw-w64",
     "license": "GPL-3.0-or-later WITH GCC-exception-3.1",
     "exception": ("{doc}",) + GCC_EXCEPTION, "code_from": r"^gcc-[0-9]+$"},
    # GCC's libssp, which mingw-w64's GCC links for its stack protector: a
    # part of its own, though its package is libgcc's, so it is known by
    # its file, before libgcc's package takes it.
    {"name": "libssp", "file": r"-w64-mingw32/[0-9]+-(win32|posix)/libssp(_nonshared)?\.a$",
     "license": "GPL-3.0-or-later WITH GCC-exception-3.1",
     "exception": ("{doc}",) + GCC_EXCEPTION, "code_from": r"^gcc-[0-9]+$"},
    {"name": "libgcc", "package": r"^libgcc-[0-9]+-dev(-arm64-cross)?$|^gcc-mingw-w64",
     "license": "GPL-3.0-or-later WITH GCC-exception-3.1",
     "exception": ("{doc}",) + GCC_EXCEPTION, "code_from": r"^gcc-[0-9]+$",
     # libgcc/soft-fp/*.c, 128-bit floating point in software: glibc's
     # code, whose headers give the LGPL 2.1 or later with "unlimited
     # permission to link the compiled version of this file" (SPDX's
     # GCC-exception-2.0). Not sfp-exceptions.o: its own source,
     # libgcc/config/{i386,aarch64}/sfp-exceptions.c, is GPL-3.0-or-later
     # with the GCC Runtime Library Exception, as the rest of libgcc.
     "member_terms": [({"addtf3.o", "subtf3.o", "multf3.o", "divtf3.o", "negtf2.o", "eqtf2.o",
                        "getf2.o", "letf2.o", "unordtf2.o", "fixtfsi.o", "fixtfdi.o",
                        "fixtfti.o", "fixunstfsi.o", "fixunstfdi.o", "fixunstfti.o",
                        "floatsitf.o", "floatditf.o", "floattitf.o", "floatunsitf.o",
                        "floatunditf.o", "floatuntitf.o", "extendsftf2.o", "extenddftf2.o",
                        "extendxftf2.o", "extendhftf2.o", "trunctfsf2.o", "trunctfdf2.o",
                        "trunctfxf2.o", "trunctfhf2.o"},
                       "LGPL-2.1-or-later WITH GCC-exception-2.0",
                       "gives you unlimited permission to link the compiled version of this "
                       "file into combinations with other programs")]},
    {"name": "mingw-w64 runtime", "package": r"^mingw-w64-(x86-64|i686)-dev$",
     "license": "ZPL-2.1 AND LicenseRef-gdtoa AND LicenseRef-pformat",
     "dep5": ["ZPL-2.1", "Lucent", "David-Gay", "Keith-Marshall"],
     # What each LicenseRef stands for: the texts of these DEP-5 licences
     # of the package's copyright file (gdtoa's two, pformat's one).
     "refs": {"LicenseRef-gdtoa": ["Lucent", "David-Gay"],
              "LicenseRef-pformat": ["Keith-Marshall"]},
     # gdtoa's members, where Debian's copyright file sums the lines up
     # ("1997-2001 Lucent Technologies"): each member's own, from the head
     # of its source file in mingw-w64-crt/gdtoa/, which the notice of its
     # licence must carry when the link took it.
     "member_lines": {
         "Lucent": [({"dmisc", "gethex", "gmisc", "sum"},
                     "Copyright (C) 1998 by Lucent Technologies"),
                    ({"gdtoa", "misc", "smisc"}, "Copyright (C) 1998, 1999 by Lucent Technologies"),
                    ({"hd_init", "hexnan"}, "Copyright (C) 2000 by Lucent Technologies"),
                    ({"strtof", "strtopx"}, "Copyright (C) 1998, 2000 by Lucent Technologies"),
                    ({"strtodg"}, "Copyright (C) 1998-2001 by Lucent Technologies")],
         "David-Gay": [({"strtodnrp"}, "Copyright (C) 2004 by David M. Gay.")]}},
    {"name": "musl", "file": r"/wasm32-emscripten/libc(-[a-z-]+)?\.a$",
     "license": "MIT", "evidence": (MUSL, r"licensed under the following standard MIT license"),
     # Emscripten's modified copy in its own tree, not upstream's release:
     # named by Emscripten's version ({emscripten}, its Debian source's
     # upstream version).
     "copy_purl": "pkg:github/emscripten-core/emscripten@{emscripten}#system/lib/libc/musl",
     "version": (os.path.join(os.path.dirname(MUSL), "VERSION"), r"^([0-9.]+)"),
     "notices": [(MUSL, r"^Copyright © 2005-", r"^SOFTWARE OR THE USE OR OTHER DEALINGS IN THE "
                  r"SOFTWARE\.$")]},
    {"name": "Emscripten", "file": r"/wasm32-emscripten/lib(stubs|noexit)(-[a-z-]+)?\.a$",
     "license": "MIT OR NCSA",
     "dep5": ["Expat"], "copyright_of": "*", "doc": "/usr/share/doc/emscripten/copyright"},
    {"name": "Emscripten's libc++",
     "file": r"/wasm32-emscripten/libc\+\+(-[a-z-]+)?\.a$",
     "license": "Apache-2.0 WITH LLVM-exception",
     "version": ("/usr/share/emscripten/system/lib/libcxx/readme.txt",
                 r"based on release ([0-9.]*[0-9])")},
    {"name": "Emscripten's libc++abi",
     "file": r"/wasm32-emscripten/libc\+\+abi(-[a-z-]+)?\.a$",
     "license": "Apache-2.0 WITH LLVM-exception",
     "version": ("/usr/share/emscripten/system/lib/libcxxabi/readme.txt",
                 r"based on release ([0-9.]*[0-9])")},
    {"name": "compiler-rt", "file": r"/wasm32-emscripten/libcompiler_rt(-[a-z-]+)?\.a$",
     "license": "Apache-2.0 WITH LLVM-exception",
     "version": ("/usr/share/emscripten/system/lib/compiler-rt/readme.txt",
                 r"based on release ([0-9.]*[0-9])"),
     # stack_ops.o is made from Emscripten's stack_ops.S, whose file gives
     # no licence, and which Debian's copyright file lists (as stack_ops.s)
     # under compiler_rt's older dual licence, "Expat or NCSA~LLVM", not
     # the Apache licence with the LLVM exception: both of those ask a
     # binary copy to carry the copyright notice. It is under those terms
     # instead of the library's: (members, licence, the Debian file's
     # paragraph that says so, its licence there, the notice's licence
     # text in it, the installed source that must still carry no licence
     # header of its own).
     "member_only": [({"stack_ops.o"}, "MIT OR NCSA", "system/lib/compiler-rt/stack_ops.s",
                      "Expat or NCSA~LLVM", "Expat",
                      "/usr/share/emscripten/system/lib/compiler-rt/stack_ops.S")]},
]


# What the source tarball holds besides Trenvik's own files, by folder: the
# licence of every file there, and words of the credit it asks for, which
# the SBOM's package for it must carry. Everything else is Trenvik's, MIT.
SOURCE_FOLDERS = [
    ("tests/data/spdx-2.3/", "CC-BY-3.0", "Linux Foundation"),
    ("tests/data/purl/", "MIT", "the purl authors"),
    ("packaging/tests/glibc-tree/", "LGPL-2.1-or-later AND BSD-3-Clause",
     "Free Software Foundation"),
]


class Refused(Exception):
    pass


def fail(message):
    raise Refused(message)


def squeeze(text):
    """Text with line ends, indents, DEP-5 dots and comment-safe dashes
    ignored."""
    text = text.replace("\r\n", "\n").replace("- -", "--")
    text = re.sub(r"(?m)^ \.$", "", text)
    return " ".join(text.split())


def dpkg(*args):
    done = subprocess.run(["dpkg-query", *args], capture_output=True, text=True)
    return done.stdout.strip() if done.returncode == 0 else None


def owners(paths):
    """{path: the packages that own it} for each of the paths that dpkg
    knows, in one query: each query reads every package's file list."""
    if not paths:
        return {}
    done = subprocess.run(["dpkg-query", "-S", *paths], capture_output=True, text=True)
    found = {}
    for line in done.stdout.splitlines():
        packages, sep, path = line.partition(": ")
        if sep and path in paths and not line.startswith("diversion by "):
            found.setdefault(path, packages)
    return found


def project_version():
    with open(os.path.join(ROOT, "CMakeLists.txt"), encoding="utf-8") as f:
        return re.search(r"project\(trenvik\s+VERSION\s+([0-9.]+)", f.read()).group(1)


def dep5_text(path, licence):
    """The text of a licence of a DEP-5 file, from its License paragraph or
    a Files paragraph that carries it."""
    with open(path, encoding="utf-8") as f:
        dep5 = Copyright(f, strict=False)
    return next((p.license.text for p in [*dep5.all_license_paragraphs(),
                                          *dep5.all_files_paragraphs()]
                 if p.license and p.license.synopsis == licence and p.license.text), None)


def span(path, first, last):
    """Lines first..last of an installed file, or a refusal when either is
    missing: a notice is checked against its whole source."""
    with open(path, encoding="utf-8") as f:
        lines = f.read().splitlines()
    start = next((i for i, l in enumerate(lines) if re.search(first, l)), None)
    if start is None:
        fail(f"{path}: no line matches {first}")
    end = next((i for i in range(start, len(lines)) if re.search(last, lines[i])), None)
    if end is None:
        fail(f"{path}: no line matches {last}")
    return "\n".join(lines[start:end + 1])


# ------------------------------------------------------- what the link took

def taken(link_map, trace):
    """{archive or object: {members}} outside the build folder, read from
    a GNU ld map or a wasm-ld trace."""
    found = {}
    with open(link_map, encoding="utf-8", errors="replace") as f:
        text = f.read()
    if trace:
        lines = text.splitlines()
        pattern = r"^(/[^()\s]+)(?:\(([^()]*)\))?$"
    else:
        lines = text.split("\nMemory Configuration", 1)[0].splitlines() + [
            l[5:] for l in text.splitlines() if re.match(r"LOAD /.*\.o$", l)]
        pattern = r"^(/[^()\s]+?)(?:\(([^()]*)\))?(?:\s|$)"
    for line in lines:
        m = re.match(pattern, line.strip() if trace else line)
        if m and re.search(r"\.(a|o|obj)$", m.group(1)):
            found.setdefault(os.path.realpath(m.group(1)), set()).update(
                [m.group(2)] if m.group(2) else [])
    return found


def parts_of(link_map, trace, build):
    """Each part the link took, with its package and version from dpkg."""
    parts = {}
    outside = {path: members for path, members in taken(link_map, trace).items()
               if not path.startswith(build + os.sep)}
    owned = owners(list(outside))
    for path, members in outside.items():
        owner = owned.get(path)
        package = owner.split(",")[0].strip() if owner else None
        if package and ":" not in package:
            package += ":" + dpkg("-W", "-f=${Architecture}", package)
        fact = next((p for p in PARTS if (package and "package" in p and re.search(
            p["package"], package.split(":")[0])) or ("file" in p and re.search(p["file"], path))),
            None)
        if fact is None:
            fail(f"the link took {path}, which this check knows nothing of")
        part = parts.setdefault(fact["name"], {"fact": fact, "files": set(), "members": set(),
                                               "package": package})
        if part["package"] != package:
            # One glibc, one libstdc++: else the notices, Built-Using and
            # the offer would answer for one of two.
            fail(f"the link took {fact['name']} from {part['package']} and from {package}")
        part["files"].add(path)
        part["members"] |= members
    if trace and "Emscripten" not in parts:
        # Emscripten's JavaScript runtime is inline in the page, whatever
        # archives of it the link took, if any.
        parts["Emscripten"] = {"fact": next(p for p in PARTS if p["name"] == "Emscripten"),
                               "files": set(), "members": set(), "package": None}
    for name, part in parts.items():
        package = part["package"] or "emscripten:all"
        part["package"] = package
        part["doc"] = part["fact"].get("doc", f"/usr/share/doc/{package.split(':')[0]}/copyright")
        fields = dpkg("-W", "-f=${Version}\t${source:Package}\t${source:Version}\t${Built-Using}",
                      package)
        if fields is None:
            fail(f"dpkg-query -W {package} answers nothing")
        version, source, source_version, built_using = (fields.split("\t") + [""] * 3)[:4]
        part["version"], part["source"], part["source_version"] = version, source, source_version
        inner = re.search(r"\bglibc \(= ([^)]+)\)", built_using)
        if name == "glibc" and source != "glibc" and inner:
            # A cross package: the code inside is glibc's, of the version
            # its own Built-Using names.
            part["version"] = part["source_version"] = inner.group(1)
            part["source"] = "glibc"
        elif name == "glibc":
            part["version"] = source_version
        if "code_from" in part["fact"]:
            if not re.search(part["fact"]["code_from"], source):
                named = [(n, v) for n, v in re.findall(r"([a-z0-9.+-]+) \(= ([^)]+)\)",
                                                       built_using)
                         if re.search(part["fact"]["code_from"], n)]
                if len(named) != 1:
                    fail(f"{package}, of source {source}, names no one gcc in its Built-Using")
                part["packaged_by"] = (source, source_version)
                part["source"], part["source_version"] = named[0]
            part["version"] = part["source_version"]
        if "version" in part["fact"]:
            file, pattern = part["fact"]["version"]
            with open(file, encoding="utf-8", errors="replace") as f:
                part["version"] = re.search(pattern, f.read(), re.M).group(1)
    return parts


def check_linked_json(link_map, parts):
    with open(os.path.join(os.path.dirname(link_map), "linked.json"), encoding="utf-8") as f:
        linked = json.load(f)["components"]
    said = {}
    for c in linked:
        said.setdefault(c["component"], set()).update(c["files"])
    got = {name: part["files"] for name, part in parts.items()}
    if {k: v for k, v in said.items() if v} != {k: v for k, v in got.items() if v}:
        fail(f"linked.json is stale: it names {sorted(said)} with other archives than the "
             f"link map gives {sorted(got)}")
    for c in linked:
        part = parts.get(c["component"])
        if part and c["version"] != part["version"]:
            fail(f"linked.json is stale: {c['component']} {c['version']}, dpkg says "
                 f"{part['version']}")


# -------------------------------------------------------------- the download

def deb_member(path, name):
    data = subprocess.run(["dpkg-deb", "--fsys-tarfile", path], capture_output=True,
                          check=True).stdout
    with tarfile.open(fileobj=io.BytesIO(data)) as tar:
        return tar.extractfile(name).read().decode()


def contents(path):
    """(text holding the notices, Trenvik's licence text there, the version
    the download gives itself)."""
    name = os.path.basename(path)
    if name.endswith(".deb"):
        text = deb_member(path, "./usr/share/doc/trenvik/copyright")
        fields = subprocess.run(["dpkg-deb", "-f", path, "Version"], capture_output=True,
                                text=True, check=True).stdout.strip()
        return text, text, fields
    if name.endswith(".tar.gz"):
        with tarfile.open(path) as tar:
            top = tar.getnames()[0].split("/")[0]
            text = tar.extractfile(f"{top}/share/doc/trenvik/copyright").read().decode()
            lgpl = tar.extractfile(f"{top}/share/doc/trenvik/LGPL-2.1").read()
        with open("/usr/share/common-licenses/LGPL-2.1", "rb") as f:
            if lgpl != f.read():
                fail("the tarball's LGPL-2.1 is not the full text")
        m = re.fullmatch(r"trenvik-([0-9.]+)-Linux-[a-z0-9_]+", top)
        return text, text, m.group(1) if m else None
    if name.endswith(".zip"):
        top = name[:-len(".zip")]
        with zipfile.ZipFile(path) as z:
            outside = [n for n in z.namelist() if not n.startswith(top + "/")]
            if outside:
                fail(f"it holds {', '.join(outside)}, outside its one top folder {top}/")
            text = z.read(f"{top}/THIRD-PARTY.txt").decode()
            own = z.read(f"{top}/LICENSE.txt").decode()
        m = re.search(r"^Third-party code in trenvik\.exe ([0-9.]+)\r$", text, re.M)
        return text, own, m.group(1) if m else None
    if name.endswith(".html"):
        with open(path, encoding="utf-8") as f:
            page = f.read(1 << 20)
        m = re.match(r"<!doctype html>\n<!--\n(.*?)\n-->\n", page, re.S | re.I)
        if not m:
            fail("no notice comment at the top of the page")
        v = re.match(r"Trenvik ([0-9.]+), a web page", m.group(1))
        return m.group(1), m.group(1), v.group(1) if v else None
    fail("unknown kind of download")


def compiler_of(build):
    """CMake's own record of the compiler that made the program: "Clang" or
    "GNU" (the packaged program is stripped of its .comment section)."""
    found = glob.glob(os.path.join(build, "CMakeFiles", "*", "CMakeCXXCompiler.cmake"))
    if not found:
        fail(f"no CMakeCXXCompiler.cmake in {build}: which compiler made the program?")
    with open(found[0], encoding="utf-8") as f:
        return re.search(r'set\(CMAKE_CXX_COMPILER_ID "([^"]+)"\)', f.read()).group(1)


def check_compiler(build, text, parts):
    """The GCC Runtime Library Exception's reason names the compiler that
    made the program, as the program's own .comment section does."""
    if not {"libgcc", "libstdc++"} & set(parts):
        return
    flat = squeeze(text)
    clang = compiler_of(build) == "Clang"
    if (clang and "compiled by GCC" in flat) or (not clang and "compiled by clang" in flat):
        fail(f"its reason for the GCC Runtime Library Exception names the wrong compiler "
             f"(the program was made by {'clang' if clang else 'GCC'})")
    if "compiled by" not in flat:
        fail("it does not say which compiler made the program, which the GCC Runtime "
             "Library Exception's reason rests on")


def doubled_slash(url):
    """Whether a URL has an empty path segment, as one made by joining a
    home page that ends in '/' with a '/' does."""
    return "//" in url.split("://", 1)[-1]


def check_texts(path, text, own, parts):
    flat = squeeze(text)
    for url in re.findall(r"https?://[^\s<>\"()]*[^\s<>\"().,;:]", text):
        if doubled_slash(url):
            fail(f"it links {url}, with a doubled slash")
    with open(os.path.join(ROOT, "LICENSE"), encoding="utf-8") as f:
        if squeeze(f.read()) not in squeeze(own):
            fail("Trenvik's own MIT licence is not in it whole")
    for name, part in parts.items():
        fact = part["fact"]
        spans = list(fact.get("notices", []))
        if fact.get("bsd_members", set()) & part["members"]:
            spans.append(fact["bsd"])
        if "exception" in fact:
            spans.append(fact["exception"])
        for file, first, last in spans:
            file = file.replace("{doc}", part["doc"])
            if squeeze(span(file, first, last)) not in flat:
                fail(f"the notice of {name} from {file} ({first} ... {last}) is not in it whole")
        for licence in fact.get("dep5", []):
            with open(part["doc"], encoding="utf-8") as f:
                dep5 = Copyright(f, strict=False)
            paragraph = next((p for p in dep5.all_files_paragraphs()
                              if (p.files == (fact["copyright_of"],) if "copyright_of" in fact
                                  else p.license and p.license.synopsis == licence)), None)
            body = next((p.license.text for p in [*dep5.all_license_paragraphs(),
                                                  *dep5.all_files_paragraphs()]
                         if p.license and p.license.synopsis == licence and p.license.text),
                        None)
            if body is None or squeeze(body) not in flat:
                fail(f"the {licence} text of {name} is not in it")
            by_member = fact.get("member_lines", {}).get(licence)
            if by_member:
                # The members' own lines, for those the link took.
                stems = {re.sub(r"^.*-|\.o$", "", m) for m in part["members"]}
                for stems_of, line in by_member:
                    if stems_of & stems and squeeze(line) not in flat:
                        fail(f"the {licence} notice of {name} lacks the Copyright line "
                             f"'{line}' of {', '.join(sorted(stems_of & stems))}")
                continue
            for line in (paragraph.copyright or "").splitlines() if paragraph else []:
                if line.strip() and squeeze(line) not in flat:
                    fail(f"the {licence} notice of {name} lacks its Copyright line "
                         f"'{line.strip()}'")
        for members, licence, words in fact.get("member_terms", []):
            for member in sorted(members & part["members"]):
                # "addtf3.o, letf2.o, glibc's soft-fp, are also under ...",
                # within the one sentence: no colon comes between.
                if not re.search(rf"\b{re.escape(member)}[^:]{{0,400}}? are also under "
                                 rf"{re.escape(licence)}\b", flat):
                    fail(f"it does not say that {name}'s {member} is also under {licence}")
            if members & part["members"] and squeeze(words) not in flat:
                fail(f"it does not quote the {licence} terms of {name}'s "
                     f"{', '.join(sorted(members & part['members']))}")
        for members, licence, listed, dep5_name, text_name, source in fact.get("member_only", []):
            took = sorted(members & part["members"])
            if took:
                check_member_only(name, part, text, took, licence, listed, dep5_name,
                                  text_name, source)
        # Every version it gives the part, not only one of them, is dpkg's.
        named = set(re.findall(re.escape(name) + r" (\d[^\s,;()]*[^\s:,;().])", text))
        if named != {part["version"]}:
            fail(f"it names {name} {sorted(named)}, dpkg says {part['version']}")
    glibc = parts.get("glibc")
    if glibc:
        beside = os.path.join(os.path.dirname(path), f"glibc_{glibc['version'].split(':')[-1]}.dsc")
        offer = re.search(r"Written offer.*?beside this download\.", flat)
        # What the offer must say, each named in its refusal: the source
        # beside the download needs none of it. LGPL-2.1 section 6 asks for
        # every relinking material, so Trenvik's own source is offered too.
        version = project_version()
        tarballs = set(re.findall(r"\btrenvik-(\S*?)-source\.tar\.gz", offer.group(0))) \
            if offer else set()
        lacks = [what for what, there in [
            (f"Trenvik's own source, trenvik-{version}-source.tar.gz", version in tarballs),
            ("the cost-only terms, for no more than the cost of sending it",
             offer and "for no more than the cost of sending it" in offer.group(0)),
            ("three years from the last distribution",
             re.search(r"three years after the last time", offer.group(0)) if offer else None),
            ("a mail address on a domain the world can mail",
             re.search(r"[\w.+-]+@[\w-]+(\.[\w-]+)+", offer.group(0)) if offer else None),
            (f"glibc's version, as glibc {glibc['version']}",
             offer and f"glibc {glibc['version']}" in offer.group(0))] if not there]
        # Whether or not glibc's source lies beside it, an offer there must
        # not mislead: no other version's tarball, no price.
        if tarballs - {version}:
            fail(f"the written offer names trenvik-{', '.join(sorted(tarballs - {version}))}"
                 f"-source.tar.gz; this is version {version}")
        price = offer and re.search(r"\b(fees?|charges?|prices?|pay|paid|payment)\b|[$€£¥]|"
                                    r"\b(EUR|USD|GBP|CHF|SEK|NOK|DKK|PLN|CZK|JPY|CNY|CAD|AUD)\b",
                                    offer.group(0))
        if price:
            fail(f"the written offer asks '{price.group(0)}': LGPL-2.1 section 6c allows no "
                 "more than the cost of sending the source")
        if not os.path.exists(beside) and (not offer or lacks):
            fail("no written offer for glibc's source, and no source beside it"
                 + (f": the offer lacks {'; '.join(lacks)}" if offer else ""))
        if path.endswith(".deb"):
            maintainer = subprocess.run(["dpkg-deb", "-f", path, "Maintainer"],
                                        capture_output=True, text=True).stdout
            mail = re.search(r"<([^<>]+)>", maintainer)
            if not mail:
                fail(f"its Maintainer '{maintainer.strip()}' has no mail address, to tie "
                     "the written offer to who maintains it")
            if offer and mail.group(1) not in offer.group(0):
                fail("the written offer's address is not the Maintainer's")


def check_member_only(name, part, text, took, licence, listed, dep5_name, text_name, source):
    """Members under terms of their own instead of their library's: what
    Debian's copyright file says of them still holds (their source gives
    no licence of its own, and the file lists them under those terms);
    the download names them with those terms, gives the part its licence
    as the members taken make it, and carries the notice: the holders the
    file names for them, then the licence text."""
    with open(source, encoding="utf-8", errors="replace") as f:
        head = f.read(4096)
    if re.search(r"SPDX-License-Identifier|License|Copyright", head, re.I):
        fail(f"{source} now gives a licence or copyright of its own: judge "
             f"{', '.join(took)} of {name} from it again")
    flat = squeeze(text)
    with open(part["doc"], encoding="utf-8") as f:
        dep5 = Copyright(f, strict=False)
    paragraph = next((p for p in dep5.all_files_paragraphs() if listed in p.files), None)
    if paragraph is None or not paragraph.license or paragraph.license.synopsis != dep5_name:
        fail(f"{part['doc']} no longer lists {listed} under {dep5_name}, which this check "
             f"knows {name}'s {', '.join(took)} by")
    for member in took:
        if not re.search(rf"\b{re.escape(member)}[^:]{{0,400}}? (?:is|are) under "
                         rf"{re.escape(licence)}\b", flat):
            fail(f"it does not say that {name}'s {member} is under {licence}")
    holders = [squeeze(l) for l in paragraph.copyright.splitlines() if l.strip()]
    at = 0
    for line in holders:
        at = flat.find(line, at)
        if at < 0:
            fail(f"the notice of {name}'s {', '.join(took)} lacks its Copyright line "
                 f"'{line}' from {part['doc']}")
    body = dep5_text(part["doc"], text_name)
    if body is None or flat.find(squeeze(body), at) < 0:
        fail(f"the notice of {name}'s {', '.join(took)} lacks the {text_name} text from "
             f"{part['doc']} after its Copyright lines")
    said = re.search(rf"(?m)^\s*(?:- )?{re.escape(name)} {re.escape(part['version'])}: (.+)$",
                     text)
    licensing = build_spdx_licensing(get_license_index())
    if not said or not licensing.is_equivalent(licensing.parse(said.group(1).strip()),
                                               licensing.parse(expected_licence(part))):
        fail(f"it gives {name} as {said.group(1).strip() if said else 'nothing'}; with "
             f"{', '.join(took)} its licence is {expected_licence(part)}")


def check_native_glibc(parts, cross_glibc):
    """A release download links the system's own glibc, which follows the
    security updates, never the cross toolchain's (libc6-dev-arm64-cross,
    of the packaging-only cross-toolchain-base), which gets none; only the
    fallback built on purpose (--cross-glibc), never published, may."""
    glibc = parts.get("glibc")
    if glibc and not cross_glibc and glibc["package"].split(":")[0].endswith("-cross"):
        fail(f"the link took the cross toolchain's glibc ({glibc['package']}, glibc "
             f"{glibc['version']}), which gets no security updates; a release download links "
             "the system's own libc6-dev of its architecture")


def check_built_using(path, parts, cross_glibc):
    """Built-Using names what dpkg says the C library came from, each once
    and nothing more (this check alone: CI's bash checks no field of it);
    Static-Built-Using, which would name it again, is absent. For a release
    download that is the source of the native libc6-dev of the .deb's
    architecture, and never cross-toolchain-base."""
    if not path.endswith(".deb"):
        return
    fields = {}
    for field in ("Built-Using", "Static-Built-Using"):
        fields[field] = subprocess.run(["dpkg-deb", "-f", path, field], capture_output=True,
                                       text=True).stdout.strip()
    if fields["Static-Built-Using"]:
        fail(f"it has Static-Built-Using '{fields['Static-Built-Using']}'; Built-Using "
             "names the C library")
    got = fields["Built-Using"]
    glibc = parts.get("glibc")
    want = set()
    if glibc and cross_glibc:
        package = glibc["package"]
        source = dpkg("-W", "-f=${source:Package} (= ${source:Version})", package)
        want.add(source)
        want.add(f"glibc (= {glibc['version']})")
    elif glibc:
        arch = subprocess.run(["dpkg-deb", "-f", path, "Architecture"], capture_output=True,
                              text=True).stdout.strip()
        native = dpkg("-W", "-f=${source:Package} (= ${source:Version})", f"libc6-dev:{arch}")
        if not native:
            fail(f"libc6-dev:{arch} is not installed here, whose source Built-Using must name")
        want.add(native)
    named = [n.strip() for n in got.split(",")] if got else []
    if not cross_glibc and any(re.match(r"cross-toolchain-base\b", n) for n in named):
        fail(f"Built-Using is '{got}': it names cross-toolchain-base, the cross toolchain's "
             f"glibc, where a release download names the native glibc, {sorted(want)}")
    if sorted(named) != sorted(want):
        fail(f"Built-Using is '{got}', dpkg gives {sorted(want)}")


# --------------------------------------------------------------------- SBOM

def purl_decode(raw, purl):
    """Percent-decoding that refuses a stray '%' and bytes that are no
    UTF-8, where urllib would pass both through."""
    if re.search(r"%(?![0-9A-Fa-f]{2})", raw):
        fail(f"SBOM: '{purl}' has a '%' that starts no escape")
    try:
        return urllib.parse.unquote(raw, errors="strict")
    except UnicodeDecodeError:
        fail(f"SBOM: '{purl}' escapes bytes that are no UTF-8")


def parse_purl(purl):
    """A package URL's components, read right to left as the purl
    standard's parsing steps go: a dict of type, namespace, name,
    version, qualifiers and subpath (None where absent); a refusal for a
    string that is no purl."""
    if re.search(r"[^\x21-\x7e]", purl):
        fail(f"SBOM: '{purl}' has an unescaped space or a character outside printable ASCII")
    rest, subpath = purl.rsplit("#", 1) if "#" in purl else (purl, "")
    if rest.count("?") > 1:
        fail(f"SBOM: '{purl}' has an unescaped '?' after the one before its qualifiers")
    segments = [purl_decode(s, purl) for s in subpath.split("/")]
    if any("/" in s for s in segments):
        fail(f"SBOM: '{purl}' has a subpath segment with an escaped slash")
    segments = [s for s in segments if s not in ("", ".", "..")]
    qualifiers = {}
    if "?" in rest:
        rest, query = rest.rsplit("?", 1)
        for pair in query.split("&"):
            key, sep, value = pair.partition("=")
            key = key.lower()
            if not sep or not re.fullmatch(r"[a-z][a-z0-9._-]*", key):
                fail(f"SBOM: '{purl}' has a bad qualifier '{pair}'")
            if key in qualifiers:
                fail(f"SBOM: '{purl}' names qualifier {key} twice")
            value = purl_decode(value, purl)
            if value:  # an empty value is no qualifier at all
                qualifiers[key] = value
    scheme, sep, rest = rest.partition(":")
    if not sep or scheme.lower() != "pkg":
        fail(f"SBOM: '{purl}' is no purl: it does not start with pkg:")
    kind, sep, rest = rest.lstrip("/").partition("/")
    kind = kind.lower()
    if not sep or not re.fullmatch(r"[a-z][a-z0-9.-]*", kind):
        fail(f"SBOM: '{purl}' has no valid type")
    version = None
    if "@" in rest:
        rest, version = rest.rsplit("@", 1)
        version = purl_decode(version, purl)
    rest = rest.rstrip("/")
    namespace, _, name = rest.rpartition("/")
    name = purl_decode(name, purl)
    spaces = [purl_decode(s, purl) for s in namespace.split("/") if s]
    if kind in ("deb", "github"):
        name, spaces = name.lower(), [s.lower() for s in spaces]
    if not name:
        fail(f"SBOM: '{purl}' has no name")
    return {"type": kind, "namespace": "/".join(spaces) or None, "name": name,
            "version": version or None, "qualifiers": qualifiers or None,
            "subpath": "/".join(segments) or None}


def purl_text(text):
    """Percent-encoding in a canonical purl: all but letters, digits, the
    four unreserved marks .-_~ and the colon, which is never encoded."""
    return "".join(c if re.fullmatch(r"[A-Za-z0-9.~_:-]", c) else
                   "".join("%%%02X" % b for b in c.encode()) for c in text)


def canonical_purl(p):
    """The one canonical string of a parsed purl."""
    out = f"pkg:{p['type']}/"
    if p["namespace"]:
        out += "/".join(purl_text(s) for s in p["namespace"].split("/")) + "/"
    out += purl_text(p["name"])
    if p["version"]:
        out += "@" + purl_text(p["version"])
    if p["qualifiers"]:
        out += "?" + "&".join(f"{k}={purl_text(v)}" for k, v in sorted(p["qualifiers"].items()))
    if p["subpath"]:
        out += "#" + "/".join(purl_text(s) for s in p["subpath"].split("/"))
    return out


def sbom_purl(purl):
    """A purl of the SBOM: it parses, and is written in its canonical form."""
    parsed = parse_purl(purl)
    # Parsing drops such a pair, as the purl standard says; a writer
    # that wrote one meant a value there.
    empty = re.search(r"[?&]([^=&#]*)=(?=[&#]|$)", purl)
    if empty:
        fail(f"SBOM: '{purl}' has the qualifier {empty.group(1)} without a value")
    if canonical_purl(parsed) != purl:
        fail(f"SBOM: purl '{purl}' is not canonical; its canonical form is "
             f"'{canonical_purl(parsed)}'")
    return parsed


def check_schema(doc):
    """The document against SPDX's own schema; the checks below are for what
    a schema cannot say (ids that resolve, expressions that parse, what the
    download holds)."""
    with open(SPDX_SCHEMA, encoding="utf-8") as f:
        schema = json.load(f)
    errors = sorted(jsonschema.Draft201909Validator(schema).iter_errors(doc),
                    key=lambda e: [str(p) for p in e.absolute_path])
    if errors:
        where = "/".join(str(p) for p in errors[0].absolute_path) or "the document"
        fail(f"SBOM is not valid against SPDX 2.3's JSON schema: at {where}: "
             f"{errors[0].message}")


def check_sbom(path, digest, version, parts):
    with open(path + ".spdx.json", encoding="utf-8") as f:
        doc = json.load(f)
    check_schema(doc)
    for field in ("spdxVersion", "dataLicense", "SPDXID", "name", "documentNamespace",
                  "creationInfo"):
        if not doc.get(field):
            fail(f"SBOM lacks {field}")
    if doc["spdxVersion"] != "SPDX-2.3" or doc["dataLicense"] != "CC0-1.0" \
            or doc["SPDXID"] != "SPDXRef-DOCUMENT":
        fail("SBOM is not an SPDX 2.3 document under CC0-1.0")
    if not re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ", doc["creationInfo"].get("created", "")):
        fail("SBOM's creationInfo has no created time in UTC (YYYY-MM-DDThh:mm:ssZ)")
    creators = doc["creationInfo"].get("creators") or []
    if not creators or not all(re.match(r"(Person|Organization|Tool): \S", c) for c in creators):
        fail("SBOM's creators are missing or malformed")
    if f"Tool: notices.py-{version}" not in creators \
            or not os.path.exists(os.path.join(ROOT, "packaging", "notices.py")):
        fail("SBOM's creator tool is not notices.py with the project's version")
    if digest not in doc["documentNamespace"]:
        fail("SBOM's documentNamespace is not made from the download's SHA-256")
    refs = {e.get("licenseId") for e in doc.get("hasExtractedLicensingInfos", [])}
    for e in doc.get("hasExtractedLicensingInfos", []):
        if not re.fullmatch(r"LicenseRef-[A-Za-z0-9.-]+", e.get("licenseId", "")) \
                or not e.get("extractedText"):
            fail("SBOM: an extracted licence lacks its id or text")
    # Each LicenseRef's text is the notice it stands for, by this check's
    # own facts of which licences of which installed file those are.
    stands_for = {ref: (name, part, licences) for name, part in parts.items()
                  for ref, licences in part["fact"].get("refs", {}).items()}
    for e in doc.get("hasExtractedLicensingInfos", []):
        if e.get("licenseId") not in stands_for:
            fail(f"SBOM: {e.get('licenseId')} stands for no notice this check knows")
        name, part, licences = stands_for[e["licenseId"]]
        for licence in licences:
            body = dep5_text(part["doc"], licence)
            if body is None or squeeze(body) not in squeeze(e["extractedText"]):
                fail(f"SBOM: the text of {e['licenseId']} is not {name}'s {licence} notice "
                     f"from {part['doc']}")
    # SPDX's own list, and the ids this document defines for itself.
    licensing = build_spdx_licensing(get_license_index() + [
        {"license_key": ref, "spdx_license_key": ref, "other_spdx_license_keys": [],
         "is_exception": False} for ref in sorted(refs)])
    ids = {"SPDXRef-DOCUMENT"}
    packages = doc.get("packages", [])
    for p in packages:
        for field in ("name", "SPDXID", "downloadLocation"):
            if not p.get(field):
                fail(f"SBOM package {p.get('name')} lacks {field}")
        if not re.fullmatch(r"SPDXRef-[A-Za-z0-9.-]+", p["SPDXID"]) or p["SPDXID"] in ids:
            fail(f"SBOM: SPDXID {p['SPDXID']} is malformed or not unique")
        ids.add(p["SPDXID"])
        for field in ("licenseDeclared", "licenseConcluded"):
            value = p.get(field)
            if value in (None, "NOASSERTION", "NONE"):
                continue
            try:
                parsed = licensing.parse(value, validate=True, strict=True)
            except Exception as e:  # the library's own errors have no common base
                fail(f"SBOM: {p['name']}'s {field} '{value}' is no SPDX expression: {e}")
            for key in licensing.license_keys(parsed):
                if key.startswith("LicenseRef-") and key not in refs:
                    fail(f"SBOM: {p['name']} uses {key} without its text")
        for ref in p.get("externalRefs", []):
            if ref.get("referenceType") == "purl":
                sbom_purl(ref["referenceLocator"])
    for r in doc.get("relationships", []):
        for end in ("spdxElementId", "relatedSpdxElement"):
            if r.get(end) not in ids:
                fail(f"SBOM: relationship {r.get('relationshipType')} names {r.get(end)}, "
                     "which no element has")
    rel = {(r["spdxElementId"], r["relationshipType"], r["relatedSpdxElement"])
           for r in doc.get("relationships", [])}
    if any(a == b for a, _, b in rel):
        fail("SBOM: an element is related to itself")
    if ("SPDXRef-DOCUMENT", "DESCRIBES", "SPDXRef-Download") not in rel:
        fail("SBOM has no DESCRIBES relationship for the download")
    by_id = {p["SPDXID"]: p for p in packages}
    top = by_id.get("SPDXRef-Download")
    if not top or top["name"] != os.path.basename(path) or top.get("versionInfo") != version:
        fail("SBOM does not describe the download by name and version")
    if [c["checksumValue"] for c in top.get("checksums", []) if c["algorithm"] == "SHA256"] \
            != [digest]:
        fail("SBOM's SHA256 is not the download's")
    for p in packages:
        urls = [p["downloadLocation"], p.get("homepage", "")] + [
            v for r in p.get("externalRefs", []) if r.get("referenceType") == "purl"
            for v in (parse_purl(r["referenceLocator"])["qualifiers"] or {}).values()]
        for url in urls:
            if re.match(r"https?://", url) and doubled_slash(url):
                fail(f"SBOM: {p['name']} names {url}, with a doubled slash")
    if os.path.basename(path).endswith("-source.tar.gz"):
        check_source_licences(path, top, by_id, rel, licensing)
        return
    program = [i for (a, t, i) in rel if a == "SPDXRef-Download" and t == "CONTAINS"
               and by_id[i]["name"] == "trenvik"]
    if len(program) != 1 or by_id[program[0]].get("versionInfo") != version:
        fail("SBOM: the download does not contain trenvik of the project's version")
    sources = [by_id[i] for (a, t, i) in rel if a == program[0] and t == "GENERATED_FROM"]
    if [s.get("packageFileName") for s in sources] != [f"trenvik-{version}-source.tar.gz"]:
        fail("SBOM: trenvik is not GENERATED_FROM the source tarball")
    linked = {by_id[i]["name"]: by_id[i] for (a, t, i) in rel
              if a == program[0] and t == "STATIC_LINK"}
    if set(linked) != set(parts):
        fail(f"SBOM links {sorted(linked)}, the link map {sorted(parts)}")
    seen_purls = {}
    for name, part in parts.items():
        p = linked[name]
        if p.get("versionInfo") != part["version"]:
            fail(f"SBOM: {name} {p.get('versionInfo')}, dpkg says {part['version']}")
        declared = licensing.license_keys(licensing.parse(p["licenseDeclared"]))
        if name == "glibc" and not ("BSD-3-Clause" in declared) \
                == bool(part["fact"]["bsd_members"] & part["members"]):
            fail("SBOM: glibc's licence does not say BSD-3-Clause where its BSD members are")
        declared = {str(s) for s in licensing.license_symbols(
            licensing.parse(p["licenseDeclared"]), decompose=False)}
        for members, licence, _ in part["fact"].get("member_terms", []):
            if (licence in declared) != bool(members & part["members"]):
                fail(f"SBOM: {name}'s licence {'lacks' if members & part['members'] else 'has'} "
                     f"{licence}, and the link took "
                     f"{', '.join(sorted(members & part['members'])) or 'none'} of the members "
                     f"under it")
        # The licence, by this check's own facts, with the terms of the
        # members taken; glibc's "or later" as its installed licence says.
        if "evidence" in part["fact"]:
            file, pattern = part["fact"]["evidence"]
            file = file.replace("{doc}", part["doc"])
            with open(file, encoding="utf-8", errors="replace") as f:
                if not re.search(pattern, " ".join(f.read().split())):
                    fail(f"{file} no longer says what this check knows {name}'s licence by: "
                         f"{pattern}")
        if not licensing.is_equivalent(licensing.parse(p["licenseDeclared"]),
                                       licensing.parse(expected_licence(part))):
            fail(f"SBOM: {name} is declared {p['licenseDeclared']}; its licence is "
                 f"{expected_licence(part)}")
        if part["source"]:
            where = (f"https://snapshot.debian.org/package/{part['source']}/"
                     f"{part['source_version']}/")
            if p["downloadLocation"] != where:
                fail(f"SBOM: {name}'s downloadLocation is {p['downloadLocation']}; the source "
                     f"installed is {where}")
        locators = [r["referenceLocator"] for r in p.get("externalRefs", [])
                    if r.get("referenceType") == "purl"]
        purls = [parse_purl(r) for r in locators]
        # Two parts may come from one Debian source (libgcc and libstdc++
        # from gcc-12); a library that Emscripten bundles has its own.
        bundled = part["package"] == "emscripten:all" and name != "Emscripten"
        for locator in locators:
            other = seen_purls.get(locator)
            if other and (bundled or other[1]):
                fail(f"SBOM: {name} and {other[0]} share the purl {locator}")
            seen_purls[locator] = (name, bundled)
        if "copy_purl" in part["fact"]:
            upstream = re.sub(r"^[0-9]+:|[~+](dfsg|ds)[0-9.]*|-[^-]*$", "",
                              part["source_version"])
            want = part["fact"]["copy_purl"].replace("{emscripten}", upstream)
            if locators != [want]:
                fail(f"SBOM: {name} is Emscripten's copy, whose purl is {want}, not "
                     f"{', '.join(locators) or 'none'}")
        elif bundled and not purls or any(part["version"] not in (u["version"] or "")
                                          for u in purls if bundled):
            fail(f"SBOM: {name}, which Emscripten bundles, has no purl of its own version "
                 f"{part['version']}")
        if path.endswith(".html") and ("SPDXRef-Download", "CONTAINS", p["SPDXID"]) not in rel:
            fail(f"SBOM: the page does not CONTAIN {name}")
        if part["source"] and part["package"] != "emscripten:all" or name == "glibc":
            want = {"type": "deb", "namespace": "debian", "name": part["source"],
                    "version": part["source_version"]}
            if not any(all(u[k] == v for k, v in want.items())
                       and (u["qualifiers"] or {}).get("arch") == "source" for u in purls):
                fail(f"SBOM: {name} has no purl pkg:deb/debian/{part['source']}@"
                     f"{part['source_version']}?arch=source")
        elif not purls:
            fail(f"SBOM: {name} has no purl")
    whole = " AND ".join(["MIT"] + [expected_licence(part) for part in parts.values()])
    if not licensing.is_equivalent(licensing.parse(top["licenseDeclared"]),
                                   licensing.parse(whole)):
        fail(f"SBOM: the download is declared {top['licenseDeclared']}; what it holds is "
             f"{whole}")


def expected_licence(part):
    """A part's licence expression, from this check's facts and the
    members the link took."""
    fact = part["fact"]
    only = set().union(*[members for members, *_ in fact.get("member_only", [])])
    # The library's own licence, unless every member taken is under terms
    # of its own instead.
    terms = [fact["license"]] if part["members"] - only or not part["members"] else []
    terms += [licence for members, licence, *_ in fact.get("member_only", [])
              if members & part["members"]]
    if fact.get("bsd_members", set()) & part["members"]:
        terms.append("BSD-3-Clause")
    terms += [licence for members, licence, _ in fact.get("member_terms", [])
              if members & part["members"]]
    return " AND ".join(f"({t})" for t in terms)


def check_source_licences(path, top, by_id, rel, licensing):
    """The source tarball's SBOM gives the licence of everything it holds:
    each folder of others' files it holds, by this check's own table, is a
    package the tarball CONTAINS, under its licence and with its credit;
    every licence text the tarball carries (its LICENSES/ folder and any
    other LICENSE or COPYING file) is accounted for; and the tarball's
    licence is Trenvik's MIT with all of those."""
    with tarfile.open(path) as tar:
        names = [m.name.split("/", 1)[-1] for m in tar.getmembers() if m.isfile()]
    contained = [by_id[i] for (a, t, i) in rel if a == "SPDXRef-Download" and t == "CONTAINS"]
    want = ["MIT"]
    for folder, licence, credit in SOURCE_FOLDERS:
        if not any(n.startswith(folder) for n in names):
            continue
        want.append(licence)
        found = [p for p in contained if p.get("licenseDeclared") not in (None, "NONE",
                                                                         "NOASSERTION")
                 and licensing.is_equivalent(licensing.parse(p["licenseDeclared"]),
                                             licensing.parse(licence))
                 and credit in " ".join(p.get("attributionTexts", []))
            and folder.rstrip("/") in p.get("comment", "") + p.get("name", "")]
        if not found:
            fail(f"SBOM: the source tarball holds {folder}, and no package it CONTAINS names "
                 f"that folder under {licence} with the credit to {credit}")
    for n in names:
        licence = re.fullmatch(r"LICENSES/(.+)\.txt", n)
        if licence:
            want.append(licence.group(1))
        elif re.search(r"(^|/)(LICEN[CS]E|COPYING)[^/]*$", n) and n != "LICENSE" and not any(
                n.startswith(folder) for folder, _, _ in SOURCE_FOLDERS):
            fail(f"the source tarball holds {n}, a licence this check knows nothing of")
    expression = " AND ".join(f"({w})" for w in dict.fromkeys(want))
    if not licensing.is_equivalent(licensing.parse(top["licenseDeclared"]),
                                   licensing.parse(expression)):
        fail(f"SBOM: the source tarball is declared {top['licenseDeclared']}; what it holds is "
             f"{expression}")


def check(path, link_map, trace, cross_glibc=False):
    version = project_version()
    name = os.path.basename(path)
    with open(path, "rb") as f:
        digest = hashlib.sha256(f.read()).hexdigest()
    with open(path + ".sha256", encoding="utf-8") as f:
        if f.read() != f"{digest}  {name}\n":
            fail(".sha256 is not the download's, in sha256sum format")
    if f"{version}" not in name:
        fail(f"its name does not carry the project's version {version}")
    if name.endswith("-source.tar.gz"):
        check_sbom(path, digest, version, {})
        return "the source (no link)"
    build = os.path.dirname(os.path.dirname(os.path.abspath(link_map)))
    parts = parts_of(link_map, trace, build)
    check_linked_json(link_map, parts)
    check_native_glibc(parts, cross_glibc)
    text, own, said = contents(path)
    if said != version:
        fail(f"it gives its version as {said}, the project's is {version}")
    check_texts(path, text, own, parts)
    if not path.endswith(".html"):
        check_compiler(build, text, parts)
    check_built_using(path, parts, cross_glibc)
    check_sbom(path, digest, version, parts)
    return f"notices, versions, SBOM and checksum of {len(parts)} parts " \
        f"({', '.join(sorted(parts))})"


def main():
    parser = argparse.ArgumentParser(
        description=__doc__.split("\n\n")[0].replace("\n", " "),
        epilog="\n\n".join(__doc__.split("\n\n")[2:]),
        formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("download")
    parser.add_argument("map", nargs="?", metavar="LINK-MAP",
                        help="the link map of its program (none for the source tarball)")
    parser.add_argument("--trace", action="store_true", help="LINK-MAP is a wasm-ld trace")
    parser.add_argument("--cross-glibc", action="store_true",
                        help="an arm64 download linked with the cross toolchain's glibc on "
                             "purpose, which is never published; else it is refused")
    args = parser.parse_args()
    path = args.download
    if args.map is None and not path.endswith("-source.tar.gz"):
        parser.error("a download other than the source tarball needs its LINK-MAP")
    try:
        what = check(path, args.map, args.trace, args.cross_glibc)
    except Refused as e:
        print(f"download check: {os.path.basename(path)}: {e}")
        sys.exit(1)
    print(f"{os.path.basename(path)}: {what}: ok")


if __name__ == "__main__":
    main()
