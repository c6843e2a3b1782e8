#!/usr/bin/env bash
# The arm64 Linux build: cross-compiled, every test run under qemu; then
# built again without tests and packaged. Checks the program's hardening and
# ELF headers, runs lintian on the .deb, runs the unpacked program, and
# compares its answers with the x86-64 release program's on the fuzz corpus
# and a few more inputs.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

rm -f build/packages/trenvik_*_arm64.deb build/packages/trenvik-*-Linux-aarch64.tar.gz
cmake --workflow --preset linux-arm64
cmake --workflow --preset linux-arm64-package
.ci/check-hardening.sh build/linux-arm64-package AArch64

deb=build/packages/trenvik_1.0.0_arm64.deb
[[ -f build/packages/trenvik-1.0.0-Linux-aarch64.tar.gz ]] ||
  { echo "no arm64 tarball"; exit 1; }
.ci/lintian.sh "$deb"

unpacked=build/packages/unpacked-arm64
rm -rf "$unpacked"
dpkg-deb -x "$deb" "$unpacked"
program=$unpacked/usr/bin/trenvik
file "$program"
screen=$(printf '1\n30\n0\n128\n700\nq\n' | timeout 30 qemu-aarch64 "$program")
grep -qx "DivX Video bitrate should be set to 933 kbps, but cut it some slack!" <<<"$screen"
echo "unpacked arm64 program under qemu: 933 run ok"

# The same answers as the x86-64 program, byte for byte, exit status too.
native=build/release/bin/trenvik
[[ -x $native ]] || cmake --workflow --preset release >/dev/null
inputs=(fuzz/corpus/*)
extra=build/arm64-inputs
mkdir -p "$extra"
printf '10 0 0 192 650\n' >"$extra/negative"
printf '2147483647 2147483647 2147483647 0 2147483647\n' >"$extra/longest_time"
printf '0 0 -3 -3000 1\n' >"$extra/negative_time"
inputs+=("$extra"/*)
for input in "${inputs[@]}"; do
  want=$("$native" <"$input"; echo "status $?")
  got=$(timeout 30 qemu-aarch64 "$program" <"$input"; echo "status $?")
  [[ $got == "$want" ]] || { echo "arm64 differs from x86-64 on $input"; diff <(echo "$want") <(echo "$got"); exit 1; }
done
echo "arm64 and x86-64 agree on ${#inputs[@]} inputs"
