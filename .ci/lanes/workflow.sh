#!/usr/bin/env bash
# Runs one CMake workflow preset and ends with ctest's summary line for it.
# Builds and tests use CMAKE_BUILD_PARALLEL_LEVEL and CTEST_PARALLEL_LEVEL
# when they are set. Usage: .ci/lanes/workflow.sh preset
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
log=$(mktemp)
trap 'rm -f "$log"' EXIT
cmake --workflow --preset "$1" 2>&1 | tee "$log"
echo "ctest summary ($1): $(grep -E '^[0-9]+% tests passed' "$log" || echo none)"
