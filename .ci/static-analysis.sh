#!/usr/bin/env bash
# clang-tidy, cppcheck and clang-format over the program's own sources.
# Uses the dev build's compile_commands.json, configuring it if needed.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

sources=(calc/bitrate_formula.cpp console/dialogue.cpp console/main.cpp)

[[ -f build/dev/compile_commands.json ]] || cmake --preset dev >/dev/null

echo "clang-tidy: ${sources[*]}"
clang-tidy --quiet -p build/dev "${sources[@]}" 2>/dev/null

echo "cppcheck: ${sources[*]}"
cppcheck --enable=warning,style,performance,portability --std=c++20 \
  --error-exitcode=1 --quiet -I . "${sources[@]}"

echo "clang-format: every C++ file"
git ls-files '*.cpp' '*.hpp' | xargs clang-format --dry-run --Werror

echo "static analysis clean"
