#!/usr/bin/env bash
# Checks the amd64 downloads that .ci/lanes/downloads.sh wrote to
# build/packages/, and builds none of them: the man page under groff; what
# `cmake --install` puts in place; the .deb's contents; and the end-to-end
# tests on the program unpacked from it, which the tarball carries too. (Hardening,
# lintian and the notices of every download: .ci/lanes/downloads-check.sh.)
# Reads build/packages/, build/release/ (cmake --install writes its
# install_manifest.txt there) and the dev build's end-to-end tests
# (.ci/e2e-tests.sh); writes build/ci-scratch/package/ alone.
# Usage: .ci/lanes/linux-package.sh   (after .ci/lanes/downloads.sh)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
version=$(.ci/version.sh)
deb=build/packages/trenvik_${version}_amd64.deb
tarball=build/packages/trenvik-$version-Linux-x86_64.tar.gz
for f in "$deb" "$tarball" build/release/bin/trenvik; do
  [[ -f $f ]] || { echo "no $f: run .ci/lanes/downloads.sh first"; exit 1; }
done
scratch=build/ci-scratch/package
rm -rf "$scratch"
mkdir -p "$scratch"

echo "man page: groff -man -ww -z"
warnings=$(groff -man -ww -z man/trenvik.1 2>&1)
[[ -z $warnings ]] || { echo "$warnings"; exit 1; }

staged=$scratch/install-root
cmake --install build/release --prefix "$staged" >/dev/null
for f in bin/trenvik share/man/man1/trenvik.1.gz share/doc/trenvik/copyright \
  share/doc/trenvik/changelog.gz; do
  [[ -f $staged/$f ]] || { echo "cmake --install did not put $f in place"; exit 1; }
done
# What only a package wants stays out of an installed tree.
for f in share/lintian README LICENSE THIRD-PARTY.txt; do
  [[ ! -e $staged/$f ]] || { echo "cmake --install put $f in place, which only a package wants"; exit 1; }
done
echo "cmake --install: program, man page, copyright and changelog in place, nothing else"

echo "contents of $deb:"
dpkg-deb -c "$deb"

unpacked=$scratch/unpacked
dpkg-deb -x "$deb" "$unpacked"
program=$unpacked/usr/bin/trenvik
tar -xzf "$tarball" -C "$scratch"
cmp "$program" "$scratch/trenvik-$version-Linux-x86_64/bin/trenvik" ||
  { echo "the tarball's program is not the .deb's"; exit 1; }

# One scripted run, the 933 example, with a deadline: the .deb's program,
# and the tarball's as its README says to start it, from its top folder.
run_933() {
  local screen
  screen=$(printf '1\n30\n0\n128\n700\nq\n' | timeout 10 "$@")
  grep -qx "DivX Video bitrate should be set to 933 kbps, but cut it some slack!" <<<"$screen" &&
    [[ $(tail -n 1 <<<"$screen") == "Q to quit." ]] || { echo "$*: not the 933 run"; exit 1; }
}
run_933 "$program"
(cd "$scratch/trenvik-$version-Linux-x86_64" && run_933 bin/trenvik)
echo "the .deb's program and the tarball's bin/trenvik: 933 run ok"

# And the whole end-to-end suite against the packaged program.
tests=$(.ci/e2e-tests.sh)
TRENVIK_PROGRAM=$program "$tests" --gtest_brief=1
