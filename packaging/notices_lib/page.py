"""The web page's notices: one comment at its top, after its doctype."""
from .common import TABLE, components, fail, load, parts_list, project, read_text, write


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
