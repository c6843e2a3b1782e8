#!/usr/bin/env bash
# Cross-compiles trenvik.exe with mingw-w64 and packs the Windows zip. Checks
# that the zip holds the exe and the three CRLF texts, that the exe needs no
# DLL beyond Windows' own, and runs the end-to-end tests against the exe
# unpacked from the zip, under wine.
#
# Usage: .ci/windows.sh [x64|x86]
#   x64 (the default): the 64-bit exe, under wine64.
#   x86: the 32-bit exe for Windows XP SP3 and later. Also checks its header
#        and imports against what XP can load, proves that check fails on
#        exes XP would refuse, runs the end-to-end tests a second time with
#        wine reporting Windows XP, and runs the unit tests built for i686.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
arch=${1:-x64}
case $arch in
  x64) preset=windows zip=build/packages/trenvik-1.0.0-win64.zip
    objdump=x86_64-w64-mingw32-objdump wine=/usr/lib/wine/wine64 winearch=win64 ;;
  x86) preset=windows-x86 zip=build/packages/trenvik-1.0.0-win32.zip
    objdump=i686-w64-mingw32-objdump wine=/usr/lib/wine/wine winearch=win32 ;;
  *) echo "usage: $0 [x64|x86]"; exit 2 ;;
esac

rm -f "$zip"
cmake --workflow --preset "$preset-package"

unpacked=build/$preset/unpacked
rm -rf "$unpacked"
mkdir -p "$unpacked"
unzip -q "$zip" -d "$unpacked"
listing=$(cd "$unpacked" && find . -type f | sort)
expected=$'./LICENSE.txt\n./README.txt\n./THIRD-PARTY.txt\n./trenvik.exe'
[[ $listing == "$expected" ]] || { echo "unexpected zip contents:"; echo "$listing"; exit 1; }
for text in LICENSE.txt README.txt THIRD-PARTY.txt; do
  # Every line end is CRLF: no LF without its CR.
  if grep -q $'[^\r]$' "$unpacked/$text" || grep -qx '' "$unpacked/$text"; then
    echo "$text has a line end that is not CRLF"
    exit 1
  fi
done
echo "zip: trenvik.exe, LICENSE.txt, README.txt and THIRD-PARTY.txt (CRLF)"
exe=$unpacked/trenvik.exe

echo "DLLs imported by $exe:"
dlls=$("$objdump" -p "$exe" | sed -n 's/^\s*DLL Name: //p')
echo "$dlls" | sed 's/^/  /'
# Windows' own DLLs only: no C or C++ runtime, pthread or libssp DLL.
if grep -viqE '^(kernel32|msvcrt|advapi32|user32|ntdll|ucrtbase)\.dll$' <<<"$dlls"; then
  echo "trenvik.exe depends on a DLL that Windows does not ship"
  exit 1
fi
"$objdump" -p "$exe" | grep -E '^(Major|Minor)(OSystem|Subsystem)Version'

if [[ $arch == x86 ]]; then
  .ci/check-windows-xp.sh "$exe"
  # The check must refuse what XP refuses: a Vista import, a 6.0 header.
  probe=build/$preset/xp-probe
  mkdir -p "$probe"
  printf '#include <windows.h>\nint main() { return static_cast<int>(GetTickCount64() & 1); }\n' \
    >"$probe/vista.cpp"
  # The linker options that write OS and subsystem version <major>.<minor>.
  pe_version() {
    echo "-Wl,--major-subsystem-version,$1,--minor-subsystem-version,$2,--major-os-version,$1,--minor-os-version,$2"
  }
  i686-w64-mingw32-g++-win32 -D_WIN32_WINNT=0x0600 -static "$(pe_version 5 1)" \
    "$probe/vista.cpp" -o "$probe/vista-import.exe"
  printf 'int main() { return 0; }\n' >"$probe/plain.cpp"
  i686-w64-mingw32-g++-win32 -static "$(pe_version 6 0)" \
    "$probe/plain.cpp" -o "$probe/vista-header.exe"
  for bad in vista-import vista-header; do
    if .ci/check-windows-xp.sh "$probe/$bad.exe" >"$probe/$bad.log" 2>&1; then
      echo "the XP check passed $bad.exe, which XP cannot load"
      exit 1
    fi
    echo "XP check refuses $bad.exe: $(head -1 "$probe/$bad.log")"
  done
fi

# The end-to-end tests are native; build them if this runs on its own.
tests=build/dev/bin/trenvik_e2e_test
[[ -x $tests ]] || cmake --workflow --preset dev >/dev/null

wineserver=/usr/lib/wine/wineserver
export WINEDEBUG=-all WINEARCH=$winearch
export WINEPREFIX=$PWD/build/$preset/wineprefix
rm -rf "$WINEPREFIX"
"$wine" wineboot --init >/dev/null 2>&1
"$wineserver" -w
# One server for the whole run, started here, so that no server started by
# a test inherits the test's pipes.
"$wineserver" -p
trap '"$wineserver" -k || true' EXIT

run_e2e() {
  TRENVIK_LAUNCHER=$wine TRENVIK_PROGRAM=$exe TRENVIK_WINDOWS=1 \
    TRENVIK_STEP_TIMEOUT_MS=30000 "$tests"
}
run_e2e

if [[ $arch == x86 ]]; then
  echo "=== the same, with wine reporting Windows XP"
  "$wine" reg add 'HKCU\Software\Wine' /v Version /t REG_SZ /d winxp /f >/dev/null
  run_e2e

  echo "=== unit tests built for i686, under 32-bit wine"
  cmake --workflow --preset windows-x86-tests
fi
