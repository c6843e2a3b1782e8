#!/usr/bin/env bash
# Builds every shipped file twice from the committed HEAD, in two fresh
# clones whose folders differ in name and length, one after the other, with
# the same SOURCE_DATE_EPOCH, and compares them byte for byte: the release
# program, the .deb and .tar.gz for amd64 and arm64, both Windows zips
# and the web page, and the source tarball; and the checksum and the SPDX
# document beside each.
# Where two differ, diffoscope (when installed) shows why.
# Usage: .ci/reproducible.sh   (uncommitted changes are not part of it)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

export SOURCE_DATE_EPOCH
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
first=$work/a
second=$work/a-much-longer-folder-name/for-the-second-build

build() {
  git clone -q . "$1"
  (
    cd "$1"
    cmake --workflow --preset package
    cmake --workflow --preset windows-package
    cmake --workflow --preset windows-x86-package
    cmake --workflow --preset web-package
    cmake --workflow --preset linux-arm64-package
  ) >"$1.log" 2>&1 || { tail -n 40 "$1.log"; echo "build in $1 failed"; exit 1; }
}

build "$first"
sleep 2  # a later time for the second build; only SOURCE_DATE_EPOCH may count
build "$second"

files=(
  build/release/bin/trenvik
  build/packages/trenvik_1.0.0_amd64.deb
  build/packages/trenvik-1.0.0-Linux-x86_64.tar.gz
  build/packages/trenvik_1.0.0_arm64.deb
  build/packages/trenvik-1.0.0-Linux-aarch64.tar.gz
  build/packages/trenvik-1.0.0-win64.zip
  build/packages/trenvik-1.0.0-win32.zip
  build/packages/trenvik-1.0.0-web.html
  build/packages/trenvik-1.0.0-source.tar.gz
)
# Beside every download: its checksum and its SPDX document.
for f in "${files[@]:1}"; do
  files+=("$f.sha256" "$f.spdx.json")
done
differ=0
for f in "${files[@]}"; do
  if cmp -s "$first/$f" "$second/$f"; then
    echo "identical: $f"
  else
    echo "DIFFERENT: $f"
    differ=1
    if command -v diffoscope >/dev/null; then
      diffoscope --text - "$first/$f" "$second/$f" | head -n 80 || true
    fi
  fi
done
((differ == 0)) || { echo "the builds are not reproducible"; exit 1; }
echo "reproducible: ${#files[@]} files identical across two folders (SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH)"
