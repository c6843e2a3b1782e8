#!/usr/bin/env bash
# Cross-compiles trenvik.exe with mingw-w64 and packs the Windows zip. Checks
# that the zip holds the exe and the two CRLF texts, that the exe needs no
# DLL beyond Windows' own, and runs the end-to-end tests against the exe
# unpacked from the zip, under wine.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

zip=build/packages/trenvik-1.0.0-win64.zip
rm -f "$zip"
cmake --workflow --preset windows-package

unpacked=build/windows/unpacked
rm -rf "$unpacked"
mkdir -p "$unpacked"
unzip -q "$zip" -d "$unpacked"
listing=$(cd "$unpacked" && find . -type f | sort)
expected=$'./LICENSE.txt\n./README.txt\n./trenvik.exe'
[[ $listing == "$expected" ]] || { echo "unexpected zip contents:"; echo "$listing"; exit 1; }
for text in LICENSE.txt README.txt; do
  # Every line end is CRLF: no LF without its CR.
  if grep -q $'[^\r]$' "$unpacked/$text" || grep -qx '' "$unpacked/$text"; then
    echo "$text has a line end that is not CRLF"
    exit 1
  fi
done
echo "zip: trenvik.exe, LICENSE.txt and README.txt (CRLF)"
exe=$unpacked/trenvik.exe

echo "DLLs imported by $exe:"
dlls=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p')
echo "$dlls" | sed 's/^/  /'
# Windows' own DLLs only: no C or C++ runtime, pthread or libssp DLL.
if grep -viqE '^(kernel32|msvcrt|advapi32|user32|ntdll|ucrtbase)\.dll$' <<<"$dlls"; then
  echo "trenvik.exe depends on a DLL that Windows does not ship"
  exit 1
fi

# The end-to-end tests are native; build them if this runs on its own.
tests=build/dev/bin/trenvik_e2e_test
[[ -x $tests ]] || cmake --workflow --preset dev >/dev/null

wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
export WINEDEBUG=-all
export WINEPREFIX=$PWD/build/windows/wineprefix
rm -rf "$WINEPREFIX"
"$wine" wineboot --init >/dev/null 2>&1
"$wineserver" -w
# One server for the whole run, started here, so that no server started by
# a test inherits the test's pipes.
"$wineserver" -p
trap '"$wineserver" -k || true' EXIT

TRENVIK_LAUNCHER=$wine TRENVIK_PROGRAM=$exe TRENVIK_WINDOWS=1 \
  TRENVIK_STEP_TIMEOUT_MS=30000 "$tests"
