"""The notices of the glibc members a link took, by the record that
scan-glibc.py writes from glibc's source (glibc-members.json), quoted from
Debian's glibc copyright file."""
import os
import re
import textwrap

from .common import PACKAGING, fail, load

GLIBC_RECORD = os.path.join(PACKAGING, "glibc-members.json")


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
