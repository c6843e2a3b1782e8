#!/usr/bin/env bash
# Writes the source download: the files of the committed HEAD under
# <prefix>/, plus <prefix>/SOURCE_COMMIT, which records the commit and its
# time; a build from the unpacked tarball takes SOURCE_DATE_EPOCH from it.
# Every time stamp is the commit's, so one commit gives the same bytes, and
# every mode is 0644 or 0755 (git's own default would let the group write).
# Then runs DESCRIBE... OUT.tar.gz, if given, to write its checksum and SBOM.
# Where there is no commit to make it from, an unpacked source tarball above
# all, it says so in one line and makes nothing: that tarball is the source.
# Usage: packaging/source-tarball.sh OUT.tar.gz PREFIX [DESCRIBE...]
set -euo pipefail
out=$1 prefix=$2
shift 2
cd "$(dirname "${BASH_SOURCE[0]}")/.."

# SOURCE_COMMIT first: an unpacked tarball may sit inside some other clone.
if [[ -e SOURCE_COMMIT ]]; then
  echo "source tarball: skipped, $PWD is an unpacked source tarball ($(head -n 1 SOURCE_COMMIT))"
  exit 0
fi
if ! git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  echo "source tarball: skipped, $PWD is not a git clone; it is made from a commit"
  exit 0
fi
if [[ -n $(git status --porcelain --untracked-files=no) ]]; then
  echo "source tarball: refused, the tree has uncommitted changes (git status)" >&2
  exit 1
fi
commit=$(git rev-parse HEAD)
time=$(git log -1 --format=%ct HEAD)
mkdir -p "$(dirname "$out")"
git -c tar.umask=0022 archive --format=tar --prefix="$prefix/" \
  --add-virtual-file="$prefix/SOURCE_COMMIT:commit $commit"$'\n'"time $time"$'\n' HEAD |
  gzip -9n >"$out.tmp"
mv "$out.tmp" "$out"
echo "source tarball: $out ($commit)"
if (($#)); then
  "$@" "$out"
fi
