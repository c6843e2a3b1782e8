#!/usr/bin/env bash
# Builds every download, then checks each against its program's link map:
# its notices (.ci/check-download.py), Built-Using in each .deb against the
# installed C library, lintian, every .sha256 with sha256sum -c, and each
# SBOM. Shows that a link taking an archive the table lacks is refused, and
# that the source tarball builds, without network, to the same bytes.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}
packages=build/packages

cmake --workflow --preset package >/dev/null
cmake --workflow --preset windows-package >/dev/null
cmake --workflow --preset windows-x86-package >/dev/null
cmake --preset web >/dev/null
cmake --build --preset web-package >/dev/null
# The arm64 packages need no qemu; the tests run in .ci/arm64.sh.
[[ -f build/linux-arm64/CMakeCache.txt ]] || cmake --preset linux-arm64 >/dev/null
cmake --build --preset linux-arm64 --target trenvik trenvik_notices trenvik_docs >/dev/null
cpack --preset linux-arm64 >/dev/null

check() { python3 .ci/check-download.py "$@"; }
check $packages/trenvik_1.0.0_amd64.deb build/release/notices/trenvik.map
check $packages/trenvik-1.0.0-Linux-x86_64.tar.gz build/release/notices/trenvik.map
check $packages/trenvik_1.0.0_arm64.deb build/linux-arm64/notices/trenvik.map
check $packages/trenvik-1.0.0-Linux-aarch64.tar.gz build/linux-arm64/notices/trenvik.map
check $packages/trenvik-1.0.0-win64.zip build/windows/notices/trenvik.map
check $packages/trenvik-1.0.0-win32.zip build/windows-x86/notices/trenvik.map
check $packages/trenvik-1.0.0-web.html build/web/web/trenvik.trace --trace

# Built-Using, read here from dpkg, not from the build's own record.
source_of() { dpkg-query -W -f='${source:Package} (= ${source:Version})' "$1"; }
cross_glibc=$(dpkg-query -W -f='${Built-Using}' libc6-dev-arm64-cross | grep -oE 'glibc \(= [^)]+\)')
want_amd64=$(source_of libc6-dev)
want_arm64="$(source_of libc6-dev-arm64-cross), $cross_glibc"
for pair in "amd64|$want_amd64" "arm64|$want_arm64"; do
  arch=${pair%%|*} want=${pair#*|}
  deb=$packages/trenvik_1.0.0_$arch.deb
  got=$(dpkg-deb -f "$deb" Built-Using)
  [[ $got == "$want" ]] || { echo "$deb: Built-Using is '$got', the installed C library gives '$want'"; exit 1; }
  [[ -z $(dpkg-deb -f "$deb" Static-Built-Using) ]] || { echo "$deb: has Static-Built-Using"; exit 1; }
  echo "$(basename "$deb"): Built-Using: $got"
  .ci/lintian.sh "$deb" | tail -n 1
done

(cd $packages && sha256sum -c ./*.sha256)

# The check must refuse a link that takes an archive the table lacks.
probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
mkdir "$probe/own" "$probe/extra"
printf 'int extra() { return 7; }\n' >"$probe/extra/extra.cpp"
printf 'int extra();\nint main() { return extra(); }\n' >"$probe/own/main.cpp"
clang++ -c "$probe/extra/extra.cpp" -o "$probe/extra/extra.o"
ar rcs "$probe/extra/libextra.a" "$probe/extra/extra.o"
clang++ -c "$probe/own/main.cpp" -o "$probe/own/main.o"
# Linked as trenvik is, and first shown to pass without the extra archive.
clang++ -static-pie "$probe/own/main.o" "$probe/extra/extra.o" -Wl,-Map="$probe/own/plain.map" \
  -o "$probe/own/plain"
python3 packaging/notices.py scan "$probe/own/plain.map" "$probe/linked.json" --own "$probe"
clang++ -static-pie "$probe/own/main.o" "$probe/extra/libextra.a" -Wl,-Map="$probe/own/probe.map" \
  -o "$probe/own/probe"
if python3 packaging/notices.py scan "$probe/own/probe.map" "$probe/linked.json" \
  --own "$probe/own" 2>"$probe/err"; then
  echo "the link check passed a program with an archive the table lacks"
  exit 1
fi
[[ $(wc -l <"$probe/err") == 1 ]] && grep -q "libextra.a(extra.o)" "$probe/err" ||
  { echo "the refusal is not one line naming the archive:"; cat "$probe/err"; exit 1; }
echo "link check refuses the probe: $(cat "$probe/err")"

# The source tarball, unpacked where there is no .git and no network,
# builds the same program and packages as the clone.
tar -xzf $packages/trenvik-1.0.0-source.tar.gz -C "$probe"
(
  cd "$probe/trenvik-1.0.0"
  unset SOURCE_DATE_EPOCH
  unshare -n cmake --workflow --preset release >/dev/null
  unshare -n cpack --preset release -B "$probe/packages" >/dev/null
) || { echo "the source tarball does not build without network"; exit 1; }
for f in build/release/bin/trenvik; do
  cmp "$probe/trenvik-1.0.0/$f" "$f"
done
for f in trenvik_1.0.0_amd64.deb trenvik-1.0.0-Linux-x86_64.tar.gz; do
  cmp "$probe/packages/$f" "$packages/$f"
done
echo "source tarball: builds under unshare -n, same program and packages"
