#!/usr/bin/env bash
# Start-up cost of a whole scripted run (five answers and q) against the
# floor: a C program that makes the same system calls and nothing else.
# Prints both instruction counts (callgrind), their ratio, and the median
# wall time of 20 runs of each. Both run in an empty environment (env -i),
# because glibc's start-up reads the environment, so the ratio is the same
# in every shell. Fails if the ratio is above 1.2: the program links no
# stream or locale code, so it starts as the floor does, plus its
# relocations and the C++ runtime's start-up (measured 1.07).
# Usage: bench/startup.sh [path/to/trenvik]   (default: the release build)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

program=${1:-build/release/bin/trenvik}
if [[ $# -eq 0 ]]; then
  cmake --workflow --preset release >/dev/null
fi

# A folder of its own, so that runs side by side do not share files.
mkdir -p build
work=$(mktemp -d build/bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
floor=$work/floor
gcc -O2 -fPIE -static-pie -Wl,-z,relro,-z,now bench/floor.c -o "$floor"

input=$work/input
printf '1\n30\n0\n128\n700\nq\n' >"$input"

limit=1.2

valgrind=$(command -v valgrind)
instructions() {
  env -i "$valgrind" --tool=callgrind --callgrind-out-file=/dev/null "$1" \
    <"$input" 2>&1 >/dev/null | sed -n 's/.*Collected : //p'
}

median_wall_us() {
  local times=()
  for _ in $(seq 20); do
    local start=${EPOCHREALTIME/[.,]/}
    env -i "$1" <"$input" >/dev/null
    local end=${EPOCHREALTIME/[.,]/}
    times+=($((end - start)))
  done
  printf '%s\n' "${times[@]}" | sort -n | sed -n 10,11p |
    awk '{ s += $1 } END { printf "%d", s / NR }'
}

program_ir=$(instructions "$program")
floor_ir=$(instructions "$floor")
ratio=$(awk -v p="$program_ir" -v f="$floor_ir" 'BEGIN { printf "%.2f", p / f }')

echo "program: $program, environment: empty"
echo "instructions: trenvik $program_ir, floor $floor_ir, ratio $ratio (limit $limit)"
echo "median wall time of 20 runs: trenvik $(median_wall_us "$program") us," \
  "floor $(median_wall_us "$floor") us"

awk -v r="$ratio" -v l="$limit" 'BEGIN { exit !(r <= l) }' || {
  echo "start-up cost is above $limit times the floor"
  exit 1
}
