#!/usr/bin/env bash
# Prints the path of the end-to-end test program: a native program that
# runs whichever trenvik TRENVIK_PROGRAM names, so it is one program for
# every check that runs it on a packaged one. The dev workflow builds it in
# build/dev/ (in CI, the dev lane, which those checks wait for), and each
# check takes it from there. Here it is only brought up to date, which after
# the dev lane does nothing; run alone, it configures build/dev/ if there is
# none and builds the test program and what it needs. A lock keeps two
# checks that start at once from running ninja in build/dev/ together.
# Usage: tests=$(.ci/e2e-tests.sh)   (CMAKE_BUILD_PARALLEL_LEVEL sets ninja's -j)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
build=build/dev
mkdir -p build
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! {
  flock 9
  { [[ -f $build/CMakeCache.txt ]] || cmake --preset dev; } &&
    cmake --build --preset dev --target trenvik_e2e_test
} 9>build/dev.lock >"$log" 2>&1; then
  cat "$log" >&2
  echo "e2e-tests: building the end-to-end tests in $build failed" >&2
  exit 1
fi
# ninja's last line, "no work to do" after the dev lane, goes to the log.
echo "e2e-tests: $(tail -n 1 "$log")" >&2
echo "$build/bin/trenvik_e2e_test"
