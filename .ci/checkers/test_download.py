#!/usr/bin/python3
"""Tests .ci/checkers/download.py on real downloads: each pristine copy
passes, and each copy with one fault made in it is refused with a message
that names the fault. The copy's .sha256 and SBOM get its new SHA-256, so
that the one fault is the only thing wrong with it. First its purl
reading: the purl standard's own parse and round-trip cases
(tests/data/purl/), then purls an SBOM may or may not carry.

Usage: .ci/checkers/test_download.py DEB MAP TARBALL MAP ZIP MAP PAGE TRACE
       ARM64-DEB MAP SOURCE
(the amd64 .deb and tarball, a Windows zip, the page and the arm64 .deb,
each with the link map of its program, as .ci/checkers/download.py takes
them, and the source tarball).
"""
import argparse
import glob
import hashlib
import importlib
import io
import json
import os
import re
import shutil
import subprocess
import sys
import tarfile
import tempfile
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
CHECK = os.path.join(HERE, "download.py")
# The version the downloads name, from where it is written.
VERSION = subprocess.run([os.path.join(ROOT, ".ci", "version.sh")], check=True,
                         capture_output=True, text=True).stdout.strip()


def replace_once(old, new, after=""):
    """A mutation of a text: old, the first time after `after`, becomes new.
    One that finds nothing to change is itself a failure of the test."""
    def mutate(text):
        at = text.index(after) if after else 0
        where = text.find(old, at)
        if where < 0:
            raise AssertionError(f"the fixture lacks {old!r}")
        return text[:where] + new + text[where + len(old):]
    return mutate


def in_offer(old, new):
    """A mutation of the written offer alone: every old in it becomes new."""
    def mutate(text):
        start = text.index("Written offer")
        end = text.index("beside this download.", start)
        if old not in text[start:end]:
            raise AssertionError(f"the offer lacks {old!r}")
        return text[:start] + text[start:end].replace(old, new) + text[end:]
    return mutate


def rewrite_deb(path, member, mutate, control=None):
    work = tempfile.mkdtemp()
    try:
        subprocess.run(["dpkg-deb", "-R", path, work + "/t"], check=True)
        target = os.path.join(work, "t", "DEBIAN/control" if control else member.lstrip("./"))
        with open(target, encoding="utf-8") as f:
            text = f.read()
        with open(target, "w", encoding="utf-8") as f:
            f.write(mutate(text))
        subprocess.run(["dpkg-deb", "--root-owner-group", "-Zxz", "-b", work + "/t", path],
                       check=True, stdout=subprocess.DEVNULL)
    finally:
        shutil.rmtree(work)


def rewrite_tar(path, member, mutate):
    with tarfile.open(path) as tar:
        entries = [(m, tar.extractfile(m).read() if m.isfile() else None) for m in tar]
    with tarfile.open(path, "w:gz") as tar:
        for info, data in entries:
            if info.name.endswith(member):
                data = mutate(data.decode()).encode()
                info.size = len(data)
            tar.addfile(info, io.BytesIO(data) if data is not None else None)


def rewrite_zip(path, member, mutate):
    with zipfile.ZipFile(path) as z:
        entries = [(i, z.read(i)) for i in z.infolist()]
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for info, data in entries:
            if info.filename.split("/", 1)[-1] == member:
                data = mutate(data.decode()).encode()
            z.writestr(info, data)


def rewrite_page(path, _member, mutate):
    rewrite_file(path, mutate)


def rewrite_file(path, mutate):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    with open(path, "w", encoding="utf-8") as f:
        f.write(mutate(text))


def in_words(old, new):
    """A mutation of a text: the first place that has old's words, whatever
    the line ends and indents between them (a wrapped DEP-5 field), becomes
    new."""
    def mutate(text):
        pattern = r"\s+".join(re.escape(w) for w in old.split())
        if not re.search(pattern, text):
            raise AssertionError(f"the fixture lacks the words {old!r}")
        return re.sub(pattern, lambda _: new, text, count=1)
    return mutate


def dpkg_fields(package, *fields):
    done = subprocess.run(["dpkg-query", "-W", "-f=" + "\t".join(f"${{{f}}}" for f in fields),
                           package], capture_output=True, text=True, check=True)
    return done.stdout.split("\t")


def to_cross_glibc(download, link_map):
    """The arm64 .deb as a link with the cross toolchain's glibc makes it,
    each word of it true to that link: glibc's files from the cross tree
    in the map and linked.json, and everywhere glibc's version the one the
    cross package's Built-Using names, which Built-Using names with the
    cross package's own source (cross-toolchain-base). Only which glibc it
    took is wrong: the one without security updates."""
    cross = "libc6-dev-arm64-cross"
    source, source_version, built_using = dpkg_fields(cross, "source:Package",
                                                      "source:Version", "Built-Using")
    inner = re.search(r"\bglibc \(= ([^)]+)\)", built_using).group(1)
    native = dpkg_fields("libc6-dev:arm64", "source:Version")[0]

    def moved(text):
        def move(m):
            there = "/usr/aarch64-linux-gnu/lib/" + m.group(1)
            return there if os.path.exists(there) else m.group(0)
        return re.sub(r"/usr/lib/aarch64-linux-gnu/((?:lib[a-z_]+|[A-Za-z]*crt[1in])\.[ao])\b",
                      move, text)
    rewrite_file(link_map, moved)

    def linked(text):
        doc = json.loads(text)
        glibc = next(c for c in doc["components"] if c["component"] == "glibc")
        glibc["files"] = sorted(moved(f) for f in glibc["files"])
        glibc["version"] = inner
        return json.dumps(doc)
    rewrite_file(os.path.join(os.path.dirname(link_map), "linked.json"), linked)
    rewrite_deb(download, COPYRIGHT, lambda t: t.replace(native, inner).replace(
        "libc6-dev:arm64", f"{cross}:all"))
    rewrite_deb(download, None, replace_once(f"Built-Using: glibc (= {native})",
                                             f"Built-Using: {source} (= {source_version}), "
                                             f"glibc (= {inner})"), control=True)
    rewrite_file(download + ".spdx.json", lambda t: t.replace(native, inner).replace(
        native.replace("+", "%2B"), inner))


def sbom(mutate_doc):
    def mutate(text):
        doc = json.loads(text)
        mutate_doc(doc)
        return json.dumps(doc, indent=2)
    return mutate


def drop_relationship(kind):
    def mutate(doc):
        doc["relationships"] = [r for r in doc["relationships"] if r["relationshipType"] != kind]
    return mutate


def glibc_purl(new):
    def mutate(doc):
        for p in doc["packages"]:
            for r in p.get("externalRefs", []):
                if r["referenceLocator"].startswith("pkg:deb/debian/glibc@"):
                    r["referenceLocator"] = new
    return mutate


def edit_purl(start, old, new):
    """The purl that begins with start, with one part of it, old, made new."""
    def mutate(doc):
        refs = [r for p in doc["packages"] for r in p.get("externalRefs", [])
                if r["referenceLocator"].startswith(start)]
        if not refs or old not in refs[0]["referenceLocator"]:
            raise AssertionError(f"the fixture has no purl {start}... with {old!r}")
        refs[0]["referenceLocator"] = refs[0]["referenceLocator"].replace(old, new, 1)
    return mutate


def edit_glibc_purl(old, new):
    return edit_purl("pkg:deb/debian/glibc@", old, new)


def relate_to_itself(doc):
    doc["relationships"].append({"spdxElementId": "SPDXRef-Package-trenvik",
                                 "relationshipType": "DEPENDS_ON",
                                 "relatedSpdxElement": "SPDXRef-Package-trenvik"})


def set_relationship_type(old, new):
    def mutate(doc):
        next(r for r in doc["relationships"] if r["relationshipType"] == old)[
            "relationshipType"] = new
    return mutate


def edit_field(spdx_id, field, old, new):
    def mutate(doc):
        package = next(p for p in doc["packages"] if p["SPDXID"] == spdx_id)
        if old not in package[field]:
            raise AssertionError(f"the fixture's {spdx_id} {field} lacks {old!r}")
        package[field] = package[field].replace(old, new, 1)
    return mutate


def created_in(offset):
    def mutate(doc):
        doc["creationInfo"]["created"] = doc["creationInfo"]["created"].replace("Z", offset)
    return mutate


def named(doc, name):
    return next(p for p in doc["packages"] if p["name"] == name)


def set_part_field(name, field, value):
    """The field of the package named name (a part, not an SPDXID)."""
    def mutate(doc):
        named(doc, name)[field] = value
    return mutate


def share_purls(name, other):
    def mutate(doc):
        named(doc, name)["externalRefs"] = named(doc, other)["externalRefs"]
    return mutate


def set_extracted(ref, text):
    def mutate(doc):
        next(e for e in doc["hasExtractedLicensingInfos"] if e["licenseId"] == ref)[
            "extractedText"] = text
    return mutate


def drop_package(name):
    def mutate(doc):
        ident = named(doc, name)["SPDXID"]
        doc["packages"] = [p for p in doc["packages"] if p["SPDXID"] != ident]
        doc["relationships"] = [r for r in doc["relationships"]
                                if ident not in (r["spdxElementId"], r["relatedSpdxElement"])]
    return mutate


def drop_contains(name):
    def mutate(doc):
        ident = named(doc, name)["SPDXID"]
        doc["relationships"] = [r for r in doc["relationships"] if not (
            r["relationshipType"] == "CONTAINS" and r["relatedSpdxElement"] == ident)]
    return mutate


def set_field(spdx_id, field, value):
    def mutate(doc):
        next(p for p in doc["packages"] if p["SPDXID"] == spdx_id)[field] = value
    return mutate


def add_relationship(doc):
    doc["relationships"].append({"spdxElementId": "SPDXRef-Package-trenvik",
                                 "relationshipType": "STATIC_LINK",
                                 "relatedSpdxElement": "SPDXRef-Nowhere"})


def drop_notice(head):
    """The notices of a page without one part's notice: from its heading
    line, head, to the next part's heading or the comment's end."""
    def mutate(text):
        pattern = (rf"\n\n{re.escape(head)}:\n\n.*?(?=\n\n[^\n]+ [0-9][^\n]*:\n\n|\n-->)")
        if not re.search(pattern, text, re.S):
            raise AssertionError(f"the fixture has no notice headed {head!r}")
        return re.sub(pattern, "", text, count=1, flags=re.S)
    return mutate


def linked_version(component, version):
    def mutate(text):
        doc = json.loads(text)
        next(c for c in doc["components"] if c["component"] == component)["version"] = version
        return json.dumps(doc)
    return mutate


def linked_without(component):
    def mutate(text):
        doc = json.loads(text)
        doc["components"] = [c for c in doc["components"] if c["component"] != component]
        return json.dumps(doc)
    return mutate


def another(version):
    """A version next to the given one: its last number one more."""
    return re.sub(r"[0-9]+(?=[^0-9]*$)", lambda m: str(int(m.group(0)) + 1), version, count=1)


def found(pattern, text):
    """The first group of pattern in text, or "" where it is not there."""
    m = re.search(pattern, text, re.M)
    return m.group(1) if m else ""


def installed(package, field):
    """A field of an installed package, or "" where dpkg has no such package."""
    done = subprocess.run(["dpkg-query", "-W", f"-f=${{{field}}}", package],
                          capture_output=True, text=True)
    return done.stdout.strip() if done.returncode == 0 else ""


def file_text(path):
    try:
        with open(path, encoding="utf-8") as f:
            return f.read()
    except OSError:
        return ""


# The versions of what the downloads link, as this machine has them: each
# download must name these, so the cases find them there whatever update
# of Debian 12 is installed. glibc is the native amd64 one; the Windows
# runtimes are of the gcc that gcc-mingw-w64's Built-Using names (each of
# its packages names the same); Emscripten's bundled libraries give their
# versions in its own tree. Taken at load, where one that is missing only
# fails a run of the cases (main), not the sibling that borrows helpers.
GLIBC = installed("libc6-dev:amd64", "source:Version")
MINGW_GCC = found(r"\bgcc-[0-9]+ \(= ([^)]+)\)",
                  installed("gcc-mingw-w64-x86-64-win32", "Built-Using"))
EMSCRIPTEN = found(r"^(?:[0-9]+:)?([0-9.]*[0-9])", installed("emscripten", "source:Version"))
EMSCRIPTEN_TREE = "/usr/share/emscripten/system/lib"
MUSL = found(r"^([0-9.]+)", file_text(f"{EMSCRIPTEN_TREE}/libc/musl/VERSION"))
LLVM = found(r"based on release ([0-9.]*[0-9])",
             file_text(f"{EMSCRIPTEN_TREE}/libcxxabi/readme.txt"))
INSTALLED = {"glibc (libc6-dev:amd64)": GLIBC, "gcc (gcc-mingw-w64's Built-Using)": MINGW_GCC,
             "Emscripten": EMSCRIPTEN, "Emscripten's musl": MUSL, "Emscripten's LLVM": LLVM}

COPYRIGHT = "./usr/share/doc/trenvik/copyright"
# (kind, what is changed, mutation, a word the refusal must carry)
CASES = [
    ("page", "download", replace_once(f"Trenvik {VERSION}, a web page", "Trenvik 0.0.1, a web page"),
     "gives its version as 0.0.1"),
    ("page", "download", replace_once("SOFTWARE OR THE USE OR OTHER DEALINGS IN THE SOFTWARE.",
                                      "", after="\nmusl "), "notice of musl"),
    ("page", "download", replace_once(f"musl {MUSL}:", f"musl {another(MUSL)}:"), "names musl"),
    ("page", "download", replace_once("Permission is hereby granted", "Permission is granted"),
     "Trenvik's own MIT licence"),
    ("tarball", "download", replace_once("02110-1301 USA", ""), "notice of glibc"),
    ("tarball", "download", replace_once(f"glibc {GLIBC}", "glibc 2.36-8cross1"),
     "names glibc"),
    ("tarball", "download", replace_once("Written offer", "An offer"),
     "no written offer for glibc's source, and no source beside it"),
    ("tarball", "download", in_words("last time we distribute", "time we made"),
     "lacks three years from the last distribution"),
    ("tarball", "download", replace_once("All code incorporated from 4.4 BSD",
                                         "All code from 4.4 BSD"), "notice of glibc"),
    ("tarball", "download", replace_once("compiled by clang, which is no work based on GCC, "
                                         "and so", "compiled by GCC, and so"), "wrong compiler"),
    ("zip", "download", replace_once("compiled by GCC", "compiled by clang"), "wrong compiler"),
    ("tarball", "linked", linked_version("glibc", "2.36-8"), "linked.json is stale"),
    ("tarball", "linked", linked_without("libgcc"), "linked.json is stale"),
    ("tarball", "sbom", sbom(set_field("SPDXRef-Download", "licenseDeclared",
                                       "MIT AND LicenseRef-unknown")), "LicenseRef-unknown"),
    ("tarball", "sbom", sbom(set_field("SPDXRef-Download", "licenseDeclared", "MIT WITH GPL-2.0")),
     "no SPDX expression"),
    ("tarball", "sbom", sbom(add_relationship), "which no element has"),
    ("tarball", "sbom", sbom(glibc_purl("pkg:deb/debian/glibc@2.36 9?arch=source")),
     "unescaped space"),
    # A qualifier without a value, or with an unescaped space or '?'.
    ("tarball", "sbom", sbom(edit_glibc_purl("?arch=source", "?arch=")),
     "qualifier arch without a value"),
    ("tarball", "sbom", sbom(edit_glibc_purl("distro=debian-12", "distro=debian 12")),
     "unescaped space"),
    ("tarball", "sbom", sbom(edit_glibc_purl("distro=debian-12", "distro=debian?12")),
     "unescaped '?'"),
    # The colon of a version's epoch, or of a URL, is never escaped.
    ("tarball", "sbom", sbom(edit_glibc_purl("%2B", "+")), "not canonical"),
    ("tarball", "sbom", sbom(edit_purl("pkg:generic/trenvik@", "=https:", "=https%3A")),
     "not canonical"),
    # Licence ids that SPDX does not know.
    ("tarball", "sbom", sbom(set_field("SPDXRef-Package-trenvik", "licenseDeclared", "MTI")),
     "no SPDX expression"),
    ("tarball", "sbom", sbom(set_field("SPDXRef-Download", "licenseDeclared",
                                       "MIT AND GPL-2.0-or-latr")), "no SPDX expression"),
    ("tarball", "sbom", sbom(relate_to_itself), "related to itself"),
    ("tarball", "sbom", sbom(created_in("+14:00")), "created time in UTC"),
    # A home page that ends in '/' joined with a '/' once more.
    ("tarball", "sbom", sbom(edit_field("SPDXRef-Source", "downloadLocation", "/trenvik-",
                                        "//trenvik-")), "doubled slash"),
    ("tarball", "sbom", sbom(edit_purl("pkg:generic/trenvik@", "%2Ftrenvik-", "%2F%2Ftrenvik-")),
     "doubled slash"),
    ("tarball", "download", replace_once(f"/trenvik-{VERSION}-source.tar.gz",
                                         f"//trenvik-{VERSION}-source.tar.gz"), "doubled slash"),
    # What SPDX's schema says: a relationship type it lists, a boolean.
    ("tarball", "sbom", sbom(set_relationship_type("STATIC_LINK", "LINKS_STATICALLY")),
     "SPDX 2.3's JSON schema"),
    ("tarball", "sbom", sbom(set_field("SPDXRef-Source", "filesAnalyzed", "no")),
     "SPDX 2.3's JSON schema"),
    ("tarball", "sbom", sbom(glibc_purl("pkg:deb/debian/glibc@2.36-8?arch=source")),
     "has no purl pkg:deb/debian/glibc"),
    ("tarball", "sbom", sbom(drop_relationship("GENERATED_FROM")), "GENERATED_FROM"),
    ("tarball", "sbom", sbom(drop_relationship("STATIC_LINK")), "SBOM links"),
    ("tarball", "sbom", sbom(lambda doc: doc["creationInfo"].update(
        creators=["Tool: trenvik-notices.py"])), "creator tool"),
    ("tarball", "sbom", sbom(lambda doc: doc.pop("documentNamespace")), "documentNamespace"),
    # gcc's runtimes by the source of their code, gcc-12, not by the
    # packaging-only gcc-mingw-w64 that built them.
    ("zip", "sbom", sbom(edit_purl("pkg:deb/debian/gcc-12@",
                                   f"gcc-12@{MINGW_GCC.replace('+', '%2B')}",
                                   "gcc-mingw-w64@25.2")), "has no purl pkg:deb/debian/gcc-12"),
    ("zip", "download", replace_once(f"libgcc {MINGW_GCC}", "libgcc 25.2"), "names libgcc"),
    # Members under terms of their own: soft-fp's LGPL.
    ("tarball", "download", replace_once("letf2.o, ", ""), "libgcc's letf2.o is also under"),
    ("tarball", "download", replace_once("gives you unlimited\n permission", "gives\n permission"),
     "does not quote the LGPL-2.1-or-later WITH GCC-exception-2.0 terms"),
    ("tarball", "sbom", sbom(set_part_field("libgcc", "licenseDeclared",
                                            "GPL-3.0-or-later WITH GCC-exception-3.1")),
     "licence lacks LGPL-2.1-or-later WITH GCC-exception-2.0"),
    ("zip", "sbom", sbom(set_part_field("libgcc", "licenseDeclared",
                                        "GPL-3.0-or-later WITH GCC-exception-3.1 AND "
                                        "LGPL-2.1-or-later WITH GCC-exception-2.0")),
     "licence has LGPL-2.1-or-later WITH GCC-exception-2.0"),
    # Each library of the page is its own package, in the page.
    ("page", "sbom", sbom(share_purls("compiler-rt", "Emscripten's libc++")),
     "share the purl"),
    ("page", "sbom", sbom(edit_purl(f"pkg:github/llvm/llvm-project@llvmorg-{LLVM}#libcxx",
                                    LLVM, another(LLVM))), "no purl of its own version"),
    # compiler-rt's stack_ops.o, the one member of it the page takes, is
    # under MIT OR NCSA (Debian's copyright file), not the Apache licence
    # with the LLVM exception, and its notice must be carried.
    ("page", "download", drop_notice(f"compiler-rt {LLVM}"),
     "the notice of compiler-rt's stack_ops.o lacks its Copyright line"),
    ("page", "download", replace_once(f"compiler-rt {LLVM}: MIT OR NCSA",
                                      f"compiler-rt {LLVM}: Apache-2.0 WITH LLVM-exception"),
     "it gives compiler-rt as Apache-2.0 WITH LLVM-exception; with stack_ops.o its licence "
     "is (MIT OR NCSA)"),
    ("page", "sbom", sbom(set_part_field("compiler-rt", "licenseDeclared",
                                         "Apache-2.0 WITH LLVM-exception")),
     "compiler-rt is declared Apache-2.0 WITH LLVM-exception; its licence is (MIT OR NCSA)"),
    # musl is Emscripten's copy, named by Emscripten's tree, not upstream's.
    ("page", "sbom", sbom(set_part_field("musl", "externalRefs", [
        {"referenceCategory": "PACKAGE-MANAGER", "referenceType": "purl",
         "referenceLocator": f"pkg:generic/musl@{MUSL}?download_url=https:%2F%2Fmusl.libc.org%2F"
                             f"releases%2Fmusl-{MUSL}.tar.gz"}])),
     "musl is Emscripten's copy, whose purl is "
     f"pkg:github/emscripten-core/emscripten@{EMSCRIPTEN}#"),
    ("page", "sbom", sbom(edit_purl("pkg:github/emscripten-core/emscripten@", f"@{EMSCRIPTEN}",
                                    f"@{another(EMSCRIPTEN)}")), "musl is Emscripten's copy"),
    ("page", "sbom", sbom(drop_contains("compiler-rt")), "does not CONTAIN compiler-rt"),
    ("tarball", "sha256", lambda text: text.replace("  ", " "), ".sha256"),
    ("deb", "control", replace_once("glibc (= ", "glibc (= 0:"), "Built-Using"),
    ("deb", "download", in_words("trenvik@example.org the complete",
                                     "someone@example.org the complete"), "Maintainer"),
    # The offer: it names the glibc it offers, at an address the world can
    # mail, which is the Maintainer's.
    ("tarball", "download", in_words(f"source code of glibc {GLIBC},",
                                         "source code of glibc,"), "lacks glibc's version"),
    ("tarball", "download", in_offer(GLIBC, "the same version"),
     "lacks glibc's version"),
    ("tarball", "download", in_words("trenvik@example.org the complete",
                                         "trenvik@localhost the complete"),
     "lacks a mail address on a domain the world can mail"),
    ("deb", "control", replace_once("Maintainer: Trenvik developers <trenvik@example.org>",
                                    "Maintainer: Trenvik developers"),
     "Maintainer 'Trenvik developers' has no mail address"),
    # Built-Using: what dpkg gives, each source once, nothing more.
    ("deb", "control", replace_once(f"Built-Using: glibc (= {GLIBC})",
                                    f"Built-Using: glibc (= {GLIBC}), "
                                    "gcc-12 (= 12.2.0-14)"), "Built-Using"),
    ("deb", "control", replace_once(f"Built-Using: glibc (= {GLIBC})",
                                    f"Built-Using: glibc (= {GLIBC}), "
                                    f"glibc (= {GLIBC})"), "Built-Using"),
    ("deb", "control", replace_once(f"Built-Using: glibc (= {GLIBC})\n", ""),
     "Built-Using"),
    ("deb", "control", replace_once(f"Built-Using: glibc (= {GLIBC})\n",
                                    f"Built-Using: glibc (= {GLIBC})\n"
                                    f"Static-Built-Using: glibc (= {GLIBC})\n"),
     "Static-Built-Using"),
    # The tarball's LGPL-2.1, whole: not cut short, not empty.
    ("tarball", "member:share/doc/trenvik/LGPL-2.1", lambda text: text[:len(text) // 2],
     "LGPL-2.1"),
    ("tarball", "member:share/doc/trenvik/LGPL-2.1", lambda text: "", "LGPL-2.1"),
    ("zip", "download", replace_once("Copyright 2009-2016 the mingw-w64 project", ""),
     "Copyright line"),
    ("zip", "download", replace_once("2. No Weakening of GCC Copyleft.", ""), "notice of lib"),
    ("zip", "download", replace_once(f"trenvik.exe {VERSION}", "trenvik.exe"), "version"),
    # The Windows notices name libssp. (The exes take no gdtoa member now,
    # so no copy can drop one of their own copyright lines.)
    ("zip", "download", replace_once(f"libssp {MINGW_GCC}:", "stack protector:"),
     f"it names libssp [], dpkg says {MINGW_GCC}"),
    # What the checker compares with facts of its own. A LicenseRef's text
    # is the notice it stands for.
    ("zip", "sbom", sbom(set_extracted("LicenseRef-pformat", "see the source")),
     "the text of LicenseRef-pformat is not mingw-w64 runtime's Keith-Marshall notice"),
    # The offer: Trenvik's source of this version, for the cost of sending.
    ("tarball", "download", in_offer(f"trenvik-{VERSION}-source.tar.gz", "trenvik-0.9.0-source.tar.gz"),
     f"the written offer names trenvik-0.9.0-source.tar.gz; this is version {VERSION}"),
    ("tarball", "download", in_words("for no more than the cost of sending it",
                                     "for a fee of 100 EUR"), "the written offer asks 'fee'"),
    ("tarball", "download", in_words("for no more than the cost of sending it",
                                     "for no more than the cost of sending it, plus 100 EUR"),
     "the written offer asks 'EUR'"),
    ("tarball", "download", in_words("for no more than the cost of sending it",
                                     "at our own terms"),
     "the offer lacks the cost-only terms"),
    ("tarball", "download", in_offer(f"trenvik-{VERSION}-source.tar.gz", "the source tarball"),
     f"lacks Trenvik's own source, trenvik-{VERSION}-source.tar.gz"),
    # Each part's licence, by the checker's own table.
    ("page", "sbom", sbom(set_part_field("Emscripten", "licenseDeclared", "MIT")),
     "Emscripten is declared MIT; its licence is (MIT OR NCSA)"),
    ("tarball", "sbom", sbom(set_part_field("glibc", "licenseDeclared",
                                            "LGPL-2.1-only AND BSD-3-Clause")),
     "glibc is declared LGPL-2.1-only AND BSD-3-Clause"),
    ("zip", "sbom", sbom(set_part_field("mingw-w64 runtime", "licenseDeclared",
                                        "ZPL-2.1 AND LicenseRef-pformat")),
     "mingw-w64 runtime is declared"),
    ("tarball", "sbom", sbom(set_field("SPDXRef-Download", "licenseDeclared",
                                       "MIT AND LGPL-2.1-or-later")), "the download is declared"),
    # Each downloadLocation is of the source installed.
    ("tarball", "sbom", sbom(set_part_field("glibc", "downloadLocation",
                                            "https://snapshot.debian.org/package/glibc/2.36-8/")),
     "glibc's downloadLocation is https://snapshot.debian.org/package/glibc/2.36-8/"),
    # A release links the native glibc, never the cross toolchain's.
    ("arm64", "cross", None, "the link took the cross toolchain's glibc"),
    ("deb", "control", replace_once("Built-Using: glibc (= ",
                                    "Built-Using: cross-toolchain-base (= 66), glibc (= "),
     "it names cross-toolchain-base"),
    # The source tarball's SBOM gives the licence of everything in it.
    ("source", "sbom", sbom(set_field("SPDXRef-Download", "licenseDeclared", "MIT")),
     "the source tarball is declared MIT"),
    ("source", "sbom", sbom(drop_package("tests/data/spdx-2.3/*")),
     "holds tests/data/spdx-2.3/, and no package it CONTAINS names that folder under CC-BY-3.0"),
    ("source", "sbom", sbom(set_part_field("tests/data/purl/*", "attributionTexts", [])),
     "with the credit to the purl authors"),
]


# The checker's purl reading beyond the purl standard's own cases:
# (purl, whether an SBOM may carry it). An SBOM's purl must be canonical,
# so each refused one differs from its canonical form in one thing.
PURLS = [
    ("pkg:deb/debian/glibc@2.36-9%2Bdeb12u15?arch=source&distro=debian-12", True),
    ("pkg:deb/debian/llvm-toolchain-14@1:14.0.6-12?arch=source", True),
    ("pkg:generic/trenvik@1.0.0?download_url=https:%2F%2Fexample.org%2Ft.deb", True),
    ("pkg:github/llvm/llvm-project@llvmorg-13.0.0#libcxx", True),
    # A colon is never percent-encoded, in a version or in a qualifier.
    ("pkg:deb/debian/llvm-toolchain-14@1%3A14.0.6-12?arch=source", False),
    ("pkg:generic/trenvik@1.0.0?download_url=https%3A%2F%2Fexample.org%2Ft.deb", False),
    # Everything else outside letters, digits and .-_~ is.
    ("pkg:generic/trenvik@1.0.0?download_url=https://example.org/t.deb", False),
    ("pkg:deb/debian/glibc@2.36-9+deb12u15?arch=source", False),
    ("pkg:deb/debian/glibc@2.36 9", False),
    ("pkg:deb/debian/glibc@2.36?arch=source&distro=debian 12", False),
    ("pkg:deb/debian/glibc@2.36?arch=source&distro=debian?12", False),
    ("pkg:deb/debian/glibc@2.36%2", False),
    ("pkg:deb/debian/glibc@2.36%FF", False),
    # Qualifiers: each with a value, a lowercase key once, sorted by key.
    ("pkg:deb/debian/glibc@2.36?arch=", False),
    ("pkg:deb/debian/glibc@2.36?arch", False),
    ("pkg:deb/debian/glibc@2.36?Arch=source", False),
    ("pkg:deb/debian/glibc@2.36?arch=source&arch=all", False),
    ("pkg:deb/debian/glibc@2.36?distro=debian-12&arch=source", False),
    # Lowercase type, and lowercase names where the type says so.
    ("pkg:DEB/debian/glibc@2.36", False),
    ("pkg:deb/Debian/glibc@2.36", False),
    ("pkg://deb/debian/glibc@2.36", False),
    ("pkg:deb/debian/glibc/@2.36", False),
    ("pkg:deb/debian//glibc@2.36", False),
    ("pkg:github/llvm/llvm-project@llvmorg-13.0.0#/libcxx/", False),
    ("deb/debian/glibc@2.36", False),
    ("pkg:deb/debian/@2.36", False),
    ("pkg:1deb/debian/glibc", False),
]
STANDARD_CASES = os.path.join(ROOT, "tests", "data", "purl")


def test_purls():
    """The purl standard's parse and round-trip cases, then the table
    above, against the checker's own purl code."""
    # Imported, its main() is left alone.
    checker = importlib.import_module("download")
    refused = checker.Refused

    def attempt(function, *args):
        try:
            return function(*args)
        except refused:
            return None
    failures = cases = 0
    for path in sorted(glob.glob(os.path.join(STANDARD_CASES, "*-test.json"))):
        with open(path, encoding="utf-8") as f:
            tests = json.load(f)["tests"]
        for t in tests:
            if t["test_type"] == "parse":
                got = attempt(checker.parse_purl, t["input"])
            elif t["test_type"] in ("validate", "roundtrip"):
                parsed = attempt(checker.parse_purl, t["input"])
                got = parsed and checker.canonical_purl(parsed)
            else:
                continue  # build cases are the writer's (packaging/test-purl.py)
            want = None if t["expected_failure"] else t["expected_output"]
            cases += 1
            if got != want:
                print(f"FAIL: {os.path.basename(path)}: {t['test_type']} {t['description']}: "
                      f"{t['input']!r} gives {got!r}, the case wants {want!r}")
                failures += 1
    if not cases:
        print(f"FAIL: no parse cases in {STANDARD_CASES}")
        failures += 1
    for purl, allowed in PURLS:
        got = attempt(checker.sbom_purl, purl) is not None
        if got != allowed:
            print(f"FAIL: purl {purl}: {'accepted' if got else 'refused'}")
            failures += 1
    return failures


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def copy(download, link_map, into):
    """The download with its .sha256 and SBOM, and the map with its
    linked.json, in a folder of their own."""
    os.makedirs(os.path.join(into, "build", "notices"))
    for suffix in ("", ".sha256", ".spdx.json"):
        shutil.copy(download + suffix, into)
    if link_map is None:
        return os.path.join(into, os.path.basename(download)), None
    for name in (os.path.basename(link_map), "linked.json"):
        shutil.copy(os.path.join(os.path.dirname(link_map), name),
                    os.path.join(into, "build", "notices"))
    build = os.path.dirname(os.path.dirname(os.path.abspath(link_map)))
    for found in glob.glob(os.path.join(build, "CMakeFiles", "*", "CMakeCXXCompiler.cmake")):
        os.makedirs(os.path.join(into, "build", os.path.relpath(os.path.dirname(found), build)))
        shutil.copy(found, os.path.join(into, "build", os.path.relpath(found, build)))
    return (os.path.join(into, os.path.basename(download)),
            os.path.join(into, "build", "notices", os.path.basename(link_map)))


def run(download, link_map, *extra):
    args = [CHECK, download] + ([link_map] if link_map else []) + list(extra) + (
        ["--trace"] if download.endswith(".html") else [])
    done = subprocess.run(args, capture_output=True, text=True, timeout=300)
    return done.returncode, done.stdout + done.stderr


# How each kind of download is rewritten, and the member its notices are in.
REWRITE = {"deb": rewrite_deb, "tarball": rewrite_tar, "zip": rewrite_zip,
           "page": rewrite_page, "arm64": rewrite_deb}
MEMBER = {"deb": COPYRIGHT, "tarball": "share/doc/trenvik/copyright",
          "zip": "THIRD-PARTY.txt", "page": None, "arm64": COPYRIGHT, "source": None}


def make_fault(kind, what, mutate, download, link_map):
    """One case's fault, made in a copy; its .sha256 and SBOM then name the
    copy's new SHA-256, so that the fault is all that is wrong with it."""
    old = digest(download)
    if what == "download":
        REWRITE[kind](download, MEMBER[kind], mutate)
    elif what == "control":
        rewrite_deb(download, None, mutate, control=True)
    elif what.startswith("member:"):
        REWRITE[kind](download, what[len("member:"):], mutate)
    elif what == "linked":
        rewrite_file(os.path.join(os.path.dirname(link_map), "linked.json"), mutate)
    elif what == "sbom":
        rewrite_file(download + ".spdx.json", mutate)
    elif what == "sha256":
        rewrite_file(download + ".sha256", mutate)
    elif what == "cross":
        to_cross_glibc(download, link_map)
    else:
        raise AssertionError(f"no fault of the kind {what!r}")
    new = digest(download)
    if new != old:
        for suffix in (".sha256", ".spdx.json"):
            rewrite_file(download + suffix, lambda t: t.replace(old, new))


def judge(given, cases, *extra):
    """The checker on a pristine copy of each download given (kind: the
    download and its link map), which it must pass, and on a copy of one
    with each case's fault, which it must refuse with the case's word in
    its message. Each case is (kind, what is changed, mutation, that word);
    extra goes to every run of the checker. Gives the number of failures."""
    failures = 0
    with tempfile.TemporaryDirectory() as work:
        for kind, (download, link_map) in given.items():
            code, out = run(*copy(download, link_map, os.path.join(work, "pristine-" + kind)), *extra)
            if code != 0:
                print(f"FAIL: the pristine {kind} is refused: {out.strip()}")
                failures += 1
        for n, (kind, what, mutate, expected) in enumerate(cases):
            download, link_map = copy(*given[kind], os.path.join(work, str(n)))
            make_fault(kind, what, mutate, download, link_map)
            code, out = run(download, link_map, *extra)
            ok = code == 1 and expected in out
            print(f"{'ok' if ok else 'FAIL'}: {kind} {what} ({expected}): {out.strip()}")
            failures += not ok
    return failures


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0].replace("\n", " "))
    kinds = [("deb", "MAP"), ("tarball", "MAP"), ("zip", "MAP"), ("page", "TRACE"),
             ("arm64", "MAP")]
    for kind, map_name in kinds:
        parser.add_argument(kind, metavar=kind.upper(), help=f"the {kind} to copy")
        parser.add_argument(f"{kind}_map", metavar=map_name, help="the link of its program")
    parser.add_argument("source", metavar="SOURCE", help="the source tarball")
    args = parser.parse_args()
    given = {kind: (getattr(args, kind), getattr(args, f"{kind}_map")) for kind, _ in kinds}
    given["source"] = (args.source, None)
    failures = test_purls()
    for what, version in INSTALLED.items():
        if not version:
            print(f"FAIL: this machine gives no version of {what}, which the cases need")
            failures += 1
    failures += judge(given, CASES)
    if failures:
        print(f"the download checker: {failures} of its tests failed")
        sys.exit(1)
    print("the download checker: refuses every fault made, passes every pristine download")


if __name__ == "__main__":
    main()
