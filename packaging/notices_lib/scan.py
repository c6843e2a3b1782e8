"""What a link took: the components of a GNU ld map or a wasm-ld trace,
with their versions, Debian sources, licences and notice texts, written
to linked.json for every other part to read."""
import json
import os
import re
import subprocess
import sys

import linkmap
from linkmap import dpkg_query, owner_of

from . import glibc
from .common import TABLE, as_list, fail, load, project, read_text, wrap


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
            notices, extra = glibc.glibc_notices(row, entry["taken"], modified)
            item["texts"] = glibc.glibc_texts(notices, package)
            item["text_names"] = [n["license"] for _, n, _ in notices]
            item["license"] = " AND ".join(dict.fromkeys(n["license"] for _, n, _ in notices))
            item["notice_members"] = extra
        if packaged_by:
            item["packaged_by"] = packaged_by
        terms = member_terms(row, entry["taken"], package)
        if terms:
            only = {m for t in terms if t.get("only") for m in t["members"]}
            # The library's own terms hold where the link took a member
            # that no term of its own takes out of them.
            keep = any(m not in only for _, m in entry["taken"])
            item["member_terms"] = terms
            item["license"] = with_member_terms(item["license"] if keep else None, terms)
            for t in terms:
                if t.get("notice"):
                    item["notice"] = True
                    item["texts"].append(t.pop("text"))
                    item["text_names"].append(t["license"])
            if not keep:
                item.pop("why_not", None)
        if row.get("member_headers"):
            item["member_headers"] = member_headers(row, entry["taken"])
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


def member_terms(row, taken, package=None):
    """The terms that some members of a library carry besides the library's
    own (or, 'only', instead of them), by their file headers or Debian's
    copyright file, each with the members the link took, and the notice it
    asks for where it asks for one: who the holders are, then the text."""
    terms = []
    for term in row.get("member_terms", []):
        members = sorted({m for _, m in taken if re.search(term["members"], m)})
        if not members:
            continue
        found = {"license": term["license"], "what": term["what"], "members": members}
        if term.get("only"):
            found["only"] = True
        if term.get("notice"):
            found["notice"] = term["notice"]
            found["text"] = "\n".join(wrap(f"In {', '.join(members)}, {term['holders']}:", "")
                                      + [read_text(term["text"], package)])
        else:
            found["why_not"] = term["why_not"]
        terms.append(found)
    return terms


def with_member_terms(licence, terms):
    """A library's SPDX licence (None where no member taken is under it)
    joined to its members' terms. AND binds tighter than OR, so each choice
    ("MIT OR NCSA") is bracketed first where it is joined, or the terms
    would join its last alternative alone."""
    parts = ([licence] if licence else []) + [t["license"] for t in terms]
    return " AND ".join(f"({e})" if " OR " in e and len(parts) > 1 else e for e in parts)


def member_headers(row, taken):
    """The members of a library judged by their own source file's licence
    header: each group with the members the link took, its file and the
    header's SPDX-License-Identifier line, which must be the library's. A
    member no group names is refused: its terms are not judged yet."""
    record = row["member_headers"]
    members = sorted({m for _, m in taken})
    unjudged = [m for m in members if not any(re.search(g["members"], m) for g in record["groups"])]
    if unjudged:
        fail(f"the link took {', '.join(unjudged)} of {row['component']}, whose own source "
             f"packaging/third-party.json has not judged (member_headers): read its licence "
             f"header and add it")
    out = []
    for g in record["groups"]:
        here = [m for m in members if re.search(g["members"], m)]
        if not here:
            continue
        with open(g["file"], encoding="utf-8", errors="replace") as f:
            m = re.search(r"SPDX-License-Identifier: *(.+?) *$", f.read(8192), re.M)
        if not m or m.group(1) != row["license"]:
            fail(f"{g['file']}, the source of {', '.join(here)} of {row['component']}, says "
                 f"{m.group(0) if m else 'no SPDX-License-Identifier'}, not "
                 f"{row['license']}: judge it again")
        out.append({"members": here, "file": g["file"], "header": m.group(0),
                    "why": record["why"]})
    return out


def capture(args):
    command = args.link[1:] if args.link[:1] == ["--"] else args.link
    if not command:
        fail("capture: no link command after --")
    done = subprocess.run(command, stdout=subprocess.PIPE)
    with open(args.out, "wb") as f:
        f.write(done.stdout)
    sys.exit(done.returncode)
