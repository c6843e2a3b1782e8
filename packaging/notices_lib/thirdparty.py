"""THIRD-PARTY.txt of a Windows zip: the parts the link took and their
notices, in plain text with CRLF line ends, for Notepad."""
from .common import components, parts_list, project, write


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
