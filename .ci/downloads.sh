#!/usr/bin/env bash
# Builds every download into build/packages/, each with the command the
# README gives for it, and writes build/packages/SHA256SUMS. Nothing else:
# every check of the downloads reads what this writes and builds none again.
# The package workflow makes the source tarball from the commit, so in a
# tree with uncommitted changes it refuses.
# Usage: .ci/downloads.sh   (CMAKE_BUILD_PARALLEL_LEVEL sets ninja's -j)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
packages=build/packages

# Only this run's files: one left from an earlier run, or an older version,
# must not reach a check or SHA256SUMS.
rm -rf "$packages"
for preset in package linux-arm64-package windows-package windows-x86-package web-package; do
  echo "=== cmake --workflow --preset $preset"
  cmake --workflow --preset "$preset"
done
packaging/sha256sums.sh "$packages"
