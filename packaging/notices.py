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

This is the command line alone: each job is a module of notices_lib/
(its __init__.py lists them).
"""
import argparse

from notices_lib import common, deb, dep5, page, scan, spdx, thirdparty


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
        common.PROJECT.update(common.load(args.project))
    elif args.action != "capture":
        common.fail("no --project PROJECT.json (written by cmake/Publisher.cmake)")
    {"scan": scan.scan, "capture": scan.capture, "copyright": dep5.copyright_file,
     "third-party": thirdparty.third_party, "web": page.web, "repack-deb": deb.repack_deb,
     "describe": spdx.describe,
     "built-using": lambda a: print(deb.built_using(a.linked))}[args.action](args)


if __name__ == "__main__":
    main()
