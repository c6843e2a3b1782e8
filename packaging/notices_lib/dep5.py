"""The DEP-5 copyright file of a Linux download: Trenvik's licence, the
parts the link took with their notices, the written offer, and the text
of every licence once."""
from license_expression import get_spdx_licensing

from .common import (TABLE, as_list, components, contact_mail, contact_name, download_url,
                     fail, load, parts_list, project, read_text, source_tarball, wrap, write)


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


def dep5_body(text_lines):
    return [" " + l if l.strip() else " ." for l in text_lines]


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
