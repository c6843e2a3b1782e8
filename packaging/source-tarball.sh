#!/usr/bin/env bash
# Writes the source download: the files of the committed HEAD under
# <prefix>/, plus <prefix>/SOURCE_COMMIT, which records the commit and its
# time; a build from the unpacked tarball takes SOURCE_DATE_EPOCH from it.
# Every time stamp is the commit's, so one commit gives the same bytes.
# Usage: packaging/source-tarball.sh OUT.tar.gz PREFIX
set -euo pipefail
out=$1 prefix=$2
cd "$(dirname "${BASH_SOURCE[0]}")/.."

if ! git rev-parse --is-inside-work-tree >/dev/null 2>&1 || [[ -e SOURCE_COMMIT ]]; then
  echo "source tarball: refused, $PWD is not a git clone" >&2
  exit 1
fi
if [[ -n $(git status --porcelain --untracked-files=no) ]]; then
  echo "source tarball: refused, the tree has uncommitted changes (git status)" >&2
  exit 1
fi
commit=$(git rev-parse HEAD)
time=$(git log -1 --format=%ct HEAD)
mkdir -p "$(dirname "$out")"
git archive --format=tar --prefix="$prefix/" \
  --add-virtual-file="$prefix/SOURCE_COMMIT:commit $commit"$'\n'"time $time"$'\n' HEAD |
  gzip -9n >"$out.tmp"
mv "$out.tmp" "$out"
echo "source tarball: $out ($commit)"
