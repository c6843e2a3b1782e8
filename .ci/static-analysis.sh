#!/usr/bin/env bash
# clang-tidy over every target (the analysis preset compiles each C++ file
# with CMAKE_CXX_CLANG_TIDY, tests and the fuzz target included; any finding
# fails the build), cppcheck over every C++ file, and clang-format.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

echo "clang-tidy: every target (analysis preset)"
rm -rf build/analysis
mkdir -p build
log=build/analysis.log
cmake --workflow --preset analysis >"$log" 2>&1 || {
  grep -E "(error|warning):" "$log" || tail -n 40 "$log"
  echo "clang-tidy FAILED"
  exit 1
}

mapfile -t sources < <(git ls-files '*.cpp')
echo "cppcheck: ${#sources[@]} files"
# The googletest library description lets cppcheck parse the test macros.
cppcheck --enable=warning,style,performance,portability --std=c++20 \
  --library=googletest --inline-suppr --error-exitcode=1 --quiet -I . \
  "${sources[@]}"

echo "clang-format: every C++ file"
git ls-files '*.cpp' '*.hpp' | xargs clang-format --dry-run --Werror

echo "static analysis clean"
