#!/usr/bin/env bash
# Prints the project's version: project(VERSION) in CMakeLists.txt, the one
# place the build and the scripts take it from, so that none carries a copy
# that could go stale. (The purls in .ci/checkers/test_download.py and the
# scratch project of cmake/tests/notices_rebuild_test.cmake name 1.0.0 as
# sample data of their own, which no release changes.)
# Usage: .ci/version.sh
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
version=$(sed -n '/^project(/,/)/s/^ *VERSION \([0-9][0-9.]*\)$/\1/p' CMakeLists.txt)
[[ $version =~ ^[0-9]+(\.[0-9]+)*$ ]] ||
  { echo "version.sh: no project(VERSION) in CMakeLists.txt" >&2; exit 1; }
echo "$version"
