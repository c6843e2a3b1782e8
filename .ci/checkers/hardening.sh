#!/usr/bin/env bash
# Checks a release build's hardening from what was really done: the compile
# command of every product source (compile_commands.json) and the ELF
# headers of the built program. Debian's hardening-check misreads static-pie
# programs, so it is not used.
# Usage: .ci/checkers/hardening.sh <build-dir> [x86-64|AArch64 [program]]
#   (default x86-64, and the build's own bin/trenvik; a program given is the
#   one a download carries, made by that build)
set -euo pipefail

build=$1
machine=${2:-x86-64}
program=${3:-$build/bin/trenvik}
commands=$build/compile_commands.json

failed=0
check() {
  if eval "$2"; then
    echo "ok:      $1"
  else
    echo "MISSING: $1"
    failed=1
  fi
}

# The compile commands of the program's own sources, one per line.
product=$(grep '"command"' "$commands" | grep -E '/(calc|console)/[a-z_]+\.cpp' |
  grep -v '_test\.cpp' || true)
count=$(grep -c . <<<"$product" || true)
check "compile commands for the program's sources ($count)" '((count >= 3))'

# Every one of those commands has the flag (a regular expression).
every() {
  local line
  while IFS= read -r line; do
    grep -qE -- "$1" <<<"$line" || return 1
  done <<<"$product"
}

check "-fstack-protector-strong" 'every " -fstack-protector-strong( |$)"'
check "-fstack-clash-protection" 'every " -fstack-clash-protection( |$)"'
check "-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=3" 'every " -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=3( |$)"'
check "standard library assertions" 'every " -D(_GLIBCXX_ASSERTIONS|_LIBCPP_DEBUG=0)( |$)"'
check "position-independent code" 'every " -f(PIE|PIC)( |$)"'
check "-Wformat=2 -Wimplicit-fallthrough" 'every " -Wformat=2 " && every " -Wimplicit-fallthrough"'
case $machine in
  x86-64) check "-fcf-protection=full" 'every " -fcf-protection=full( |$)"' ;;
  AArch64) check "-mbranch-protection=standard" 'every " -mbranch-protection=standard( |$)"' ;;
esac

header=$(readelf -hW "$program")
segments=$(readelf -lW "$program")
dynamic=$(readelf -dW "$program")
check "machine $machine" 'grep -qi "Machine:.*$machine" <<<"$header"'
check "position-independent (ELF type DYN)" 'grep -q "Type: *DYN" <<<"$header"'
check "PIE flag" 'grep -q "FLAGS_1.*PIE" <<<"$dynamic"'
check "static: no interpreter" '! grep -q "INTERP" <<<"$segments"'
check "static: no shared libraries" '! grep -q "(NEEDED)" <<<"$dynamic"'
check "RELRO segment" 'grep -q "GNU_RELRO" <<<"$segments"'
check "BIND_NOW" 'grep -qE "BIND_NOW|FLAGS_1.* NOW" <<<"$dynamic"'
check "non-executable stack" 'grep -E "GNU_STACK" <<<"$segments" | grep -qv "RWE"'

((failed == 0)) || { echo "hardening check FAILED for $program"; exit 1; }
echo "hardening check passed for $program"
