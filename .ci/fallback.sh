#!/usr/bin/env bash
# The release build on a machine without libc++: clang++ is replaced by a
# wrapper that fails on -stdlib=libc++ as a missing libc++-dev does. Checks
# that configure falls back to libstdc++ by itself and says so, that the
# program is still a hardened static-pie, and runs the end-to-end tests
# (the dev build's, .ci/e2e-tests.sh) and the start-up benchmark on it.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

build=build/release-no-libcxx
log=build/release-no-libcxx.log
rm -rf "$build"
mkdir -p build
cmake --preset release -B "$build" \
  -DCMAKE_CXX_COMPILER="$PWD/.ci/clang++-without-libc++" >"$log" 2>&1 ||
  { cat "$log"; exit 1; }
grep -x -- "-- trenvik: libc++ not found, linking libstdc++ statically" "$log" ||
  { cat "$log"; echo "configure did not fall back to libstdc++"; exit 1; }
cmake --build "$build"

program=$build/bin/trenvik
if grep -qa 'St3__1' "$program"; then
  echo "$program carries libc++ after all"
  exit 1
fi
.ci/check-hardening.sh "$build" x86-64

tests=$(.ci/e2e-tests.sh)
TRENVIK_PROGRAM=$program "$tests" --gtest_brief=1

bench/startup.sh "$program"
