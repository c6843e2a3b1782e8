#!/usr/bin/env bash
# Peak memory and time of a run whose answer is 200 MB long: the target size
# given as 200 million leading zeros and then 700, which must still read as
# 700 (and give 933). Measures each program given, or by default the release
# build. Prints, does not judge: memory should stay well under a megabyte,
# whatever the answer's length, and time grow linearly with it.
# Usage: bench/long_answer.sh [megabytes] [path/to/trenvik ...]
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

megabytes=${1:-200}
shift || true
programs=("$@")
if ((${#programs[@]} == 0)); then
  cmake --workflow --preset release >/dev/null
  programs=(build/release/bin/trenvik)
fi

# A folder of its own, so that runs side by side do not share files.
mkdir -p build
work=$(mktemp -d build/bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
input=$work/long_answer
{
  printf '1 30 0 128 '
  head -c "$((megabytes * 1000000))" /dev/zero | tr '\0' '0'
  printf '700\nq\n'
} >"$input"

for program in "${programs[@]}"; do
  screen=$work/long_answer.screen
  stats=$(/usr/bin/time -f '%M %e' "$program" <"$input" 2>&1 >"$screen")
  grep -qx "DivX Video bitrate should be set to 933 kbps, but cut it some slack!" "$screen" || {
    echo "$program did not read the ${megabytes} MB answer as 700"
    exit 1
  }
  read -r peak_kb seconds <<<"$stats"
  echo "$program: ${megabytes} MB answer, peak memory ${peak_kb} KB, ${seconds} s"
done
