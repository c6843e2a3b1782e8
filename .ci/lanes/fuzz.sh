#!/usr/bin/env bash
# Builds the dialogue fuzzer and runs it from the committed seeds: each seed
# is replayed, then the fuzzer goes on from them. Any crash, sanitizer report
# or broken check fails, and the input that caused it is printed.
#
# Usage: .ci/lanes/fuzz.sh --runs N [--seed S]   N runs from seed S (default
#                                                1): the same inputs every
#                                                time, as CI runs it, so its
#                                                verdict is the tree's
#        .ci/lanes/fuzz.sh [seconds]             for that long (default 60)
#                                                from a new seed, by hand;
#                                                the seed is printed, and
#                                                --seed takes it again
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."

seconds=60 runs="" seed="" fixed=()
while (($#)); do
  case $1 in
    --runs) runs=$2 && shift 2 ;;
    --seed) seed=$2 && shift 2 ;;
    *) seconds=$1 && shift ;;
  esac
done
if [[ -n $runs ]]; then
  [[ $runs =~ ^[0-9]+$ && ${seed:-1} =~ ^[0-9]+$ ]] || { echo "usage: .ci/lanes/fuzz.sh --runs N [--seed S] | [seconds]"; exit 2; }
  # A fixed seed and count; -reload=0 keeps the fuzzer from taking up, at
  # moments of the clock's choosing, the inputs it has just written.
  how=(-seed="${seed:-1}" -runs="$runs" -reload=0)
  # And the same addresses: the values of compared pointers become the
  # fuzzer's dictionary, so with addresses at random the inputs would part.
  if setarch "$(uname -m)" -R true 2>/dev/null; then
    fixed=(setarch "$(uname -m)" -R)
  else
    echo "fuzzing: this machine refuses fixed addresses (setarch -R), so the runs may differ from another's"
  fi
else
  [[ $seconds =~ ^[0-9]+$ ]] || { echo "usage: .ci/lanes/fuzz.sh --runs N [--seed S] | [seconds]"; exit 2; }
  how=(-max_total_time="$seconds")
  [[ -z $seed ]] || how+=(-seed="$seed")
fi
mkdir -p build
cmake --workflow --preset ci-fuzz >build/ci-fuzz.log 2>&1 ||
  { tail -n 40 build/ci-fuzz.log; echo "fuzzer build FAILED"; exit 1; }

work=build/ci-fuzz/fuzz-run
rm -rf "$work"
mkdir -p "$work/corpus" "$work/artifacts"

status=0
"${fixed[@]}" build/ci-fuzz/bin/trenvik_dialogue_fuzzer "${how[@]}" \
  -print_final_stats=1 -artifact_prefix="$work/artifacts/" \
  "$work/corpus" fuzz/corpus >"$work/log" 2>&1 || status=$?
used=$(grep -m1 -o 'Seed: [0-9]*' "$work/log" | cut -d' ' -f2) || true
if ((status != 0)); then
  tail -n 60 "$work/log"
  for f in "$work"/artifacts/*; do
    [[ -e $f ]] || continue
    echo "failing input $f:"
    od -c "$f" | head -n 40
  done
  echo "fuzzing FAILED (seed ${used:-unknown}: .ci/lanes/fuzz.sh ${runs:+--runs $runs }--seed ${used:-?})"
  exit 1
fi
grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb|Done )' "$work/log" || true
if [[ -n $runs ]]; then
  echo "fuzzing passed: no crash in $runs runs from seed ${seed:-1}"
else
  echo "fuzzing passed: no crash in ${seconds}s from seed ${used:-unknown} (.ci/lanes/fuzz.sh $seconds --seed ${used:-?} tries it again)"
fi
