#!/usr/bin/env bash
# Follows docs/releasing.md's recipes for relinking each Linux download with
# a changed glibc, word for word: each ```sh block there marked
# "<!-- run-by: relink -->" is read from the file and run as it stands.
#
# For each recipe (it names the preset of the download it relinks): a copy
# of the libc.a that the download's link took, with a constructor that
# writes a marker added to its isatty.o, goes in the folder the recipe's -L
# names under $HOME; the recipe runs offline (unshare -n), with HOME
# pointing there, in a folder that holds only the download and the source
# tarball. Then the relinked program must have taken the changed libc.a
# and, besides it, exactly the files the download's link took; it must run
# the worked example (under the build's emulator, qemu, for arm64) and
# write the marker, which the download's own program does not.
# Reads build/packages/ and the link maps of the builds that made it;
# writes build/ci-scratch/relink/ alone.
# Usage: .ci/lanes/relink.sh   (after .ci/lanes/downloads.sh)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
version=$(.ci/version.sh)
packages=build/packages
doc=docs/releasing.md
scratch=$PWD/build/ci-scratch/relink
member=isatty.o
marker="changed glibc: $member, relinked"
rm -rf "$scratch"
mkdir -p "$scratch"

offline=(unshare -n)
((EUID == 0)) || offline=(unshare -rn)

# The marked blocks, each ending in a NUL.
blocks_of() {
  awk '
    $0 == "<!-- run-by: relink -->" { state = 1; next }
    state == 1 {
      if ($0 != "```sh") { print "relink: a marked block does not start with ```sh: " $0 > "/dev/stderr"; exit 1 }
      state = 2; next
    }
    state == 2 && $0 == "```" { state = 0; printf "%c", 0; next }
    state == 2 { print }
  ' "$1"
}
blocks_of "$doc" >"$scratch/blocks"
readarray -d '' blocks <"$scratch/blocks"
((${#blocks[@]})) || { echo "$doc has no block marked for this lane"; exit 1; }
warning=$(grep -m1 -x 'trenvik: warning: TRENVIK_MODIFIED_GLIBC is on: .*' "$doc") ||
  { echo "$doc does not show the warning of a relink"; exit 1; }

# What a link map says the link took from outside the build tree.
taken() { grep -oE '^(LOAD )?/[^ ()]+\.(a|o)\b' "$1" | sed 's/^LOAD //' | xargs -r realpath | sort -u; }
# A tool of the download's build: as CMake recorded the compiler it found.
tool() { sed -n "s/^set($2 \"\(.*\)\")\$/\1/p" "$1"/CMakeFiles/*/CMakeCXXCompiler.cmake; }
cache() { sed -n "s/^$2:[A-Z]*=//p" "$1/CMakeCache.txt"; }
run_933() { # program, screen file, error file, launcher...
  local program=$1 out=$2 err=$3
  shift 3
  printf '1\n30\n0\n128\n700\nq\n' | timeout 60 "$@" "$program" >"$out" 2>"$err" ||
    { echo "$program: failed"; cat "$err"; exit 1; }
  grep -qx "DivX Video bitrate should be set to 933 kbps, but cut it some slack!" "$out" ||
    { echo "$program: not the 933 run"; cat "$out"; exit 1; }
}

presets=()
for block in "${blocks[@]}"; do
  preset=$(grep -oP '^cmake --preset \K\S+' <<<"$block") ||
    { echo "a marked block configures no preset:"; echo "$block"; exit 1; }
  # shellcheck disable=SC2016 # $HOME as the recipe spells it, not expanded
  lib=$(grep -oP -- '-DCMAKE_EXE_LINKER_FLAGS=-L\$HOME/\K\S+' <<<"$block") ||
    { echo "the $preset recipe puts no folder under \$HOME before Debian's glibc"; exit 1; }
  relink=$(grep -oP '^cmake --build \K\S+' <<<"$block") ||
    { echo "the $preset recipe builds nothing"; exit 1; }
  presets+=("$preset")
  build=build/$preset  # the download's own build (each preset's binaryDir)
  map=$build/notices/trenvik.map
  [[ -f $map ]] || { echo "no $map: run .ci/lanes/downloads.sh first"; exit 1; }
  arch=$(sed -n 's/^set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
  deb=$packages/trenvik_${version}_$arch.deb
  echo "=== $preset: relinking $(basename "$deb")"

  # The changed glibc: a copy of the libc.a the download's link took.
  libc=$(taken "$map" | grep '/libc\.a$')
  [[ $(wc -l <<<"$libc") == 1 ]] || { echo "$map: not one libc.a: $libc"; exit 1; }
  grep -q "libc\.a($member)" "$map" || { echo "the link of $deb took no $member"; exit 1; }
  work=$scratch/$preset
  home=$work/home
  mkdir -p "$home/$lib" "$work/member" "$work/user"
  cp "$libc" "$home/$lib/libc.a"
  cxx=$(tool "$build" CMAKE_CXX_COMPILER) ar=$(tool "$build" CMAKE_AR)
  printf '%s\n' '#include <unistd.h>' \
    '__attribute__((constructor)) static void trenvik_relink_marker(void) {' \
    "  static const char line[] = \"$marker\\n\";" \
    '  (void)write(2, line, sizeof line - 1);' '}' >"$work/member/marker.c"
  (
    cd "$work/member"
    "$ar" x "$home/$lib/libc.a" "$member"
    mv "$member" original.o
    "$cxx" -x c -O2 -fPIE -c marker.c -o marker.o
    "$cxx" -r -nostdlib original.o marker.o -o "$member"
    "$ar" r "$home/$lib/libc.a" "$member"
  )
  [[ $("$ar" t "$home/$lib/libc.a") == "$("$ar" t "$libc")" ]] ||
    { echo "the changed libc.a does not hold the same members as $libc"; exit 1; }
  ! cmp -s "$libc" "$home/$lib/libc.a" || { echo "the libc.a was not changed"; exit 1; }

  # The user's folder: the download and the source tarball, nothing else.
  cp "$deb" "$packages/trenvik-$version-source.tar.gz" "$work/user/"
  echo "$block" >"$work/recipe.sh"
  if ! (cd "$work/user" && HOME=$home "${offline[@]}" bash -euxo pipefail "$work/recipe.sh") \
    >"$work/recipe.log" 2>&1; then
    tail -n 40 "$work/recipe.log"
    echo "the $preset recipe of $doc failed"
    exit 1
  fi
  # The warning as the doc shows it, line for line.
  grep -qxF -- "$warning" "$work/recipe.log" ||
    { echo "the $preset relink did not say, as $doc does: $warning"; exit 1; }

  tree=$work/user/trenvik-$version
  program=$tree/$relink/bin/trenvik
  [[ -x $program ]] || { echo "the $preset recipe made no $relink/bin/trenvik"; exit 1; }
  want=$(taken "$map" | sed "s|^$libc\$|$home/$lib/libc.a|" | sort)
  got=$(taken "$tree/$relink/notices/trenvik.map")
  [[ $got == "$want" ]] || {
    echo "the relink took other files than the download's link, with the changed libc.a (- missing, + extra):"
    diff <(echo "$want") <(echo "$got") | grep '^[<>]' | sed 's/^</-/; s/^>/+/'
    exit 1
  }

  launcher=()
  emulator=$(cache "$build" CMAKE_CROSSCOMPILING_EMULATOR)
  [[ -z $emulator ]] || launcher=("$emulator")
  run_933 "$program" "$work/screen" "$work/errors" "${launcher[@]}"
  grep -qxF "$marker" "$work/errors" || { echo "$program does not write the marker of the changed glibc"; cat "$work/errors"; exit 1; }
  dpkg-deb -x "$deb" "$work/download"
  run_933 "$work/download/usr/bin/trenvik" "$work/download-screen" "$work/download-errors" "${launcher[@]}"
  ! grep -qF "$marker" "$work/download-errors" || { echo "the download itself writes the marker"; exit 1; }
  echo "$preset: the recipe relinked $(basename "$deb")'s program with the changed libc.a; it runs the 933 example${launcher:+ under ${launcher[*]}} and writes the marker"
done

# One recipe for each Linux download.
[[ $(printf '%s\n' "${presets[@]}" | sort) == $'linux-arm64-package\nrelease' ]] ||
  { echo "$doc has recipes for ${presets[*]}, not one for each Linux download (release, linux-arm64-package)"; exit 1; }
echo "relink: both Linux downloads relinked by $doc's recipes"
