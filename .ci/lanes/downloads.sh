#!/usr/bin/env bash
# Builds every download into build/packages/, each with the command the
# README gives for it, and writes build/packages/SHA256SUMS. Nothing else:
# every check of the downloads reads what this writes and builds none again.
# The package workflow makes the source tarball from the commit, so in a
# tree with uncommitted changes it refuses.
# Usage: .ci/lanes/downloads.sh   (CMAKE_BUILD_PARALLEL_LEVEL sets ninja's -j)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
packages=build/packages

# Only this run's files: one left from an earlier run, or an older version,
# must not reach a check or SHA256SUMS.
rm -rf "$packages"
# --fresh: each configure starts from no cache, as in a fresh clone, so no
# choice an earlier configure made (a toolchain's C library, a compiler)
# carries over into a download; what is built stays built.
for preset in package linux-arm64-package windows-package windows-x86-package web-package; do
  echo "=== cmake --workflow --preset $preset --fresh"
  cmake --workflow --preset "$preset" --fresh
done
packaging/sha256sums.sh "$packages"
