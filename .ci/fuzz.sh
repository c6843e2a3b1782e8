#!/usr/bin/env bash
# Builds the dialogue fuzzer and runs it for a bounded time from the
# committed seeds. Any crash, sanitizer report or broken check fails, and the
# input that caused it is printed. Usage: .ci/fuzz.sh [seconds]
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

seconds=${1:-60}
mkdir -p build
cmake --workflow --preset ci-fuzz >build/ci-fuzz.log 2>&1 ||
  { tail -n 40 build/ci-fuzz.log; echo "fuzzer build FAILED"; exit 1; }

work=build/ci-fuzz/fuzz-run
rm -rf "$work"
mkdir -p "$work/corpus" "$work/artifacts"

if ! build/ci-fuzz/bin/trenvik_dialogue_fuzzer -max_total_time="$seconds" \
  -print_final_stats=1 -artifact_prefix="$work/artifacts/" \
  "$work/corpus" fuzz/corpus >"$work/log" 2>&1; then
  tail -n 60 "$work/log"
  for f in "$work"/artifacts/*; do
    [[ -e $f ]] || continue
    echo "failing input $f:"
    od -c "$f" | head -n 40
  done
  echo "fuzzing FAILED"
  exit 1
fi
grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb|Done )' "$work/log" || true
echo "fuzzing passed: no crash in ${seconds}s"
