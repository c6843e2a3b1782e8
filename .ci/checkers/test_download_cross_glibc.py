#!/usr/bin/python3
"""Tests .ci/checkers/download.py on the arm64 .deb linked with the cross
toolchain's glibc (-DTRENVIK_ARM64_CROSS_GLIBC=ON): the pristine copy
passes, and a copy that names the cross package's version
(libc6-dev-arm64-cross's, such as 2.36-8cross1) where glibc's own belongs
(the one that package's Built-Using names, such as 2.36-8) is refused, in
Built-Using, in the written offer and in the SBOM. The checker is told
that this download links the cross toolchain's glibc on purpose
(--cross-glibc), as it is never published. The copies are made as
.ci/checkers/test_download.py makes its own, with its helpers.

Usage: .ci/checkers/test_download_cross_glibc.py DEB MAP (the .deb and its program's link map)
"""
import argparse
import importlib
import re
import subprocess
import sys

# The copies, their faults and the runs of the checker are the sibling's.
T = importlib.import_module("test_download")


def dpkg_field(field, package):
    return subprocess.run(["dpkg-query", "-W", f"-f=${{{field}}}", package], capture_output=True,
                          text=True, check=True).stdout.strip()


def glibc_version(new):
    def mutate(doc):
        next(p for p in doc["packages"] if p["name"] == "glibc")["versionInfo"] = new
    return mutate


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("deb")
    parser.add_argument("map")
    args = parser.parse_args()

    cross = "libc6-dev-arm64-cross:all"
    cross_version = dpkg_field("Version", cross)
    glibc = re.search(r"\bglibc \(= ([^)]+)\)", dpkg_field("Built-Using", cross)).group(1)
    if cross_version == glibc:
        sys.exit(f"{cross} is glibc {glibc} itself: these cases would change nothing")
    purl = f"pkg:deb/debian/glibc@{glibc}?"
    cases = [  # (kind, what is changed, mutation, a word the refusal must carry)
        ("arm64", "control", T.replace_once(f"glibc (= {glibc})", f"glibc (= {cross_version})"),
         "Built-Using"),
        ("arm64", "download", T.in_words(f"source code of glibc {glibc}",
                                         f"source code of glibc {cross_version}"), "glibc"),
        ("arm64", "sbom", T.sbom(T.glibc_purl(purl.replace(glibc, cross_version) +
                                              "arch=source&distro=debian-12")), "purl"),
        ("arm64", "sbom", T.sbom(glibc_version(cross_version)), "glibc"),
    ]
    failures = T.judge({"arm64": (args.deb, args.map)}, cases, "--cross-glibc")
    if failures:
        sys.exit(f"the download checker on the cross-glibc .deb: {failures} of its tests failed")
    print(f"the download checker: refuses the cross package's version {cross_version} wherever "
          f"glibc's {glibc} belongs")


if __name__ == "__main__":
    main()
