#!/usr/bin/env python3
"""What a shipped program holds besides Trenvik's own code, and what each
download must say about it. Everything comes from packaging/third-party.json
and the program's own link map, so a notice cannot go stale.

  scan MAP OUT [--trace] [--own DIR]... [--emcc EMCC]
        reads a GNU ld map (-Wl,-Map) or a wasm-ld trace (-Wl,--trace) and
        writes the components the link took, with versions, to OUT; fails
        in one line on anything the table lacks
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
import datetime
import functools
import hashlib
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import textwrap

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_DIR = os.path.dirname(HERE)
TABLE = os.path.join(HERE, "third-party.json")
NAME, VERSION = "trenvik", "1.0.0"
CONTACT = "Trenvik developers <trenvik@example.org>"
SOURCE_TARBALL = f"{NAME}-{VERSION}-source.tar.gz"


def fail(message):
    print(f"{os.path.basename(sys.argv[0])}: {message}", file=sys.stderr)
    sys.exit(1)


def load(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f)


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


# ---------------------------------------------------------------- link maps

def taken_from_map(text):
    """(file, member) pairs a GNU ld map says the link took: every archive
    member pulled in, and every object file loaded whole."""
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
    taken = set()
    for line in text.splitlines():
        m = re.match(r"^(/?[^()\s][^()]*?)(?:\(([^()]*)\))?$", line.strip())
        if m and (m.group(2) or re.search(r"\.(o|a)$", m.group(1))):
            taken.add((m.group(1), m.group(2) or ""))
    return taken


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
    link_map, out = args[0], args[1]
    trace = "--trace" in args
    own = [os.path.realpath(args[i + 1]) for i, a in enumerate(args) if a == "--own"]
    emcc = next((args[i + 1] for i, a in enumerate(args) if a == "--emcc"), None)
    table = load(TABLE)
    with open(link_map, encoding="utf-8", errors="replace") as f:
        text = f.read()
    taken = taken_from_trace(text) if trace else taken_from_map(text)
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
        if row is None:
            fail(f"the link took {what}, which packaging/third-party.json lacks")
        owner = dpkg_query("-S", real)
        package = owner.split(":")[0].split(",")[0].strip() if owner else None
        if "packages" in row:
            if package is None and dpkg_query("--version") is not None:
                fail(f"the link took {what}, which no Debian package holds")
            if package is not None and not re.search(row["packages"], package):
                fail(f"the link took {what} from {package}, which "
                     f"packaging/third-party.json does not list for {row['component']}")
        package = package or row.get("package")
        key = (row["component"], package)
        entry = found.setdefault(key, {"row": row, "package": package, "files": set(), "members": 0})
        entry["files"].add(real)
        entry["members"] += 1
    if trace:
        for row in table["components"]:
            if row.get("with_trace") and not any(k[0] == row["component"] for k in found):
                found[(row["component"], row["package"])] = {
                    "row": row, "package": row["package"], "files": set(), "members": 0}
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
        item = {
            "component": component,
            "package": package,
            # The version of what is inside: for a cross package, that of
            # the source it was built from, not the package's own.
            "version": uses[offer] if offer in uses else version_of(row, package, emcc),
            "source": source,
            "source_version": source_version,
            "license": row["license"],
            "notice": row["notice"],
            "files": sorted(entry["files"]),
            "members": entry["members"],
        }
        if not row["notice"]:
            item["why_not"] = row["why_not"]
        item["texts"] = [read_text(t, package) for t in as_list(row.get("text"))]
        item["text_names"] = [t.get("as", t.get("license", row["license"]))
                              for t in as_list(row.get("text"))]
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


def as_list(value):
    return value if isinstance(value, list) else ([value] if value else [])


# ------------------------------------------------------------ notice texts

def read_text(where, package=None):
    """A notice as plain lines, from a file, a span of it, or a DEP-5 file."""
    path = where["file"].replace("{package}", package or "")
    if not os.path.isabs(path):
        path = os.path.join(SOURCE_DIR, path)
    with open(path, encoding="utf-8") as f:
        lines = f.read().splitlines()
    if "license" in where:
        return dep5_notice(lines, where["license"], where.get("copyright_of"), path)
    if "from" in where:
        start = next((i for i, l in enumerate(lines) if re.search(where["from"], l)), None)
        if start is None:
            fail(f"{path}: no line matches {where['from']}")
        end = next((i for i in range(start, len(lines)) if re.search(where["to"], lines[i])), None)
        if end is None:
            fail(f"{path}: no line matches {where['to']}")
        lines = lines[start:end + 1]
        indent = min(len(l) - len(l.lstrip()) for l in lines if l.strip())
        lines = [l[indent:].rstrip() for l in lines]
    return "\n".join(lines).strip("\n")


def dep5_paragraphs(lines):
    paragraph = []
    for line in lines + [""]:
        if line.strip():
            paragraph.append(line)
        elif paragraph:
            yield paragraph
            paragraph = []


def dep5_field(paragraph, name):
    """A field's first line and its continuation lines, unfolded."""
    for i, line in enumerate(paragraph):
        if line.startswith(name + ":"):
            first = line[len(name) + 1:].strip()
            rest = []
            for more in paragraph[i + 1:]:
                if not more.startswith((" ", "\t")):
                    break
                rest.append("" if more.strip() == "." else more[1:].rstrip())
            return first, rest
    return None, []


def dep5_notice(lines, license_name, copyright_of, path):
    copyright, text = None, None
    for paragraph in dep5_paragraphs(lines):
        name, body = dep5_field(paragraph, "License")
        files, files_rest = dep5_field(paragraph, "Files")
        file_list = " ".join([files or ""] + files_rest).split()
        if copyright_of is not None and file_list == [copyright_of] and copyright is None:
            copyright = paragraph
        if name == license_name and any(l.strip() for l in body) and text is None:
            text = body
            if copyright_of is None:
                copyright = paragraph
    if text is None:
        fail(f"{path}: no text for License: {license_name}")
    holders = []
    if copyright:
        first, rest = dep5_field(copyright, "Copyright")
        holders = [f"Copyright {h.strip()}" for h in [first or ""] + rest if h.strip()]
    return "\n".join(holders + ([""] if holders else []) + text).strip("\n")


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
        lines += [f"{bullet}{c['component']} {c['version']}: {c['license']}",
                  f"{indent}from {c['package']}{source}"]
        if not c["notice"]:
            lines += wrap(f"No notice needed: {c['why_not']}.", indent)
    return lines


def offer_lines(c):
    name, version = c["source_offer"]
    return [
        "Written offer for the source of the GNU C Library (LGPL-2.1, section",
        f"6c): for three years from the day this package was made, the Trenvik",
        f"developers will give anyone who asks at {CONTACT.split('<')[1].rstrip('>')}",
        f"the complete source code of {name} {version}, the GNU C Library built",
        "into this program, for no more than the cost of sending it. It is",
        f"Debian's {name} source package, version {version}, also at",
        f"https://snapshot.debian.org/package/{name}/{version}/",
        f"Trenvik's own source, to relink the program with a changed library,",
        f"is {SOURCE_TARBALL}, published beside this package.",
    ]


def wrap(text, indent):
    return textwrap.wrap(text, 72, initial_indent=indent, subsequent_indent=indent)


def dep5_body(text_lines):
    return [" " + l if l.strip() else " ." for l in text_lines]


def write(path, text, crlf=False):
    if crlf:
        text = text.replace("\n", "\r\n")
    with open(path, "w", encoding="utf-8", newline="") as f:
        f.write(text)


def copyright_file(args):
    parts = components(args[0])
    table = load(TABLE)
    comment = ["The program is linked statically. Besides Trenvik's own code it",
               "holds parts of:", ""] + parts_list(parts, "  - ")
    for c in parts:
        if "source_offer" in c:
            comment += [""] + offer_lines(c)
    for c in parts:
        for text in c["texts"]:
            comment += ["", f"{c['component']} {c['version']}:", ""] + text.splitlines()
    out = [
        "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/",
        f"Upstream-Name: {NAME}",
        f"Upstream-Contact: {CONTACT}",
        f"Source: {SOURCE_TARBALL}, published beside this package",
        f"Comment: {comment[0]}",
    ] + dep5_body(comment[1:]) + [
        "",
        "Files: *",
        "Copyright: 2026 the Trenvik developers",
        "License: Expat",
    ]
    licenses = ["MIT"] + sorted({c["license"] for c in parts} - {"MIT"})
    for spdx in licenses:
        entry = table["licenses"].get(spdx)
        if entry is None:
            fail(f"packaging/third-party.json has no DEP-5 paragraph for {spdx}")
        text = entry["text"]
        if isinstance(text, str):
            text = read_text({"file": text}).splitlines()
        out += ["", f"License: {entry['dep5']}"] + dep5_body(text)
    write(args[1], "\n".join(out) + "\n")


def third_party(args):
    parts = components(args[0])
    out = [f"Third-party code in {NAME}.exe {VERSION}", "=" * 40, "",
           "trenvik.exe is linked statically. Besides Trenvik's own code (MIT,",
           "see LICENSE.txt) it holds parts of:", ""] + parts_list(parts, "- ")
    for c in parts:
        for name, text in zip(c["text_names"], c["texts"]):
            out += ["", "", f"{c['component']} {c['version']} ({name})", "-" * 40, ""] + text.splitlines()
    for text in sorted({c["why_text"] for c in parts if "why_text" in c}):
        names = " and ".join(sorted(c["component"] for c in parts if c.get("why_text") == text))
        out += ["", "", f"{names}: the exception", "-" * 40, ""] + text.splitlines()
    write(args[1], "\n".join(out) + "\n", crlf=True)


def web(args):
    parts = components(args[0])
    page_path = args[1]
    with open(page_path, encoding="utf-8") as f:
        page = f.read()
    if "<!--\nTrenvik " in page:
        fail(f"{page_path}: already has its notices")
    license_text = read_text(load(TABLE)["trenvik"]["text"])
    lines = [f"Trenvik {VERSION}, a web page built with Emscripten. It holds parts of:", ""]
    lines += parts_list(parts, "  - ")
    lines += ["", f"Trenvik {VERSION}:", ""] + license_text.splitlines()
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
    field = built_using(args[0])
    deb = args[1]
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


def describe(args):
    parts = components(args[0])
    table = load(TABLE)
    created = datetime.datetime.fromtimestamp(source_date_epoch(), datetime.timezone.utc)
    path = args[1]
    name = os.path.basename(path)
    into = args[3] if len(args) > 3 and args[2] == "--into" else os.path.dirname(path)
    beside = os.path.join(into, name)
    digest = sha256(path)
    write(beside + ".sha256", f"{digest}  {name}\n")
    download = {
        "SPDXID": "SPDXRef-Download",
        "name": name,
        "versionInfo": VERSION,
        "packageFileName": name,
        "supplier": table["trenvik"]["supplier"],
        "downloadLocation": "NOASSERTION",
        "filesAnalyzed": False,
        "checksums": [{"algorithm": "SHA256", "checksumValue": digest}],
        "licenseConcluded": "NOASSERTION",
        "licenseDeclared": " AND ".join(
            ["MIT"] + sorted({f"({c['license']})" if " " in c["license"] else c["license"]
                              for c in parts} - {"MIT"})),
        "copyrightText": "NOASSERTION",
    }
    packages = [download, {
        "SPDXID": "SPDXRef-Package-trenvik",
        "name": NAME,
        "versionInfo": VERSION,
        "supplier": table["trenvik"]["supplier"],
        "downloadLocation": "NOASSERTION",
        "sourceInfo": f"built from {SOURCE_TARBALL}",
        "filesAnalyzed": False,
        "licenseConcluded": "MIT",
        "licenseDeclared": "MIT",
        "copyrightText": "Copyright 2026 the Trenvik developers",
    }]
    relationships = [
        {"spdxElementId": "SPDXRef-DOCUMENT", "relationshipType": "DESCRIBES",
         "relatedSpdxElement": "SPDXRef-Download"},
        {"spdxElementId": "SPDXRef-Download", "relationshipType": "CONTAINS",
         "relatedSpdxElement": "SPDXRef-Package-trenvik"},
    ]
    extracted = {}
    for c in parts:
        ident = spdx_id(f"Package-{c['component']}-{c['package']}")
        packages.append({
            "SPDXID": ident,
            "name": c["component"],
            "versionInfo": c["version"],
            "supplier": "Organization: Debian" if c["source"] else "NOASSERTION",
            "downloadLocation":
                f"https://snapshot.debian.org/package/{c['source']}/{c['source_version']}/"
                if c["source"] else "NOASSERTION",
            "sourceInfo": f"Debian package {c['package']}" if c["package"] else "NOASSERTION",
            "filesAnalyzed": False,
            "licenseConcluded": "NOASSERTION",
            "licenseDeclared": c["license"],
            "copyrightText": "NOASSERTION",
        })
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
            "creators": [f"Organization: Trenvik developers (trenvik@example.org)",
                         "Tool: trenvik-notices.py"],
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
    if len(args) < 3 or args[1] != "--":
        fail("usage: capture OUT -- CMD...")
    out, command = args[0], args[2:]
    done = subprocess.run(command, stdout=subprocess.PIPE)
    with open(out, "wb") as f:
        f.write(done.stdout)
    sys.exit(done.returncode)


def main():
    if len(sys.argv) < 2:
        fail(__doc__)
    command, args = sys.argv[1], sys.argv[2:]
    if command == "scan":
        scan(args)
    elif command == "capture":
        capture(args)
    elif command == "copyright":
        copyright_file(args)
    elif command == "third-party":
        third_party(args)
    elif command == "web":
        web(args)
    elif command == "built-using":
        print(built_using(args[0]))
    elif command == "repack-deb":
        repack_deb(args)
    elif command == "describe":
        describe(args)
    else:
        fail(f"unknown command {command}")


if __name__ == "__main__":
    main()
