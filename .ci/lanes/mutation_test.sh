#!/usr/bin/env bash
# Tests of .ci/lanes/mutation.sh on a small tree of its own: a CMake project
# without a compiler whose tests read one file, with a list of mutants. Each
# test writes what it saw to a log, so the order of the runs shows:
# - a ctest named as a mutant's first test runs only after every stage of
#   its preset has passed without the mutant;
# - a first test's name that matches no test (no ctest of that name, or a
#   browser case the suite does not have) is never a kill: the mutant goes
#   through its stages, and one that survives them fails the run;
# - a first test that does not fail is reported, but the stages decide.
# Usage: .ci/lanes/mutation_test.sh
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

# The fixture: value.txt holds 1, which one test checks; unread.txt is read
# by no test. Every test logs its name and value.txt.
tree=$work/tree
mkdir -p "$tree/.ci/lanes" "$tree/tests/mutation" "$tree/web/tests/node_modules"
cp .ci/lanes/mutation.sh "$tree/.ci/lanes/"
echo 1 >"$tree/value.txt"
echo unread >"$tree/unread.txt"
cat >"$tree/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.20)
project(fixture NONE)
enable_testing()
function(logged name check)
  add_test(NAME ${name} COMMAND sh -c
    "echo \"${name} $(cat '${CMAKE_SOURCE_DIR}/value.txt')\" >>\"$TRENVIK_FIXTURE_LOG\"; ${check}")
endfunction()
logged(always true)
logged(value_is_one "grep -qx 1 '${CMAKE_SOURCE_DIR}/value.txt'")
logged(slow_one true)
set_tests_properties(slow_one PROPERTIES LABELS slow)
# The browser suites' stand-in: like the page's, it fails when asked for a
# case it does not have.
logged(page_chromium "test -z \"$TRENVIK_CASE\" || test \"$TRENVIK_CASE\" = known || { echo \"no case named $TRENVIK_CASE\"; exit 1; }")
logged(page_firefox true)
EOF
presets() {
  local kind=$1 sep=""
  printf '"%s": [' "$kind"
  for name in dev ci-libcxx web; do
    # shellcheck disable=SC2016 # ${sourceDir} is CMake's, for the presets file
    case $kind in
      configurePresets) printf '%s{"name": "%s", "generator": "Ninja", "binaryDir": "${sourceDir}/build/%s"}' "$sep" "$name" "$name" ;;
      *) printf '%s{"name": "%s", "configurePreset": "%s"}' "$sep" "$name" "$name" ;;
    esac
    sep=", "
  done
  printf ']'
}
{
  echo '{"version": 3,'
  presets configurePresets
  echo ','
  presets buildPresets
  echo ','
  presets testPresets
  echo '}'
} >"$tree/CMakePresets.json"
# The page's case files, as the script reads them for the cases that
# exist: the name "ghost" is in one, but not as a case.
mkdir -p "$tree/web/tests/page"
printf '%s\n' 'module.exports = { "known"() {} };' '// "ghost" was a case once' >"$tree/web/tests/page/cases.js"
git -C "$tree" init -q

# The two stand-in mutants: "seen" turns value.txt's 1 into 2, which
# value_is_one fails on; "unseen" changes unread.txt, which no test reads,
# so it survives every stage.
mutant() { # id, seen or unseen, its first test, its judge (default native)
  local file=value.txt from=1 to=2
  [[ $2 == seen ]] || file=unread.txt from=unread to=changed
  printf 'id: %s\nfile: %s\nfrom: %s\nto: %s\nfirst: %s\n' "$1" "$file" "$from" "$to" "$3"
  [[ -z ${4:-} ]] || printf 'judge: %s\n' "$4"
}

# Runs the script in the fixture on the one mutant given, with its log of
# test runs; keeps its output and its status.
run() { # mutant's arguments
  mutant "$@" >"$tree/tests/mutation/mutants.txt"
  : >"$work/log"
  status=0
  (cd "$tree" && rm -rf build && TRENVIK_FIXTURE_LOG=$work/log TRENVIK_COPIES=1 TRENVIK_COPY_JOBS=1 \
    .ci/lanes/mutation.sh) >"$work/out" 2>&1 || status=$?
}
show() {
  sed 's/^/    | /' "$work/out"
  sed 's/^/    log| /' "$work/log"
}

# The first line of a test that saw the mutant, and of each that did not.
line_of() { grep -n -m1 "$1" "$work/log" | cut -d: -f1 || true; }
# A named ctest sees the mutant (value 2) only after every stage of dev has
# passed unmutated (value 1), and runs alone on it.
named_after_the_stages() {
  local mutated t unmutated
  mutated=$(line_of ' 2$')
  for t in always value_is_one slow_one; do
    unmutated=$(line_of "^$t 1\$")
    if [[ -z $unmutated || -z $mutated ]] || ((unmutated > mutated)); then
      fail "the named ctest ran before $t passed unmutated"
      show
    fi
  done
  if [[ $(grep ' 2$' "$work/log") != "value_is_one 2" ]]; then
    fail "the named ctest did not run alone on the mutant"
    show
  fi
}

# Each case: what it shows | the mutant (id, seen or unseen, first test,
# judge) | whether the run passes | what its output must say (patterns for
# grep, ; between them) | a check of the log after it, if any.
cases=(
  # A named ctest that kills the mutant: that test alone kills it.
  "a mutant killed by its named ctest|named,seen,ctest: value_is_one|passes|named: killed at stage dev, on its first test|named_after_the_stages"
  # A ctest name that matches no test, on a mutant no test sees.
  "a ctest name that matches no test, on a mutant that survives|unseen,unseen,ctest: no_such_test|fails|SURVIVED: unseen;stale first test: unseen|"
  # A name that is only the start of a test's name is no name: the stages
  # kill the mutant, not that test run alone.
  "a ctest name that is the start of another test's|prefix,seen,ctest: value_is|passes|prefix: killed at stage dev/fast, [0-9]* s (first: ctest: value_is_one);stale first test: prefix|"
  # A browser case the suite lacks (its name is in the file, not a case):
  # the suite's failure to find it is no kill.
  "a browser case that does not exist, on a mutant that survives|ghost,unseen,chromium: ghost,browser|fails|SURVIVED: ghost|"
  # A named test that does not fail: the stages kill the mutant, the name
  # is reported, and the run passes.
  "a named test that passes, on a mutant its stages kill|misnamed,seen,ctest: always|passes|misnamed: killed at stage dev/fast, [0-9]* s (first: ctest: value_is_one);stale first test: misnamed|"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r what given verdict patterns after <<<"$entry"
  IFS=',' read -r -a args <<<"$given"
  IFS=';' read -r -a says <<<"$patterns"
  run "${args[@]}"
  wrong=0
  if [[ $verdict == passes ]]; then ((status == 0)) || wrong=1; else ((status != 0)) || wrong=1; fi
  for pattern in "${says[@]}"; do
    grep -q -- "$pattern" "$work/out" || wrong=1
  done
  if ((wrong)); then
    fail "$what"
    show
  fi
  [[ -z $after ]] || "$after"
done

if ((failures)); then
  echo "mutation script tests: $failures FAILED"
  exit 1
fi
echo "mutation script tests: every check passed"
