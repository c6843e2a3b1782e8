#!/usr/bin/env bash
# Builds every download once more and compares it, byte for byte, with the
# one in build/packages/ (.ci/lanes/downloads.sh's): from the source tarball
# there, unpacked at another, longer path where there is no git, without
# network (unshare -n), in another time zone and under another umask, by
# the same script, the tarball's own .ci/lanes/downloads.sh. That also
# proves that the source tarball builds every download. The source
# tarball itself, which that build cannot make, is
# made again from a fresh clone at another path and compared too. Where two
# files differ, diffoscope shows why.
# The source tarball is made from the commit, so in a tree with uncommitted
# changes this refuses: the comparison would not be of what is checked out.
# Reads build/packages/; writes only its own folder under ${TMPDIR:-/tmp},
# removed at the end.
# Usage: .ci/lanes/reproducible.sh   (after .ci/lanes/downloads.sh)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
version=$(.ci/version.sh)
packages=build/packages
source_tarball=trenvik-$version-source.tar.gz

if [[ -n $(git status --porcelain --untracked-files=no) ]]; then
  echo "reproducible: refused, the tree has uncommitted changes (git status);" \
    "the downloads are built from the commit"
  exit 1
fi
[[ -f $packages/$source_tarball ]] || { echo "no $packages/$source_tarball: run .ci/lanes/downloads.sh first"; exit 1; }
made_from=$(tar -xzOf "$packages/$source_tarball" "trenvik-$version/SOURCE_COMMIT" | sed -n 's/^commit //p')
head=$(git rev-parse HEAD)
[[ $made_from == "$head" ]] ||
  { echo "reproducible: $packages is from commit $made_from, HEAD is $head: run .ci/lanes/downloads.sh"; exit 1; }

# No network: as root, a new network namespace; otherwise a user namespace
# too, so that it also works by hand.
offline=(unshare -n)
((EUID == 0)) || offline=(unshare -rn)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Longer than any checkout's path, so that a path that leaks into a
# download changes its bytes.
again=$work/a-much-longer-folder-name-for-the-second-build/of-every-download
mkdir -p "$again"
tar -xzf "$packages/$source_tarball" -C "$again"
tree=$again/trenvik-$version
# In a time zone fourteen hours east of UTC (a POSIX TZ, so no tzdata is
# needed): a time that leaks in as local time, such as an SBOM's created
# time, lands on another day and changes the bytes. Under umask 0002, as
# on systems that give each user a group of their own: a mode that comes
# from the umask, not from the build, makes a folder or file group-writable.
echo "=== every download again, from $packages/$source_tarball in $tree, under unshare -n, TZ=LINT-14, umask 0002"
(cd "$tree" && umask 0002 && TZ=LINT-14 "${offline[@]}" .ci/lanes/downloads.sh) >"$work/downloads.log" 2>&1 ||
  { tail -n 60 "$work/downloads.log"; echo "the source tarball does not build its downloads without network"; exit 1; }
grep -x "source tarball: skipped, .*" "$work/downloads.log"

echo "=== the source tarball again, from a clone in $work/clone-at-another-path"
clone=$work/clone-at-another-path/trenvik
git clone -q . "$clone"
(cd "$clone" && umask 0002 && "${offline[@]}" bash -c 'cmake --preset release && cmake --build --preset source-package') \
  >"$work/source.log" 2>&1 || { tail -n 40 "$work/source.log"; echo "the source tarball could not be made again"; exit 1; }

# Every file of build/packages has its twin: the source tarball's three
# from the clone, the rest from the tarball's build.
differ=0
compare() { # name, the file in build/packages, its twin
  if cmp -s "$2" "$3"; then
    echo "identical: $1"
  else
    echo "DIFFERENT: $1"
    differ=1
    [[ -e $3 ]] || { echo "  (the second build has no such file)"; return; }
    timeout 600 diffoscope --text - "$2" "$3" | head -n 200 || true
  fi
}
count=0
for f in "$packages"/*; do
  name=$(basename "$f")
  count=$((count + 1))
  case $name in
    "$source_tarball"*) compare "$name" "$f" "$clone/$packages/$name" ;;
    # The tarball's build lists what it made: every download but the source.
    SHA256SUMS)
      grep -vF " $source_tarball" "$f" >"$work/SHA256SUMS.without-source"
      compare "$name (without the source tarball's lines)" "$work/SHA256SUMS.without-source" "$tree/$packages/$name"
      ;;
    *) compare "$name" "$f" "$tree/$packages/$name" ;;
  esac
done
for f in "$tree/$packages"/*; do
  [[ -e $packages/$(basename "$f") ]] || { echo "the second build made $(basename "$f"), which $packages lacks"; differ=1; }
done
((differ == 0)) || { echo "the downloads are not reproducible"; exit 1; }
echo "reproducible: all $count files of $packages built again to the same bytes"
