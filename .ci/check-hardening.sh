#!/usr/bin/env bash
# Reads a built trenvik with readelf and fails unless it is a static-pie
# with full RELRO, BIND_NOW and a non-executable stack, compiled with the
# stack protector and fortified libc calls.
# Usage: .ci/check-hardening.sh path/to/trenvik
set -euo pipefail

file=$1
header=$(readelf -hW "$file")
segments=$(readelf -lW "$file")
dynamic=$(readelf -dW "$file")
switches=$(readelf -p .GCC.command.line "$file" 2>/dev/null || true)

failed=0
check() {
  if eval "$2"; then
    echo "ok:      $1"
  else
    echo "MISSING: $1"
    failed=1
  fi
}

check "position-independent (ELF type DYN)" 'grep -q "Type: *DYN" <<<"$header"'
check "PIE flag" 'grep -q "FLAGS_1.*PIE" <<<"$dynamic"'
check "static: no interpreter" '! grep -q "INTERP" <<<"$segments"'
check "static: no shared libraries" '! grep -q "(NEEDED)" <<<"$dynamic"'
check "RELRO segment" 'grep -q "GNU_RELRO" <<<"$segments"'
check "BIND_NOW" 'grep -qE "BIND_NOW|FLAGS_1.* NOW" <<<"$dynamic"'
check "non-executable stack" 'grep -E "GNU_STACK" <<<"$segments" | grep -qv "RWE"'
check "stack protector" 'grep -q -- "-fstack-protector-strong" <<<"$switches"'
check "fortified libc calls" 'grep -qE -- "-D ?_FORTIFY_SOURCE=[23]" <<<"$switches"'

((failed == 0)) || { echo "hardening check FAILED for $file"; exit 1; }
echo "hardening check passed for $file"
