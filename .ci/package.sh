#!/usr/bin/env bash
# Builds the release program and its packages, checks the program's
# hardening, lists and unpacks the .deb, and runs the unpacked program.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

echo "man page: groff -man -ww -z"
warnings=$(groff -man -ww -z man/trenvik.1 2>&1)
[[ -z $warnings ]] || { echo "$warnings"; exit 1; }

rm -rf build/packages
cmake --workflow --preset package
.ci/check-hardening.sh build/release/bin/trenvik

staged=build/packages/install-root
rm -rf "$staged"
cmake --install build/release --prefix "$staged"
for f in bin/trenvik share/man/man1/trenvik.1; do
  [[ -f $staged/$f ]] || { echo "cmake --install did not put $f in place"; exit 1; }
done
echo "cmake --install: bin/trenvik and share/man/man1/trenvik.1 in place"

deb=$(echo build/packages/trenvik_*.deb)
echo "contents of $deb:"
dpkg-deb -c "$deb"

unpacked=build/packages/unpacked
rm -rf "$unpacked"
dpkg-deb -x "$deb" "$unpacked"
program=$unpacked/usr/bin/trenvik
[[ -f $unpacked/usr/share/man/man1/trenvik.1 ]] || { echo "no man page in $deb"; exit 1; }

# One scripted run, the 933 example, with a deadline.
screen=$(printf '1\n30\n0\n128\n700\nq\n' | timeout 10 "$program")
grep -qx "DivX Video bitrate should be set to 933 kbps, but cut it some slack!" <<<"$screen"
[[ $(tail -n 1 <<<"$screen") == "Q to quit." ]]
echo "unpacked program: 933 run ok"

# And the whole end-to-end suite against the packaged program.
tests=build/dev/bin/trenvik_e2e_test
[[ -x $tests ]] || cmake --workflow --preset dev >/dev/null
TRENVIK_PROGRAM=$program "$tests" --gtest_brief=1
