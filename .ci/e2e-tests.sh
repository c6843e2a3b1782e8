#!/usr/bin/env bash
# Builds the end-to-end tests (a native dev build of trenvik_e2e_test) in
# the folder given, which belongs to the caller alone, and prints the test
# program's path. Each check that runs them on a packaged program builds
# its own, so no two jobs write one build folder.
# Usage: tests=$(.ci/e2e-tests.sh build/ci-scratch/<job>/e2e)
#   (CMAKE_BUILD_PARALLEL_LEVEL sets ninja's -j)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
build=$1
mkdir -p "$build"
log=$build.log
{ cmake --preset dev -B "$build" && cmake --build "$build" --target trenvik_e2e_test; } >"$log" 2>&1 ||
  { cat "$log" >&2; echo "e2e-tests: building the end-to-end tests in $build failed" >&2; exit 1; }
echo "$build/bin/trenvik_e2e_test"
