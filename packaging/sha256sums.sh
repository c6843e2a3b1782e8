#!/usr/bin/env bash
# Writes DIR/SHA256SUMS: one list, in sha256sum's format, of every download
# in DIR (each file with a .sha256 beside it) and of its SPDX document, so
# that `sha256sum -c SHA256SUMS` checks them all at once.
# Usage: packaging/sha256sums.sh DIR
set -euo pipefail
cd "$1"
files=()
for sum in *.sha256; do
  [[ -e $sum ]] || { echo "sha256sums: no download in $PWD" >&2; exit 1; }
  download=${sum%.sha256}
  files+=("$download" "$download.spdx.json")
done
LC_ALL=C sha256sum -- "${files[@]}" >SHA256SUMS.tmp
mv SHA256SUMS.tmp SHA256SUMS
echo "SHA256SUMS: ${#files[@]} files in $PWD"
