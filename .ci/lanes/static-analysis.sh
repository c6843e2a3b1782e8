#!/usr/bin/env bash
# clang-tidy over every target (the analysis preset compiles each C++ file
# with CMAKE_CXX_CLANG_TIDY, the tests and the fuzz target's code, in its
# corpus replay, included; any finding fails the build) and over web/ as
# Emscripten builds it (web-analysis), cppcheck over every C++ file, and
# clang-format.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."

# Runs a workflow whose build runs clang-tidy; any finding fails it.
tidy_workflow() { # preset
  rm -rf "build/$1"
  mkdir -p build
  local log=build/$1.log
  cmake --workflow --preset "$1" >"$log" 2>&1 || {
    grep -E "(error|warning):" "$log" || tail -n 40 "$log"
    echo "clang-tidy FAILED ($1 preset)"
    exit 1
  }
}

echo "clang-tidy: every target (analysis preset)"
tidy_workflow analysis
echo "clang-tidy: web/ built for wasm32 with Emscripten (web-analysis preset)"
tidy_workflow web-analysis

mapfile -t sources < <(git ls-files '*.cpp')
echo "cppcheck: ${#sources[@]} files"
# The googletest library description lets cppcheck parse the test macros.
cppcheck --enable=warning,style,performance,portability --std=c++20 \
  --library=googletest --inline-suppr --error-exitcode=1 --quiet -I . \
  "${sources[@]}"

echo "clang-format: every C++ file"
git ls-files '*.cpp' '*.hpp' | xargs clang-format --dry-run --Werror

echo "static analysis clean"
