"""What every part of the notices shares: the project's facts, which
notices.py's --project gives, the table of third parties, the notice
texts read from files, and the list of the parts a link took."""
import json
import os
import re
import sys
import textwrap

from debian.copyright import Copyright

PACKAGING = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SOURCE_DIR = os.path.dirname(PACKAGING)
TABLE = os.path.join(PACKAGING, "third-party.json")
# The command every download's SBOM names as its creator tool.
COMMAND = "notices.py"
# Set by notices.py's main() from --project: nothing here names the version
# itself.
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


def as_list(value):
    return value if isinstance(value, list) else ([value] if value else [])


def components(linked_path):
    """The components a link took; "-" for a download that holds none."""
    return [] if linked_path == "-" else load(linked_path)["components"]


def wrap(text, indent):
    return textwrap.wrap(text, 72, initial_indent=indent, subsequent_indent=indent,
                         break_on_hyphens=False, break_long_words=False)


def write(path, text, crlf=False):
    if crlf:
        text = text.replace("\n", "\r\n")
    with open(path, "w", encoding="utf-8", newline="") as f:
        f.write(text)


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
        (p for p in dep5.all_files_paragraphs() if copyright_of in p.files), None)
    if holder is None:
        fail(f"{path}: no Files paragraph names {copyright_of}")
    holders = [f"Copyright {h.strip()}"
               for h in (getattr(holder, "copyright", None) or "").splitlines() if h.strip()]
    return "\n".join(holders + ([""] if holders else [])
                     + text.license.text.splitlines()).strip("\n")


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
        elif c.get("why_not"):
            lines += wrap(f"Its other members need no notice: {c['why_not']}.", indent)
        for judged in c.get("member_headers", []):
            verb = "is" if len(judged["members"]) == 1 else "are"
            lines += wrap(f"{', '.join(judged['members'])} {verb} relicensed code, as the "
                          f"header of its own source says ({judged['file']}: "
                          f"\"{judged['header']}\"): {judged['why']}.", indent)
        for term in c.get("member_terms", []):
            members = ", ".join(term["members"])
            verb = "is" if len(term["members"]) == 1 else "are"
            if term.get("only"):
                said = f"{members}, {term['what']}, {verb} under {term['license']} instead."
            else:
                said = (f"{members}, {term['what']}, are also under {term['license']}, by "
                        f"their file headers.")
            if term.get("notice"):
                said += f" Its notice is needed: {term['notice']}."
            else:
                said += f" No notice needed: {term['why_not']}."
            lines += wrap(said, indent)
    return lines
