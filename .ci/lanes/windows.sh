#!/usr/bin/env bash
# The Windows downloads and tests, in two parts that run apart or together.
#
# package: checks the zip that .ci/lanes/downloads.sh wrote to build/packages/,
#   and builds no download: the zip holds the exe and the three CRLF texts
#   in one folder named as the zip is,
#   the exe needs no DLL beyond Windows' own, and the end-to-end tests pass
#   against the exe unpacked from the zip, under wine. For x86 also: its
#   header and imports against what XP can load, proof that this check
#   fails on exes XP would refuse, and the end-to-end tests a second time
#   with wine reporting Windows XP. The end-to-end tests are the native
#   ones of the dev build (.ci/e2e-tests.sh), which start the exe under wine.
#   Reads build/packages/ and build/dev/; writes build/ci-scratch/windows-<arch>/
#   alone.
# tests: the unit tests built for i686 (windows-x86-tests), under 32-bit
#   wine; writes build/windows-x86-tests/ alone. 64-bit Windows has no test
#   build of its own: its exe's tests are the package part's.
#
# Usage: .ci/lanes/windows.sh [x64|x86] [package|tests|all]   (default: x64 all)
#   x64: the 64-bit exe, under wine64.
#   x86: the 32-bit exe for Windows XP SP3 and later, under 32-bit wine.
#   CMAKE_BUILD_PARALLEL_LEVEL sets ninja's -j, CTEST_PARALLEL_LEVEL ctest's.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
arch=${1:-x64} part=${2:-all}
version=$(.ci/version.sh)
usage() { echo "usage: $0 [x64|x86] [package|tests|all]"; exit 2; }
case $arch in
  x64) zip=build/packages/trenvik-$version-win64.zip
    objdump=x86_64-w64-mingw32-objdump wine=/usr/lib/wine/wine64 winearch=win64 ;;
  x86) zip=build/packages/trenvik-$version-win32.zip
    objdump=i686-w64-mingw32-objdump wine=/usr/lib/wine/wine winearch=win32 ;;
  *) usage ;;
esac
case $part in package | tests | all) ;; *) usage ;; esac
wineserver=/usr/lib/wine/wineserver
export WINEDEBUG=-all

package_check() {
  [[ -f $zip ]] || { echo "no $zip: run .ci/lanes/downloads.sh first"; exit 1; }
  local scratch=build/ci-scratch/windows-$arch
  rm -rf "$scratch"
  mkdir -p "$scratch"

  local unpacked=$scratch/unpacked
  mkdir -p "$unpacked"
  unzip -q "$zip" -d "$unpacked"
  local listing expected top
  top=$(basename "$zip" .zip)
  listing=$(cd "$unpacked" && find . -type f | sort)
  expected="./$top/LICENSE.txt"$'\n'"./$top/README.txt"$'\n'"./$top/THIRD-PARTY.txt"$'\n'"./$top/trenvik.exe"
  [[ $listing == "$expected" ]] || { echo "unexpected zip contents:"; echo "$listing"; exit 1; }
  for text in LICENSE.txt README.txt THIRD-PARTY.txt; do
    # Every line end is CRLF: no LF without its CR.
    if grep -q $'[^\r]$' "$unpacked/$top/$text" || grep -qx '' "$unpacked/$top/$text"; then
      echo "$text has a line end that is not CRLF"
      exit 1
    fi
  done
  echo "zip: trenvik.exe, LICENSE.txt, README.txt and THIRD-PARTY.txt (CRLF), in $top/"
  exe=$unpacked/$top/trenvik.exe

  echo "DLLs imported by $exe:"
  local dlls
  dlls=$("$objdump" -p "$exe" | sed -n 's/^\s*DLL Name: //p')
  echo "$dlls" | sed 's/^/  /'
  # Windows' own DLLs only: no C or C++ runtime, pthread or libssp DLL.
  if grep -viqE '^(kernel32|msvcrt|advapi32|user32|ntdll|ucrtbase)\.dll$' <<<"$dlls"; then
    echo "trenvik.exe depends on a DLL that Windows does not ship"
    exit 1
  fi
  "$objdump" -p "$exe" | grep -E '^(Major|Minor)(OSystem|Subsystem)Version'

  if [[ $arch == x86 ]]; then
    .ci/checkers/windows-xp.sh "$exe"
    # The check must refuse what XP refuses: a Vista import, a 6.0 header.
    local probe=$scratch/xp-probe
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
      if .ci/checkers/windows-xp.sh "$probe/$bad.exe" >"$probe/$bad.log" 2>&1; then
        echo "the XP check passed $bad.exe, which XP cannot load"
        exit 1
      fi
      echo "XP check refuses $bad.exe: $(head -1 "$probe/$bad.log")"
    done
  fi

  tests=$(.ci/e2e-tests.sh)

  export WINEARCH=$winearch WINEPREFIX=$PWD/$scratch/wineprefix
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
  fi
  "$wineserver" -k || true
  trap - EXIT
  unset WINEARCH WINEPREFIX
}

tests_check() {
  if [[ $arch == x64 ]]; then
    echo "windows x64: no test build of its own; the package part runs the end-to-end tests on its exe"
    return
  fi
  echo "=== unit tests built for i686, under 32-bit wine"
  cmake --preset windows-x86-tests --fresh
  cmake --build --preset windows-x86-tests
  # The tests share the preset's wine prefix: made here, before any starts.
  WINEARCH=win32 WINEPREFIX=$PWD/build/windows-x86-tests/wineprefix "$wine" wineboot --init >/dev/null 2>&1
  WINEARCH=win32 WINEPREFIX=$PWD/build/windows-x86-tests/wineprefix "$wineserver" -w
  ctest --preset windows-x86-tests ${CTEST_PARALLEL_LEVEL:+--parallel "$CTEST_PARALLEL_LEVEL"}
}

case $part in
  package) package_check ;;
  tests) tests_check ;;
  all) package_check; tests_check ;;
esac
