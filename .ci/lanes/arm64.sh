#!/usr/bin/env bash
# The arm64 Linux program, in two parts that run apart or together.
#
# tests: cross-compiles the program and every test (the linux-arm64
#   preset) and runs the tests under qemu. Writes build/linux-arm64/ alone.
# package: checks the arm64 downloads that .ci/lanes/downloads.sh wrote to
#   build/packages/, and builds none: the .deb's program is the tarball's,
#   runs under qemu, and gives the same answers, byte for byte and exit
#   status too, as the x86-64 download's program on the fuzz corpus and a
#   few more inputs. (Hardening, lintian and notices:
#   .ci/lanes/downloads-check.sh.)
#   Reads build/packages/; writes build/ci-scratch/arm64/ alone.
# cross-glibc: builds the arm64 .deb and tarball once more, linked with the
#   cross toolchain's glibc (-DTRENVIK_ARM64_CROSS_GLIBC=ON), the fallback
#   where libc6-dev:arm64 is not installed, and checks them. Not published:
#   they go to build/linux-arm64-cross-glibc/packages/, never to
#   build/packages/. .ci/checkers/download.py checks their notices,
#   Built-Using and SBOM (glibc's own version, which the cross package's
#   Built-Using names, not the cross package's), and
#   .ci/checkers/test_download_cross_glibc.py that it refuses the cross
#   package's version in each; the program has the hardening,
#   lintian finds no error or warning, and the program runs the 933
#   example under qemu. Writes build/linux-arm64-cross-glibc/ alone.
#
# Usage: .ci/lanes/arm64.sh [tests|package|cross-glibc|all]   (default: all)
#   CMAKE_BUILD_PARALLEL_LEVEL sets ninja's -j, CTEST_PARALLEL_LEVEL ctest's.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
part=${1:-all}
case $part in tests | package | cross-glibc | all) ;; *) echo "usage: $0 [tests|package|cross-glibc|all]"; exit 2 ;; esac

tests_part() {
  cmake --workflow --preset linux-arm64 --fresh
}

package_part() {
  local version deb tarball native_tarball scratch
  version=$(.ci/version.sh)
  deb=build/packages/trenvik_${version}_arm64.deb
  tarball=build/packages/trenvik-$version-Linux-aarch64.tar.gz
  native_tarball=build/packages/trenvik-$version-Linux-x86_64.tar.gz
  for f in "$deb" "$tarball" "$native_tarball"; do
    [[ -f $f ]] || { echo "no $f: run .ci/lanes/downloads.sh first"; exit 1; }
  done
  scratch=build/ci-scratch/arm64
  rm -rf "$scratch"
  mkdir -p "$scratch"

  dpkg-deb -x "$deb" "$scratch/unpacked"
  tar -xzf "$tarball" -C "$scratch"
  tar -xzf "$native_tarball" -C "$scratch"
  local program=$scratch/unpacked/usr/bin/trenvik
  local native=$scratch/trenvik-$version-Linux-x86_64/bin/trenvik
  cmp "$program" "$scratch/trenvik-$version-Linux-aarch64/bin/trenvik" ||
    { echo "the arm64 tarball's program is not the .deb's"; exit 1; }
  file "$program"
  local screen
  screen=$(printf '1\n30\n0\n128\n700\nq\n' | timeout 30 qemu-aarch64 "$program")
  grep -qx "DivX Video bitrate should be set to 933 kbps, but cut it some slack!" <<<"$screen" ||
    { echo "$program under qemu: not the 933 run"; exit 1; }
  echo "arm64 program from the .deb, under qemu: 933 run ok"

  # The same answers as the x86-64 program, byte for byte, exit status too.
  local inputs=(fuzz/corpus/*) extra=$scratch/inputs input want got
  mkdir -p "$extra"
  printf '10 0 0 192 650\n' >"$extra/negative"
  printf '2147483647 2147483647 2147483647 0 2147483647\n' >"$extra/longest_time"
  printf '0 0 -3 -3000 1\n' >"$extra/negative_time"
  inputs+=("$extra"/*)
  for input in "${inputs[@]}"; do
    want=$(timeout 30 "$native" <"$input"; echo "status $?")
    got=$(timeout 30 qemu-aarch64 "$program" <"$input"; echo "status $?")
    [[ $got == "$want" ]] || { echo "arm64 differs from x86-64 on $input"; diff <(echo "$want") <(echo "$got"); exit 1; }
  done
  echo "arm64 and x86-64 downloads agree on ${#inputs[@]} inputs"
}

cross_glibc_part() {
  local version build packages deb tarball map
  version=$(.ci/version.sh)
  build=build/linux-arm64-cross-glibc
  packages=$build/packages
  cmake --preset linux-arm64-package -B "$build" -DTRENVIK_ARM64_CROSS_GLIBC=ON --fresh
  cmake --build "$build"
  rm -rf "$packages"
  (cd "$build" && cpack -B "$PWD/packages")
  deb=$packages/trenvik_${version}_arm64.deb
  tarball=$packages/trenvik-$version-Linux-aarch64.tar.gz
  map=$build/notices/trenvik.map
  # The link took the cross toolchain's glibc, or this checks nothing new.
  local libc
  libc=$(grep -oE '/[^ ()]*/libc\.a' "$map" | xargs -r realpath | sort -u)
  [[ $libc == /usr/aarch64-linux-gnu/lib/libc.a ]] ||
    { echo "$map: the link took $libc, not the cross toolchain's libc.a alone"; exit 1; }
  # --cross-glibc: this fallback, never published, may link the cross
  # toolchain's glibc, which the checker refuses in a release download.
  /usr/bin/python3 .ci/checkers/download.py "$deb" "$map" --cross-glibc
  /usr/bin/python3 .ci/checkers/download.py "$tarball" "$map" --cross-glibc
  /usr/bin/python3 .ci/checkers/test_download_cross_glibc.py "$deb" "$map"
  echo "$(basename "$deb"): Built-Using: $(dpkg-deb -f "$deb" Built-Using)"

  local scratch=$build/ci-scratch screen
  rm -rf "$scratch"
  mkdir -p "$scratch"
  dpkg-deb -x "$deb" "$scratch/unpacked"
  .ci/checkers/hardening.sh "$build" AArch64 "$scratch/unpacked/usr/bin/trenvik"
  .ci/checkers/lintian.sh "$deb"
  screen=$(printf '1\n30\n0\n128\n700\nq\n' | timeout 30 qemu-aarch64 "$scratch/unpacked/usr/bin/trenvik")
  grep -qx "DivX Video bitrate should be set to 933 kbps, but cut it some slack!" <<<"$screen" ||
    { echo "the cross-glibc program under qemu: not the 933 run"; exit 1; }
  echo "arm64 program linked with the cross toolchain's glibc, under qemu: 933 run ok"
}

case $part in
  tests) tests_part ;;
  package) package_part ;;
  cross-glibc) cross_glibc_part ;;
  all) tests_part; package_part; cross_glibc_part ;;
esac
