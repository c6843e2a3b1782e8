#!/usr/bin/env bash
# Cross-compiles trenvik.exe with mingw-w64, checks that it needs no DLL
# beyond Windows' own, and runs the end-to-end tests against it under wine.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

cmake --workflow --preset windows
exe=build/windows/bin/trenvik.exe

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
