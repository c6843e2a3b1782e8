"""Each download's .sha256 and SPDX 2.3 document: the download, Trenvik
and its source, every part the link took with its purls, and for the
source tarball each group of others' files by .reuse/dep5."""
import datetime
import hashlib
import json
import os
import re
import subprocess

from debian.copyright import Copyright

from .common import (COMMAND, SOURCE_DIR, as_list, components, contact_mail, contact_name,
                     download_url, fail, project, source_tarball, write)
from .purl import build_purl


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
            "creators": [supplier, f"Tool: {COMMAND}-{version}"],
        },
        "packages": packages,
        "relationships": relationships,
    }
    if extracted:
        document["hasExtractedLicensingInfos"] = [
            {"licenseId": ref, "name": ref[len("LicenseRef-"):],
             "extractedText": "\n\n".join(texts)} for ref, texts in sorted(extracted.items())]
    write(beside + ".spdx.json", json.dumps(document, indent=2, sort_keys=True) + "\n")
