#!/usr/bin/env bash
# Runs the calculator in a real terminal (tmux), types the answers as keys
# and compares the screen, echoed answers included, with the example a user
# sees. Then types q and checks that the program ended with status 0.
# Usage: tmux_screen_test.sh path/to/trenvik
# TRENVIK_LAUNCHER, when set, starts the program (an emulator, say).
set -euo pipefail

program=$(realpath "$1")
launcher=${TRENVIK_LAUNCHER:-}
dir=$(mktemp -d)
socket="$dir/tmux.sock"
t() { tmux -S "$socket" "$@"; }
trap 't kill-server 2>/dev/null || true; rm -rf "$dir"' EXIT

# Wide and tall enough that nothing wraps or scrolls away.
# The shell around the program records its exit status once it ends.
t -f /dev/null new-session -d -x 100 -y 60 \
  "$launcher '$program'; echo \$? >'$dir/status.tmp'; mv '$dir/status.tmp' '$dir/status'"

screen() { t capture-pane -p | sed -e :a -e '/^\n*$/{$d;N;ba' -e '}'; }

# Waits, with a deadline, until the last non-empty line of the screen is $1.
wait_for_last_line() {
  for _ in $(seq 100); do
    [[ $(screen | tail -n 1) == "$1" ]] && return 0
    sleep 0.05
  done
  echo "timed out waiting for '$1'; screen was:"
  screen
  exit 1
}

# capture-pane drops trailing blanks, so a prompt shows without its blank.
for step in "Hours:/1" "Minutes:/30" "Seconds:/0" "Bitrate (MP3):/128" \
  "Megabytes you want to make the rip for:/700"; do
  wait_for_last_line "${step%/*}"
  t send-keys "${step#*/}" Enter
done
wait_for_last_line "Q to quit."

expected=$(cat <<'SCREEN'
Welcome to Trenvik, by Brisander!
Use it to calculate what bitrate you should set the encoder to,
but remember to cut some slack as DivX varies in size
based upon the image displayed.
I have guides at Brisander's Rip Guides (https://guides.example.org/)
and can be reached at brisander@example.com

PLEASE NOTE THAT IT IS NOT MY RESPONSABILITY
IF THIS CALCULATOR IS USED FOR ILLEGAL PURPOSES!


-----------------------

Video info
Hours: 1
Minutes: 30
Seconds: 0

Audio info
Bitrate (MP3): 128

Megabytes you want to make the rip for: 700


************************
DivX Video bitrate should be set to 933 kbps, but cut it some slack!
************************



..........::::::::::Thanks for using!::::::::::..........
Version 1.0

Q to quit.
SCREEN
)
actual=$(screen)
if [[ $actual != "$expected" ]]; then
  echo "screen differs:"
  diff <(echo "$expected") <(echo "$actual") || true
  exit 1
fi

t send-keys q Enter
for _ in $(seq 100); do
  if [[ -f $dir/status ]]; then
    status=$(<"$dir/status")
    [[ $status == 0 ]] || { echo "exit status $status"; exit 1; }
    echo "tmux screen matches and the program ended with status 0"
    exit 0
  fi
  sleep 0.05
done
echo "the program did not end after q"
exit 1
