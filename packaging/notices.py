#!/usr/bin/env python3
"""What a shipped program holds besides Trenvik's own code, and what each
download must say about it. Everything comes from packaging/third-party.json,
packaging/glibc-members.json and the program's own link map, so a notice
cannot go stale.

  notices.py --project PROJECT.json COMMAND ARGS...
PROJECT.json is written by CMake (cmake/Publisher.cmake): the project's
name, version, contact, home page and compiler. Commands:

  scan MAP OUT [--trace] [--own DIR]... [--emcc EMCC] [--modified-glibc]
        reads a GNU ld map (-Wl,-Map) or a wasm-ld trace (-Wl,--trace) and
        writes the components the link took, with versions, to OUT; fails
        in one line on anything the table lacks, and on a glibc member
        packaging/glibc-members.json lacks; --modified-glibc lets a changed
        glibc through with a warning instead
  capture OUT -- CMD...   runs a link, keeping its standard output (the
        trace) in OUT
  copyright LINKED OUT      DEP-5 copyright file for a Linux download
  third-party LINKED OUT    THIRD-PARTY.txt (CRLF) for a Windows zip
  web LINKED PAGE           puts the notices in one comment atop the page
  built-using LINKED        prints the .deb's Built-Using value
  repack-deb LINKED DEB     adds Built-Using to DEB, changing nothing else
  describe LINKED FILE [--into DIR]   writes FILE.sha256 and FILE.spdx.json,
        beside FILE or in DIR
"""
import argparse
import datetime
import hashlib
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import textwrap

from debian.copyright import Copyright
from license_expression import get_spdx_licensing

import linkmap
from linkmap import dpkg_query, owner_of

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_DIR = os.path.dirname(HERE)
TABLE = os.path.join(HERE, "third-party.json")
GLIBC_RECORD = os.path.join(HERE, "glibc-members.json")
# Set by main() from --project: nothing here names the version itself.
PROJECT = {}


def project(key):
    return PROJECT[key]


def source_tarball():
    return f"{project('name')}-{project('version')}-source.tar.gz"


def contact_mail():
    return re.search(r"<([^<>]+)>", project("contact")).group(1)


def contact_name():
    return project("contact").split("<")[0].strip()


def download_url(name):
    return project("homepage").rstrip("/") + "/" + name


def fail(message):
    print(f"{os.path.basename(sys.argv[0])}: {message}", file=sys.stderr)
    sys.exit(1)


def load(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def version_of(row, package, emcc):
    how = row.get("version")
    if how and "file" in how:
        with open(how["file"], encoding="utf-8", errors="replace") as f:
            m = re.search(how["match"], f.read(), re.M)
        if not m:
            fail(f"no version in {how['file']}")
        return m.group(1)
    found = dpkg_query("-W", "-f=${Version}", package) if package else None
    if found:
        return found
    if how and how.get("emcc") and emcc:
        out = subprocess.run([emcc, "--version"], capture_output=True, text=True).stdout
        m = re.search(r"\b(\d+\.\d+\.\d+)\b", out)
        if m:
            return m.group(1)
    fail(f"cannot read the version of {row['component']} ({package})")


def source_of(package):
    """(source package, version, its Built-Using) from dpkg, or Nones."""
    out = dpkg_query("-W", "-f=${source:Package}\t${source:Version}\t${Built-Using}", package)
    if not out:
        return None, None, ""
    parts = (out.split("\t") + ["", ""])[:3]
    return parts[0], parts[1], parts[2]


def glibc_record():
    return load(GLIBC_RECORD)


def glibc_notices(row, members, modified):
    """The notices the glibc members taken carry, per the record, as
    ([(key, notice, the members that carry it)], the LGPL's first; the
    members that carry more than the LGPL)."""
    record = glibc_record()
    unjudged = [h for h, v in record.get("headers", {}).items()
                if not isinstance(v.get("owed"), bool) or not v.get("why")]
    if unjudged:
        fail(f"packaging/glibc-members.json has headers not judged: {', '.join(unjudged)}; "
             f"say under each whether its notice is owed, and why")
    keys, extra, carriers = {"lgpl"}, [], {}
    for what, member in members:
        entry = record["members"].get(member)
        if entry is None and member in record["by_hand"]:
            entry = record["by_hand"][member]["notices"]
        if entry is None:
            if modified:
                continue
            fail(f"the link took {what}, which packaging/glibc-members.json lacks; "
                 f"scan glibc's source again: packaging/scan-glibc.py "
                 f"glibc_<version>.orig.tar.xz build/*/notices/trenvik.map "
                 f"(docs/releasing.md, \"A glibc update\")")
        keys |= set(entry.split())
        for key in set(entry.split()) - {"lgpl"}:
            carriers.setdefault(key, set()).add(member)
            extra.append(member)
    order = ["lgpl"] + sorted(keys - {"lgpl"})
    return ([(k, record["notices"][k], sorted(carriers.get(k, ()))) for k in order],
            sorted(set(extra)))


def glibc_texts(notices, package):
    """Each notice's section of Debian's glibc copyright file, whole, with
    the copyright lines the scan found in the linked members' source, after
    the members that carry it."""
    path = f"/usr/share/doc/{package.split(':')[0]}/copyright"
    with open(path, encoding="utf-8") as f:
        lines = f.read().splitlines()
    texts = []
    for key, notice, carriers in notices:
        start = next((i for i, l in enumerate(lines) if re.search(notice["section"], l)), None)
        if start is None:
            fail(f"{path}: no section matches {notice['section']}")
        end = next((i for i in range(start + 1, len(lines)) if lines[i].startswith("* ")),
                   len(lines))
        body = lines[start:end]
        while body and not body[-1].strip():
            body.pop()
        text = textwrap.dedent("\n".join(l.rstrip() for l in body))
        if notice.get("copyright"):
            text = "\n".join([f"In {', '.join(carriers)}:"] + notice["copyright"] + ["", text])
        texts.append(text)
    return texts


def scan(args):
    link_map, out, trace, modified = args.map, args.out, args.trace, args.modified_glibc
    own = [os.path.realpath(d) for d in args.own]
    emcc = args.emcc
    table = load(TABLE)
    taken = linkmap.taken(link_map, trace)
    if not taken:
        fail(f"{link_map}: no input files found; is it a link map?")
    found = {}
    for file, member in sorted(taken):
        if not os.path.isabs(file):
            continue  # relative to the build folder: Trenvik's own objects
        real = os.path.realpath(file)
        if any(real == d or real.startswith(d + os.sep) for d in own):
            continue
        row = next((r for r in table["components"]
                    if any(re.search(p, real) for p in r["files"])), None)
        what = f"{real}({member})" if member else real
        glibc_row = next(r for r in table["components"] if r["component"] == "glibc")
        if row is None and modified and re.search(glibc_row["modified"], os.path.basename(real)):
            row = glibc_row  # a changed glibc, relinked: see --modified-glibc
        if row is None and re.search(glibc_row["modified"], os.path.basename(real)):
            fail(f"the link took {what}, which packaging/third-party.json lacks; to relink "
                 f"with a changed glibc, configure with -DTRENVIK_MODIFIED_GLIBC=ON "
                 f"(docs/releasing.md, \"Relinking with a changed glibc\")")
        if row is None:
            fail(f"the link took {what}, which packaging/third-party.json lacks")
        package = owner_of(real)
        if row is glibc_row and package is None and modified:
            pass  # given the package of the rest of glibc's files below
        elif "packages" in row:
            if package is None and linkmap.have_dpkg():
                fail(f"the link took {what}, which no Debian package holds")
            if package is not None and not re.search(row["packages"], package.split(":")[0]):
                fail(f"the link took {what} from {package}, which "
                     f"packaging/third-party.json does not list for {row['component']}")
        package = package or row.get("package")
        key = (row["component"], package)
        entry = found.setdefault(key, {"row": row, "package": package, "files": set(),
                                       "members": 0, "taken": []})
        entry["files"].add(real)
        entry["members"] += 1
        entry["taken"].append((what, member or os.path.basename(real)))
    changed = [k for k in found if k[0] == "glibc" and k[1] is None]
    if changed:
        rest = [k for k in found if k[0] == "glibc" and k[1] is not None]
        if not rest:
            fail("the link took a changed glibc alone; which Debian glibc is it made from?")
        entry = found.pop(changed[0])
        found[rest[0]]["files"] |= entry["files"]
        found[rest[0]]["taken"] += entry["taken"]
        found[rest[0]]["members"] += entry["members"]
    if modified:
        print("notices.py: warning: --modified-glibc (TRENVIK_MODIFIED_GLIBC): the glibc "
              "linked may hold code whose notices this download lacks", file=sys.stderr)
    if trace:
        for row in table["components"]:
            if row.get("with_trace") and not any(k[0] == row["component"] for k in found):
                found[(row["component"], row["package"])] = {
                    "row": row, "package": row["package"], "files": set(), "members": 0,
                    "taken": []}
    linked = []
    for (component, package), entry in sorted(found.items()):
        row = entry["row"]
        source, source_version, built_using = source_of(package) if package else (None, None, "")
        uses = {}
        if "built_using" in row and source:
            # The package's own source, and what its own Built-Using names.
            uses[source] = source_version
            for name, version in re.findall(r"([a-z0-9.+-]+) \(= ([^)]+)\)", built_using):
                if name in row["built_using"]:
                    uses[name] = version
        offer = row.get("source_offer")
        packaged_by = None
        if offer in uses and source != offer:
            # A cross package (libc6-dev-arm64-cross): its source is
            # cross-toolchain-base, a packaging-only source; the code
            # inside is glibc's, of the version its Built-Using names.
            packaged_by = [source, source_version]
            source, source_version = offer, uses[offer]
        if row.get("code_from") and source:
            traced = code_source(row["code_from"], package, source, source_version, built_using)
            if traced != (source, source_version):
                packaged_by = [source, source_version]
            source, source_version = traced
        item = {
            "component": component,
            "package": package,
            # The version of what is inside: for a cross package, that of
            # the source it was built from, not the package's own.
            "version": uses[offer] if offer in uses else source_version
            if row.get("code_from") and source else version_of(row, package, emcc),
            "source": source,
            "source_version": source_version,
            "license": row["license"],
            "notice": row["notice"],
            "files": sorted(entry["files"]),
            "members": entry["members"],
        }
        if "purl" in row:
            item["purl"] = row["purl"]
        if "copy_in" in row:
            item["copy_in"] = row["copy_in"].replace("{version}", item["version"])
        if "cpe" in row:
            item["cpe"] = row["cpe"].replace("{upstream}", item["version"].split("-")[0])
        if not row["notice"]:
            why = row["why_not"]
            item["why_not"] = why.get(project("compiler"), why.get("*")) \
                if isinstance(why, dict) else why
        item["texts"] = [read_text(t, package) for t in as_list(row.get("text"))]
        item["text_names"] = [t.get("as", t.get("license", row["license"]))
                              for t in as_list(row.get("text"))]
        if row.get("member_copyright"):
            item["texts"] = member_copyright(row, entry["taken"], item["texts"])
        if row.get("member_notices"):
            notices, extra = glibc_notices(row, entry["taken"], modified)
            item["texts"] = glibc_texts(notices, package)
            item["text_names"] = [n["license"] for _, n, _ in notices]
            item["license"] = " AND ".join(dict.fromkeys(n["license"] for _, n, _ in notices))
            item["notice_members"] = extra
        if packaged_by:
            item["packaged_by"] = packaged_by
        terms = member_terms(row, entry["taken"])
        if terms:
            item["member_terms"] = terms
            item["license"] = with_member_terms(item["license"], terms)
        if "why_text" in row:
            item["why_text"] = read_text(row["why_text"], package)
        if uses:
            item["built_using"] = sorted(f"{n} (= {v})" for n, v in uses.items())
        if offer in uses:
            item["source_offer"] = [offer, uses[offer]]
        linked.append(item)
    with open(out, "w", encoding="utf-8") as f:
        json.dump({"components": linked}, f, indent=1, sort_keys=True)
        f.write("\n")


def code_source(pattern, package, source, version, built_using):
    """(source, version) the code of a package comes from: its own source
    where that matches pattern; else the one source its Built-Using names
    that does. A cross or mingw-w64 gcc is built from a packaging-only
    source (gcc-12-cross, gcc-mingw-w64) whose Built-Using names gcc-12."""
    if re.search(pattern, source):
        return source, version
    named = [(n, v) for n, v in re.findall(r"([a-z0-9.+-]+) \(= ([^)]+)\)", built_using)
             if re.search(pattern, n)]
    if len(named) != 1:
        fail(f"{package} is built from {source} {version}, and its Built-Using names "
             f"{'no' if not named else 'more than one'} source matching {pattern}: "
             f"which source is its code from?")
    return named[0]


def member_copyright(row, taken, texts):
    """The notice texts of a library whose DEP-5 file sums its members'
    copyright lines up, each licence's text after the lines of the members
    the link took under it, from their own source files, in place of the
    summary."""
    record = row["member_copyright"]
    members = sorted({m for _, m in taken if re.search(record["members"], m)})
    unknown = [m for m in members if not any(re.search(g["members"], m) for g in record["lines"])]
    if unknown:
        fail(f"the link took {', '.join(unknown)} of {row['component']}, whose copyright lines "
             f"packaging/third-party.json lacks (member_copyright): add them from its source")
    out = []
    for where, text in zip(as_list(row.get("text")), texts):
        groups = [(g, [m for m in members if re.search(g["members"], m)])
                  for g in record["lines"] if g["license"] == where.get("license")]
        groups = [(g, taken_here) for g, taken_here in groups if taken_here]
        if groups:
            # The licence text alone, without the DEP-5 file's summed-up
            # Copyright lines that dep5_notice put before it.
            body = text.split("\n\n", 1)[1] if text.startswith("Copyright ") else text
            lines = []
            for g, taken_here in groups:
                lines += wrap(f"In {', '.join(taken_here)}:", "") + g["copyright"] + [""]
            text = "\n".join(lines) + body
        out.append(text)
    return out


def member_terms(row, taken):
    """The terms that some members of a library carry besides the library's
    own, by their file headers, each with the members the link took."""
    terms = []
    for term in row.get("member_terms", []):
        members = sorted({m for _, m in taken if re.search(term["members"], m)})
        if members:
            terms.append({"license": term["license"], "what": term["what"],
                          "why_not": term["why_not"], "members": members})
    return terms


def with_member_terms(licence, terms):
    """A library's SPDX licence joined to its members' terms. AND binds
    tighter than OR, so each choice ("MIT OR NCSA") is bracketed first, or
    the terms would join its last alternative alone."""
    return " AND ".join(f"({e})" if " OR " in e else e
                        for e in [licence] + [t["license"] for t in terms])


def as_list(value):
    return value if isinstance(value, list) else ([value] if value else [])


# ------------------------------------------------------------ notice texts

def read_text(where, package=None):
    """A notice as plain lines, from a file, a span of it, or a DEP-5 file."""
    path = where["file"].replace("{package}", (package or "").split(":")[0])
    if not os.path.isabs(path):
        path = os.path.join(SOURCE_DIR, path)
    with open(path, encoding="utf-8") as f:
        lines = f.read().splitlines()
    if "license" in where:
        return dep5_notice(path, where["license"], where.get("copyright_of"))
    if "from" in where:
        start = next((i for i, l in enumerate(lines) if re.search(where["from"], l)), None)
        if start is None:
            fail(f"{path}: no line matches {where['from']}")
        end = next((i for i in range(start, len(lines)) if re.search(where["to"], lines[i])), None)
        if end is None:
            fail(f"{path}: no line matches {where['to']}")
        # A span of a DEP-5 field: its " ." lines are blank lines.
        lines = ["" if l.strip() == "." else l for l in lines[start:end + 1]]
        indent = min(len(l) - len(l.lstrip()) for l in lines if l.strip())
        lines = [l[indent:].rstrip() for l in lines]
    return "\n".join(lines).strip("\n")


def dep5_notice(path, license_name, copyright_of):
    """A licence's text from a DEP-5 file, after the Copyright lines of the
    Files paragraph that carries it (or of the one for copyright_of)."""
    with open(path, encoding="utf-8") as f:
        dep5 = Copyright(f, strict=False)
    paragraphs = [*dep5.all_files_paragraphs(), *dep5.all_license_paragraphs()]
    text = next((p for p in paragraphs if p.license and p.license.synopsis == license_name
                 and p.license.text.strip()), None)
    if text is None:
        fail(f"{path}: no text for License: {license_name}")
    holder = text if copyright_of is None else next(
        (p for p in dep5.all_files_paragraphs() if p.files == (copyright_of,)), None)
    holders = [f"Copyright {h.strip()}"
               for h in (getattr(holder, "copyright", None) or "").splitlines() if h.strip()]
    return "\n".join(holders + ([""] if holders else [])
                     + text.license.text.splitlines()).strip("\n")


# ----------------------------------------------------------------- outputs

def components(linked_path):
    """The components a link took; "-" for a download that holds none."""
    return [] if linked_path == "-" else load(linked_path)["components"]


def parts_list(parts, bullet):
    """Each part: its version and licence, where it comes from, and why it
    needs no notice where it needs none."""
    indent = " " * len(bullet)
    lines = []
    for c in parts:
        source = f", Debian source {c['source']} {c['source_version']}" if c["source"] else ""
        if c.get("packaged_by"):
            source = (f" (Debian source {' '.join(c['packaged_by'])}), built from "
                      f"Debian source {c['source']} {c['source_version']}")
        lines += [f"{bullet}{c['component']} {c['version']}: {c['license']}"]
        lines += wrap(f"from {c['package']}{source}", indent)
        if c.get("copy_in"):
            lines += wrap(f"It is {c['copy_in']}.", indent)
        if c.get("notice_members"):
            lines += wrap(f"Beyond the LGPL, {', '.join(c['notice_members'])} carry the "
                          "notices quoted below.", indent)
        if not c["notice"]:
            lines += wrap(f"No notice needed: {c['why_not']}.", indent)
        for term in c.get("member_terms", []):
            lines += wrap(f"{', '.join(term['members'])}, {term['what']}, are also under "
                          f"{term['license']}, by their file headers. No notice needed: "
                          f"{term['why_not']}.", indent)
    return lines


def offer_lines(c):
    # LGPL-2.1 section 6 asks for every material needed to relink: the
    # library's source and the program's own, both under the one offer.
    name, version = c["source_offer"]
    home = project("homepage")
    return wrap(
        f"Written offer for the source of the GNU C Library and of Trenvik (LGPL-2.1, "
        f"section 6c): for at least three years after the last time we distribute this "
        f"download, {contact_name()} will give anyone who asks at {contact_mail()} the "
        f"complete source code of {name} {version}, the GNU C Library built into this "
        f"program, and Trenvik's own source of this version, {source_tarball()}, which "
        f"relinks the program with a changed library, for no more than the cost of sending "
        f"it. The first is Debian's {name} source package, version {version}, also at "
        f"https://snapshot.debian.org/package/{name}/{version}/ ; the second is also "
        f"{download_url(source_tarball())}, published at {home} beside this download.",
        "")


def wrap(text, indent):
    return textwrap.wrap(text, 72, initial_indent=indent, subsequent_indent=indent,
                         break_on_hyphens=False, break_long_words=False)


def dep5_body(text_lines):
    return [" " + l if l.strip() else " ." for l in text_lines]


def write(path, text, crlf=False):
    if crlf:
        text = text.replace("\n", "\r\n")
    with open(path, "w", encoding="utf-8", newline="") as f:
        f.write(text)


def licence_texts(parts):
    """[(SPDX expression, DEP-5 name, text lines)] for Trenvik's licence and
    every licence of a part, each once, each text from the build machine."""
    table = load(TABLE)
    licensing = get_spdx_licensing()
    used = {"MIT": None}
    for c in parts:
        for spdx in [c["license"]] + [t for t in c.get("text_names", [])
                                      if not t.startswith("LicenseRef-")]:
            # Each licence of the expression, an exception kept with the
            # licence it goes with, as the table's DEP-5 names are.
            for one in licensing.license_symbols(licensing.parse(spdx), decompose=False):
                used.setdefault(str(one), c["package"])
    out = []
    for spdx, package in used.items():
        entry = table["licenses"].get(spdx)
        if entry is None:
            fail(f"packaging/third-party.json has no DEP-5 paragraph for {spdx}")
        text = []
        for part in as_list(entry["text"]):
            if isinstance(part, str):
                text.append(part)
            else:
                text += read_text(part, package).splitlines()
        out.append((spdx, entry["dep5"], text))
    return out


def copyright_file(args):
    parts = components(args.linked)
    comment = ["The program is linked statically. Besides Trenvik's own code it",
               "holds parts of:", ""] + parts_list(parts, "  - ")
    for c in parts:
        if "source_offer" in c:
            comment += [""] + offer_lines(c)
    for c in parts:
        for text in c["texts"]:
            comment += ["", f"{c['component']} {c['version']}:", ""] + text.splitlines()
    licences = licence_texts(parts)
    # The one Files paragraph covers the whole package, and so the program
    # with what its link took: its License names every licence of it.
    expression = " and ".join(dep5 for _, dep5, _ in licences)
    files_comment = wrap("Trenvik's own files are under the Expat licence; the program in "
                         "usr/bin also holds the parts listed in the header, under the "
                         "other licences named here.", "") if parts else []
    out = [
        "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/",
        f"Upstream-Name: {project('name')}",
        f"Upstream-Contact: {project('contact')}",
        f"Source: {project('homepage')}",
        f"Comment: {comment[0]}",
    ] + dep5_body(comment[1:]) + [
        "",
        "Files: *",
        f"Copyright: 2026 {contact_name()}",
        f"License: {expression}",
    ]
    if files_comment:
        out += [f"Comment: {files_comment[0]}"] + dep5_body(files_comment[1:])
    for _, dep5, text in licences:
        out += ["", f"License: {dep5}"] + dep5_body(text)
    write(args.out, "\n".join(out) + "\n")


def third_party(args):
    parts = components(args.linked)
    name = f"{project('name')}.exe {project('version')}"
    out = [f"Third-party code in {name}", "=" * 40, "",
           f"{project('name')}.exe is linked statically. Besides Trenvik's own code (MIT,",
           "see LICENSE.txt) it holds parts of:", ""] + parts_list(parts, "- ")
    for c in parts:
        for text_name, text in zip(c["text_names"], c["texts"]):
            out += ["", "", f"{c['component']} {c['version']} ({text_name})", "-" * 40, ""] \
                + text.splitlines()
    for text in sorted({c["why_text"] for c in parts if "why_text" in c}):
        names = sorted(c["component"] for c in parts if c.get("why_text") == text)
        names = " and ".join([", ".join(names[:-1]), names[-1]] if len(names) > 2 else names)
        out += ["", "", f"{names}: the exception", "-" * 40, ""] + text.splitlines()
    write(args.out, "\n".join(out) + "\n", crlf=True)


def web(args):
    parts = components(args.linked)
    page_path = args.page
    with open(page_path, encoding="utf-8") as f:
        page = f.read()
    if "<!--\nTrenvik " in page:
        fail(f"{page_path}: already has its notices")
    license_text = read_text(load(TABLE)["trenvik"]["text"])
    version = project("version")
    lines = [f"Trenvik {version}, a web page built with Emscripten. It holds parts of:", ""]
    lines += parts_list(parts, "  - ")
    lines += ["", f"Trenvik {version}:", ""] + license_text.splitlines()
    for c in parts:
        for text in c["texts"]:
            lines += ["", f"{c['component']} {c['version']}:", ""] + text.splitlines()
    comment = "\n".join(lines).replace("--", "- -")
    doctype, rest = page.split("\n", 1)
    if not doctype.lower().startswith("<!doctype"):
        fail(f"{page_path}: does not start with its doctype")
    write(page_path, f"{doctype}\n<!--\n{comment}\n-->\n{rest}")


def built_using(linked_path):
    uses = sorted({u for c in components(linked_path) for u in c.get("built_using", [])})
    return ", ".join(uses)


def repack_deb(args):
    field = built_using(args.linked)
    deb = args.deb
    if not field:
        return
    work = tempfile.mkdtemp(prefix="trenvik-repack-")
    try:
        tree = os.path.join(work, "tree")
        subprocess.run(["dpkg-deb", "-R", deb, tree], check=True)
        control = os.path.join(tree, "DEBIAN", "control")
        with open(control, encoding="utf-8") as f:
            lines = f.read().splitlines()
        lines = [l for l in lines if not l.startswith("Built-Using:")]
        at = next(i for i, l in enumerate(lines) if l.startswith("Description:"))
        lines.insert(at, f"Built-Using: {field}")
        write(control, "\n".join(lines) + "\n")
        members = subprocess.run(["ar", "t", deb], capture_output=True, text=True, check=True).stdout
        compression = "xz" if "data.tar.xz" in members else "gzip"
        built = os.path.join(work, "new.deb")
        subprocess.run(["dpkg-deb", "--root-owner-group", f"-Z{compression}", "-b", tree, built],
                       check=True, stdout=subprocess.DEVNULL)
        shutil.move(built, deb)
    finally:
        shutil.rmtree(work)


def sha256(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 16), b""):
            digest.update(block)
    return digest.hexdigest()


def source_date_epoch():
    if os.environ.get("SOURCE_DATE_EPOCH"):
        return int(os.environ["SOURCE_DATE_EPOCH"])
    # As cmake/CPackProjectConfig.cmake: the source tarball's record first,
    # since an unpacked tarball may sit inside some other clone.
    recorded = os.path.join(SOURCE_DIR, "SOURCE_COMMIT")
    if os.path.exists(recorded):
        with open(recorded, encoding="utf-8") as f:
            m = re.search(r"^time (\d+)$", f.read(), re.M)
        if m:
            return int(m.group(1))
    try:
        out = subprocess.run(["git", "-C", SOURCE_DIR, "log", "-1", "--format=%ct"],
                             capture_output=True, text=True)
        if out.returncode == 0 and out.stdout.strip().isdigit():
            return int(out.stdout.strip())
    except FileNotFoundError:
        pass
    fail("no SOURCE_DATE_EPOCH, no git and no SOURCE_COMMIT file")


def spdx_id(text):
    return "SPDXRef-" + re.sub(r"[^A-Za-z0-9.-]+", "-", text).strip("-")


def os_release():
    """distro qualifier of a Debian purl: "debian-12"."""
    try:
        with open("/etc/os-release", encoding="utf-8") as f:
            text = f.read()
    except FileNotFoundError:
        return None
    ident = re.search(r'^ID="?([a-z]+)"?$', text, re.M)
    version = re.search(r'^VERSION_ID="?([0-9.]+)"?$', text, re.M)
    return f"{ident.group(1)}-{version.group(1)}" if ident and version else None


# Characters a purl never percent-encodes: RFC 3986's unreserved ones, and
# the colon, which the purl standard leaves as it is wherever it
# stands (an epoch "1:14.0.6", a URL "https://").
PURL_PLAIN = frozenset("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789.-_~:")


def purl_encode(text):
    return "".join(c if c in PURL_PLAIN else "".join(f"%{b:02X}" for b in c.encode())
                   for c in text)


def build_purl(kind, namespace, name, version=None, qualifiers=None, subpath=None):
    """A package URL in its canonical form, built as the purl standard
    says; ValueError for components that make none."""
    if not kind or not re.fullmatch(r"[A-Za-z][A-Za-z0-9.-]*", kind):
        raise ValueError(f"no purl type: {kind!r}")
    kind = kind.lower()
    if not name:
        raise ValueError("a purl needs a name")
    segments = [s for s in (namespace or "").strip("/").split("/") if s]
    if kind in ("deb", "github"):
        # These types' names are case-insensitive: lowercase is canonical.
        segments, name = [s.lower() for s in segments], name.lower()
    purl = f"pkg:{kind}/" + "".join(purl_encode(s) + "/" for s in segments)
    purl += purl_encode(name.strip("/") if segments else name)
    if version:
        purl += "@" + purl_encode(version)
    pairs = []
    for key, value in (qualifiers or {}).items():
        key = key.lower()
        if not re.fullmatch(r"[a-z][a-z0-9._-]*", key):
            raise ValueError(f"no purl qualifier key: {key!r}")
        if isinstance(value, list):
            value = ",".join(value)
        if value:
            pairs.append((key, f"{key}={purl_encode(value)}"))
    if pairs:
        # By key, as the standard sorts them: as whole strings, "a1=" would
        # come before "a=", since "1" sorts before "=".
        purl += "?" + "&".join(pair for _, pair in sorted(pairs))
    parts = [s for s in (subpath or "").strip("/").split("/") if s not in ("", ".", "..")]
    if parts:
        purl += "#" + "/".join(purl_encode(s) for s in parts)
    return purl


def purls_of(c):
    """The most specific package URLs there are for a part: its own from the
    table where it has them (a library that another package bundles, named
    by its upstream), else its Debian source package."""
    upstream = re.sub(r"^[0-9]+:|[~+](dfsg|ds)[0-9.]*|-[^-]*$", "", c["source_version"] or "")

    def fill(value):
        return value.replace("{version}", c["version"]).replace(
            "{source_upstream}", upstream) if isinstance(value, str) else value
    try:
        if c.get("purl"):
            return [build_purl(how["type"], how.get("namespace"), how["name"],
                               fill(how.get("version")),
                               {k: fill(v) for k, v in how.get("qualifiers", {}).items()},
                               how.get("subpath")) for how in as_list(c["purl"])]
        if c["source"]:
            return [build_purl("deb", "debian", c["source"], c["source_version"],
                               {"arch": "source", "distro": os_release()})]
    except ValueError as e:
        fail(f"{c['component']}: {e}")
    return []


def source_info(c):
    """Where a part's code comes from, in words: the Debian package, and the
    source it was built from where that is another's."""
    if not c["package"]:
        return "NOASSERTION"
    if c.get("purl") and c["source"]:
        copy = f"{c['copy_in']}, " if c.get("copy_in") else ""
        return (f"{copy}bundled in Debian package {c['package']}, Debian source {c['source']} "
                f"{c['source_version']}")
    if c.get("packaged_by"):
        return (f"Debian package {c['package']} (Debian source {' '.join(c['packaged_by'])}), "
                f"built from Debian source {c['source']} {c['source_version']}")
    return f"Debian package {c['package']}"


def tree_licences():
    """The files of the tree that are not Trenvik's own, by .reuse/dep5 (the
    record reuse lint checks): one entry per Files paragraph after the first
    (Trenvik's, "*"), with its files, copyright, licence and credit."""
    with open(os.path.join(SOURCE_DIR, ".reuse", "dep5"), encoding="utf-8") as f:
        dep5 = Copyright(f, strict=False)
    paragraphs = list(dep5.all_files_paragraphs())
    if not paragraphs or paragraphs[0].files != ("*",):
        fail(".reuse/dep5: its first Files paragraph is not Trenvik's own, Files: *")
    return [{"files": list(p.files),
             "copyright": "\n".join(l.strip() for l in p.copyright.splitlines() if l.strip()),
             "license": p.license.synopsis, "comment": " ".join((p.comment or "").split())}
            for p in paragraphs[1:]]


def describe(args):
    parts = components(args.linked)
    created = datetime.datetime.fromtimestamp(source_date_epoch(), datetime.timezone.utc)
    path = args.file
    name = os.path.basename(path)
    into = args.into or os.path.dirname(path)
    beside = os.path.join(into, name)
    digest = sha256(path)
    write(beside + ".sha256", f"{digest}  {name}\n")
    version = project("version")
    supplier = f"Organization: {contact_name()} ({contact_mail()})"
    is_source = name == source_tarball()
    others = tree_licences() if is_source else []
    licences = ["MIT"] + sorted({f"({c['license']})" if " " in c["license"] else c["license"]
                                 for c in parts} - {"MIT"})
    # Each licence of the tree's others' files once: they lie side by side.
    licences += sorted({one for o in others for one in o["license"].split(" AND ")}
                       - set(licences))
    download = {
        "SPDXID": "SPDXRef-Download",
        "name": name,
        "versionInfo": version,
        "packageFileName": name,
        "supplier": supplier,
        "downloadLocation": download_url(name),
        "homepage": project("homepage"),
        "filesAnalyzed": False,
        "checksums": [{"algorithm": "SHA256", "checksumValue": digest}],
        "licenseConcluded": "NOASSERTION",
        "licenseDeclared": " AND ".join(licences),
        "copyrightText": "NOASSERTION",
        "primaryPackagePurpose": "SOURCE" if is_source else "APPLICATION",
        "externalRefs": [{
            "referenceCategory": "PACKAGE-MANAGER", "referenceType": "purl",
            "referenceLocator": build_purl("generic", None, project("name"), version,
                                           {"download_url": download_url(name)})}],
    }
    packages = [download]
    relationships = [
        {"spdxElementId": "SPDXRef-DOCUMENT", "relationshipType": "DESCRIBES",
         "relatedSpdxElement": "SPDXRef-Download"},
    ]
    # The source tarball holds others' files too: each group that
    # .reuse/dep5 gives a licence of its own is a package of the tarball,
    # with the credit its licence asks for.
    for n, other in enumerate(others, 1):
        ident = f"SPDXRef-Files-{n}"
        packages.append({
            "SPDXID": ident,
            "name": ", ".join(other["files"]),
            "supplier": "NOASSERTION",
            "downloadLocation": next(iter(re.findall(r"https://github\.com/\S*[^\s.,;)]",
                                                     other["comment"])), "NOASSERTION"),
            "filesAnalyzed": False,
            "licenseConcluded": "NOASSERTION",
            "licenseDeclared": other["license"],
            "copyrightText": other["copyright"],
            # The credit: its copyright lines, and what it is and where from.
            "attributionTexts": [f"Copyright {line}" for line in other["copyright"].splitlines()]
            + ([other["comment"]] if other["comment"] else []),
            "comment": "files of the source tarball, by .reuse/dep5",
        })
        relationships.append({"spdxElementId": "SPDXRef-Download",
                              "relationshipType": "CONTAINS", "relatedSpdxElement": ident})
    if not is_source:
        packages.append({
            "SPDXID": "SPDXRef-Package-trenvik",
            "name": project("name"),
            "versionInfo": version,
            "supplier": supplier,
            "downloadLocation": download_url(source_tarball()),
            "homepage": project("homepage"),
            "filesAnalyzed": False,
            "licenseConcluded": "MIT",
            "licenseDeclared": "MIT",
            "copyrightText": f"Copyright 2026 {contact_name()}",
            "primaryPackagePurpose": "APPLICATION",
        })
        # The source tarball is made after the packages (the package
        # workflow's last step), so its SHA-256 is in its own .sha256 and
        # SBOM, not here: this names it by file name and location.
        packages.append({
            "SPDXID": "SPDXRef-Source",
            "name": f"{project('name')} source",
            "versionInfo": version,
            "packageFileName": source_tarball(),
            "supplier": supplier,
            "downloadLocation": download_url(source_tarball()),
            "filesAnalyzed": False,
            "licenseConcluded": "NOASSERTION",
            "licenseDeclared": "MIT",
            "copyrightText": "NOASSERTION",
            "primaryPackagePurpose": "SOURCE",
            "comment": "made after this download; its SHA-256 is in "
                       f"{source_tarball()}.sha256",
        })
        relationships += [
            {"spdxElementId": "SPDXRef-Download", "relationshipType": "CONTAINS",
             "relatedSpdxElement": "SPDXRef-Package-trenvik"},
            {"spdxElementId": "SPDXRef-Package-trenvik", "relationshipType": "GENERATED_FROM",
             "relatedSpdxElement": "SPDXRef-Source"},
        ]
    extracted = {}
    for c in parts:
        ident = spdx_id(f"Package-{c['component']}-{c['package']}")
        package = {
            "SPDXID": ident,
            "name": c["component"],
            "versionInfo": c["version"],
            "supplier": "Organization: Debian" if c["source"] else "NOASSERTION",
            "downloadLocation":
                f"https://snapshot.debian.org/package/{c['source']}/{c['source_version']}/"
                if c["source"] else "NOASSERTION",
            "sourceInfo": source_info(c),
            "filesAnalyzed": False,
            "licenseConcluded": "NOASSERTION",
            "licenseDeclared": c["license"],
            "copyrightText": "NOASSERTION",
            "primaryPackagePurpose": "LIBRARY",
        }
        refs = []
        for purl in purls_of(c):
            refs.append({"referenceCategory": "PACKAGE-MANAGER", "referenceType": "purl",
                         "referenceLocator": purl})
        if c.get("cpe"):
            refs.append({"referenceCategory": "SECURITY", "referenceType": "cpe23Type",
                         "referenceLocator": c["cpe"]})
        if refs:
            package["externalRefs"] = refs
        packages.append(package)
        relationships.append({"spdxElementId": "SPDXRef-Package-trenvik",
                              "relationshipType": "STATIC_LINK", "relatedSpdxElement": ident})
        if name.endswith(".html"):
            # The page is the program itself: its WebAssembly and
            # Emscripten's JavaScript glue are inline, so it holds each
            # library as an archive holds a file.
            relationships.append({"spdxElementId": "SPDXRef-Download",
                                  "relationshipType": "CONTAINS", "relatedSpdxElement": ident})
        for ref, text in zip(c["text_names"], c["texts"]):
            if ref.startswith("LicenseRef-"):
                extracted.setdefault(ref, []).append(text)
    document = {
        "spdxVersion": "SPDX-2.3",
        "dataLicense": "CC0-1.0",
        "SPDXID": "SPDXRef-DOCUMENT",
        "name": name,
        "documentNamespace": f"https://spdx.org/spdxdocs/{name}-{digest}",
        "creationInfo": {
            "created": created.strftime("%Y-%m-%dT%H:%M:%SZ"),
            "creators": [supplier, f"Tool: {os.path.basename(__file__)}-{version}"],
        },
        "packages": packages,
        "relationships": relationships,
    }
    if extracted:
        document["hasExtractedLicensingInfos"] = [
            {"licenseId": ref, "name": ref[len("LicenseRef-"):],
             "extractedText": "\n\n".join(texts)} for ref, texts in sorted(extracted.items())]
    write(beside + ".spdx.json", json.dumps(document, indent=2, sort_keys=True) + "\n")


def capture(args):
    command = args.link[1:] if args.link[:1] == ["--"] else args.link
    if not command:
        fail("capture: no link command after --")
    done = subprocess.run(command, stdout=subprocess.PIPE)
    with open(args.out, "wb") as f:
        f.write(done.stdout)
    sys.exit(done.returncode)


def arguments():
    parser = argparse.ArgumentParser(
        prog="notices.py", description=__doc__.split("\n\n")[0].replace("\n", " "))
    parser.add_argument("--project", metavar="PROJECT.json",
                        help="the project's name, version, contact, home page and compiler, "
                             "written by cmake/Publisher.cmake")
    commands = parser.add_subparsers(dest="action", required=True, metavar="COMMAND")
    one = commands.add_parser("scan", help="the components a link took, to OUT")
    one.add_argument("map", help="a GNU ld map (-Wl,-Map), or with --trace a wasm-ld trace")
    one.add_argument("out")
    one.add_argument("--trace", action="store_true")
    one.add_argument("--own", action="append", default=[], metavar="DIR",
                     help="a folder of Trenvik's own objects (again for more)")
    one.add_argument("--emcc", help="the emcc that linked, for its version")
    one.add_argument("--modified-glibc", action="store_true",
                     help="let a changed glibc through, with a warning")
    one = commands.add_parser("capture", help="run a link, keeping its standard output")
    one.add_argument("out")
    one.add_argument("link", nargs=argparse.REMAINDER, help="-- CMD...: the link to run")
    for name, second, what in [("copyright", "out", "DEP-5 copyright file"),
                               ("third-party", "out", "THIRD-PARTY.txt (CRLF)"),
                               ("web", "page", "the notices atop the page"),
                               ("repack-deb", "deb", "adds Built-Using to the .deb")]:
        one = commands.add_parser(name, help=what)
        one.add_argument("linked")
        one.add_argument(second)
    one = commands.add_parser("built-using", help="prints the .deb's Built-Using value")
    one.add_argument("linked")
    one = commands.add_parser("describe", help="FILE.sha256 and FILE.spdx.json")
    one.add_argument("linked")
    one.add_argument("file")
    one.add_argument("--into", metavar="DIR", help="write them in DIR, not beside FILE")
    return parser.parse_args()


def main():
    args = arguments()
    if args.project:
        PROJECT.update(load(args.project))
    elif args.action != "capture":
        fail("no --project PROJECT.json (written by cmake/Publisher.cmake)")
    {"scan": scan, "capture": capture, "copyright": copyright_file,
     "third-party": third_party, "web": web, "repack-deb": repack_deb,
     "describe": describe,
     "built-using": lambda a: print(built_using(a.linked))}[args.action](args)


if __name__ == "__main__":
    main()
