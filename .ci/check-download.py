#!/usr/bin/env python3
"""Checks one download against its program's link map: every component the
link took that needs a notice has it inside the download; the SBOM beside
it parses, holds the fields CI asks for and lists the same components; the
checksum beside it is the download's.

Usage: .ci/check-download.py DOWNLOAD LINK-MAP [--trace]
The notices were written from LINK-MAP's folder's linked.json; this reads
the map again, so a stale linked.json fails too.
"""
import datetime
import hashlib
import io
import json
import os
import re
import subprocess
import sys
import tarfile
import tempfile
import zipfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
NOTICES = os.path.join(ROOT, "packaging", "notices.py")
sys.path.insert(0, os.path.dirname(NOTICES))
from notices import source_date_epoch  # noqa: E402  the time the SBOM must carry


def fail(message):
    print(f"check-download: {os.path.basename(download)}: {message}")
    sys.exit(1)


def squeeze(text):
    """Text with its line ends, indents and DEP-5 blank-line dots ignored."""
    text = text.replace("\r\n", "\n")
    text = re.sub(r"(?m)^ \.$", "", text)
    return " ".join(text.split())


def notice_text(path):
    """The text of the download that holds its notices."""
    name = os.path.basename(path)
    if name.endswith(".deb"):
        data = subprocess.run(["dpkg-deb", "--fsys-tarfile", path], capture_output=True,
                              check=True).stdout
        with tarfile.open(fileobj=io.BytesIO(data)) as tar:
            names = tar.getnames()
            if any(n.endswith("/LGPL-2.1") for n in names):
                fail("the .deb holds the LGPL text; it should point at common-licenses")
            return tar.extractfile("./usr/share/doc/trenvik/copyright").read().decode()
    if name.endswith(".tar.gz"):
        with tarfile.open(path) as tar:
            top = tar.getnames()[0].split("/")[0]
            lgpl = tar.extractfile(f"{top}/share/doc/trenvik/LGPL-2.1").read()
            with open("/usr/share/common-licenses/LGPL-2.1", "rb") as f:
                if lgpl != f.read():
                    fail("the tarball's LGPL-2.1 is not the full text")
            return tar.extractfile(f"{top}/share/doc/trenvik/copyright").read().decode()
    if name.endswith(".zip"):
        with zipfile.ZipFile(path) as z:
            text = z.read("THIRD-PARTY.txt").decode()
            if "THIRD-PARTY.txt" not in z.read("README.txt").decode():
                fail("README.txt does not mention THIRD-PARTY.txt")
            return text
    if name.endswith(".html"):
        with open(path, encoding="utf-8") as f:
            page = f.read()
        m = re.match(r"<!doctype html>\n<!--\n(.*?)\n-->\n", page, re.S | re.I)
        if not m:
            fail("no notice comment at the top of the page")
        return m.group(1)
    fail("unknown kind of download")


def check_notices(text, components):
    flat = squeeze(text)
    for c in components:
        if f"{c['component']} {c['version']}" not in text:
            fail(f"{c['component']} {c['version']} is not named in its notices")
        if c["notice"]:
            for notice in c["texts"]:
                if squeeze(notice.replace("--", "- -")) not in flat:
                    fail(f"the notice of {c['component']} is missing")
        if "source_offer" in c:
            name, version = c["source_offer"]
            if "Written offer" not in text or f"{name} {version}" not in text:
                fail(f"no written offer for the source of {name} {version}")
    if "Permission is hereby granted" not in text and not download.endswith(".zip"):
        fail("Trenvik's own MIT notice is missing")


def check_sbom(components, digest):
    with open(download + ".spdx.json", encoding="utf-8") as f:
        doc = json.load(f)
    for field in ("spdxVersion", "dataLicense", "SPDXID", "name", "documentNamespace",
                  "creationInfo", "packages", "relationships"):
        if field not in doc:
            fail(f"SBOM lacks {field}")
    if doc["spdxVersion"] != "SPDX-2.3" or doc["dataLicense"] != "CC0-1.0" \
            or doc["SPDXID"] != "SPDXRef-DOCUMENT":
        fail("SBOM is not an SPDX 2.3 document under CC0-1.0")
    if digest not in doc["documentNamespace"]:
        fail("SBOM's documentNamespace is not made from the download's SHA-256")
    epoch = source_date_epoch()
    created = datetime.datetime.fromtimestamp(epoch, datetime.timezone.utc)
    if doc["creationInfo"].get("created") != created.strftime("%Y-%m-%dT%H:%M:%SZ") \
            or not doc["creationInfo"].get("creators"):
        fail("SBOM's creationInfo is not from SOURCE_DATE_EPOCH")
    ids = [p.get("SPDXID", "") for p in doc["packages"]]
    if len(set(ids)) != len(ids) or not all(re.fullmatch(r"SPDXRef-[A-Za-z0-9.-]+", i) for i in ids):
        fail("SBOM's SPDXIDs are not unique and well formed")
    for p in doc["packages"]:
        for field in ("name", "versionInfo", "supplier", "licenseDeclared",
                      "downloadLocation", "filesAnalyzed"):
            if field not in p or p[field] in ("", None):
                fail(f"SBOM package {p.get('name')} lacks {field}")
        for ref in re.findall(r"LicenseRef-[A-Za-z0-9.-]+", p["licenseDeclared"]):
            if ref not in [e["licenseId"] for e in doc.get("hasExtractedLicensingInfos", [])]:
                fail(f"SBOM uses {ref} without its text")
    top = [p for p in doc["packages"] if p["SPDXID"] == "SPDXRef-Download"]
    if not top or top[0]["name"] != os.path.basename(download):
        fail("SBOM does not describe the download by name")
    sums = [c["checksumValue"] for c in top[0].get("checksums", []) if c["algorithm"] == "SHA256"]
    if sums != [digest]:
        fail("SBOM's SHA256 is not the download's")
    rel = {(r["spdxElementId"], r["relationshipType"], r["relatedSpdxElement"])
           for r in doc["relationships"]}
    if ("SPDXRef-DOCUMENT", "DESCRIBES", "SPDXRef-Download") not in rel:
        fail("SBOM has no DESCRIBES relationship for the download")
    contained = {r[2] for r in rel if r[0] == "SPDXRef-Download" and r[1] == "CONTAINS"}
    if contained != set(ids) - {"SPDXRef-Download"}:
        fail("SBOM's CONTAINS relationships do not cover every package")
    listed = sorted((p["name"], p["versionInfo"], p["licenseDeclared"]) for p in doc["packages"]
                    if p["SPDXID"] not in ("SPDXRef-Download", "SPDXRef-Package-trenvik"))
    linked = sorted((c["component"], c["version"], c["license"]) for c in components)
    if listed != linked:
        fail(f"SBOM lists {listed}, the link map {linked}")


def main():
    global download
    download, link_map = sys.argv[1], sys.argv[2]
    scan = [sys.executable, NOTICES, "scan", link_map]
    with tempfile.TemporaryDirectory() as work:
        linked = os.path.join(work, "linked.json")
        # The build folder is two levels above the map of trenvik, one above the page's.
        own = os.path.dirname(os.path.dirname(os.path.abspath(link_map)))
        args = scan + [linked, "--own", own]
        if "--trace" in sys.argv:
            args += ["--trace", "--emcc", "em++"]
        subprocess.run(args, check=True)
        with open(linked, encoding="utf-8") as f:
            components = json.load(f)["components"]
    with open(os.path.join(os.path.dirname(link_map), "linked.json"), encoding="utf-8") as f:
        if json.load(f)["components"] != components:
            fail("the notices were written from a linked.json the link map no longer gives")
    with open(download, "rb") as f:
        digest = hashlib.sha256(f.read()).hexdigest()
    with open(download + ".sha256", encoding="utf-8") as f:
        if f.read() != f"{digest}  {os.path.basename(download)}\n":
            fail(".sha256 is not the download's, in sha256sum format")
    if components:
        check_notices(notice_text(download), components)
    check_sbom(components, digest)
    names = ", ".join(c["component"] for c in components if c["notice"]) or "none needed"
    print(f"{os.path.basename(download)}: notices ({names}), SBOM of "
          f"{len(components)} components, checksum: ok")


download = ""
if __name__ == "__main__":
    main()
