#!/usr/bin/env bash
# The tests of the packaging scripts and of the CMake modules that need no
# build of Trenvik: scan-glibc.py on its fixture tree of glibc-like
# sources; what notices.py writes of glibc's notices; the packages
# linkmap.py names, with their architectures; tar-folders.py's entries;
# the purl rules of notices.py's writer and of the download check's
# reader; the relink lane's checks, on a stand-in of the repository
# (.ci/lanes/relink_test.sh); the publisher's contact, home page and reserved
# names (cmake/PublisherCheck.cmake); that an incremental build writes the
# notices again after a change to what they are made from; and that every
# file of the tree says its copyright and licence (reuse lint: .reuse/dep5
# and LICENSES/). Writes build/ci-scratch/packaging-tests/ alone.
# Usage: .ci/lanes/packaging-tests.sh
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
scratch=build/ci-scratch/packaging-tests
rm -rf "$scratch"
mkdir -p "$scratch"

echo "=== packaging/tests/test_scan_glibc.py"
timeout 300 /usr/bin/python3 packaging/tests/test_scan_glibc.py
echo "=== packaging/tests/test_notices.py"
timeout 300 /usr/bin/python3 packaging/tests/test_notices.py
echo "=== packaging/tests/test_linkmap.py"
timeout 300 /usr/bin/python3 packaging/tests/test_linkmap.py
echo "=== packaging/tests/test_tar_folders.py"
timeout 300 /usr/bin/python3 packaging/tests/test_tar_folders.py
echo "=== packaging/tests/test_purl.py"
timeout 300 /usr/bin/python3 packaging/tests/test_purl.py
echo "=== .ci/checkers/test_download_purl.py"
timeout 300 /usr/bin/python3 .ci/checkers/test_download_purl.py
echo "=== .ci/lanes/relink_test.sh"
timeout 600 .ci/lanes/relink_test.sh "$scratch/relink"
echo "=== cmake/tests/publisher_test.cmake"
timeout 300 cmake -P cmake/tests/publisher_test.cmake
echo "=== cmake/tests/notices_rebuild_test.cmake"
timeout 600 cmake -D "SOURCE=$PWD" -D "WORK=$PWD/$scratch/rebuild" -D CXX=clang++ \
  -D "NINJA=$(command -v ninja)" -P cmake/tests/notices_rebuild_test.cmake
echo "=== reuse lint"
# The tree's own licences, machine-readable: each file's from .reuse/dep5
# (by folder, so a new file needs no header), each text in LICENSES/.
timeout 300 reuse lint
echo "packaging tests passed"
