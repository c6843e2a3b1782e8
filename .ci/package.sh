#!/usr/bin/env bash
# Builds the release program and its packages, checks the program's
# hardening, runs lintian on the .deb (any error or warning fails), lists
# and unpacks the .deb, and runs the end-to-end tests on the unpacked
# program.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

echo "man page: groff -man -ww -z"
warnings=$(groff -man -ww -z man/trenvik.1 2>&1)
[[ -z $warnings ]] || { echo "$warnings"; exit 1; }

rm -f build/packages/trenvik_*_amd64.deb build/packages/trenvik-*-Linux-x86_64.tar.gz
cmake --workflow --preset package
.ci/check-hardening.sh build/release x86-64

staged=build/packages/install-root
rm -rf "$staged"
cmake --install build/release --prefix "$staged"
for f in bin/trenvik share/man/man1/trenvik.1.gz share/doc/trenvik/copyright \
  share/doc/trenvik/changelog.gz; do
  [[ -f $staged/$f ]] || { echo "cmake --install did not put $f in place"; exit 1; }
done
echo "cmake --install: program, man page, copyright and changelog in place"

deb=build/packages/trenvik_1.0.0_amd64.deb
.ci/lintian.sh "$deb"
echo "contents of $deb:"
dpkg-deb -c "$deb"

unpacked=build/packages/unpacked-amd64
rm -rf "$unpacked"
dpkg-deb -x "$deb" "$unpacked"
program=$unpacked/usr/bin/trenvik

# One scripted run, the 933 example, with a deadline.
screen=$(printf '1\n30\n0\n128\n700\nq\n' | timeout 10 "$program")
grep -qx "DivX Video bitrate should be set to 933 kbps, but cut it some slack!" <<<"$screen"
[[ $(tail -n 1 <<<"$screen") == "Q to quit." ]]
echo "unpacked program: 933 run ok"

# And the whole end-to-end suite against the packaged program.
tests=build/dev/bin/trenvik_e2e_test
[[ -x $tests ]] || cmake --workflow --preset dev >/dev/null
TRENVIK_PROGRAM=$program "$tests" --gtest_brief=1
