#!/usr/bin/env bash
# Prints the project's version: project(VERSION) in CMakeLists.txt, the one
# place it is written, so that no script carries a copy that could go stale.
# Usage: .ci/version.sh
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
version=$(sed -n '/^project(/,/)/s/^ *VERSION \([0-9][0-9.]*\)$/\1/p' CMakeLists.txt)
[[ $version =~ ^[0-9]+(\.[0-9]+)*$ ]] ||
  { echo "version.sh: no project(VERSION) in CMakeLists.txt" >&2; exit 1; }
echo "$version"
