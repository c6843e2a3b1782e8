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

# The fixture: value.txt holds 1, which one test checks; seen.txt is read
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
# The page's suite, as the script reads it for the cases that exist: the
# name "ghost" is in it, but not as a case.
printf '%s\n' 'const cases = { "known"() {} };' '// "ghost" was a case once' >"$tree/web/tests/page_test.js"
git -C "$tree" init -q

# Runs the script in the fixture on the list given, with its log of test
# runs; keeps its output and its status.
run() { # list
  printf '%s\n' "$1" >"$tree/tests/mutation/mutants.txt"
  : >"$work/log"
  status=0
  (cd "$tree" && rm -rf build && TRENVIK_FIXTURE_LOG=$work/log TRENVIK_COPIES=1 TRENVIK_COPY_JOBS=1 \
    .ci/lanes/mutation.sh) >"$work/out" 2>&1 || status=$?
}
show() {
  sed 's/^/    | /' "$work/out"
  sed 's/^/    log| /' "$work/log"
}

# A named ctest: every stage of dev passes unmutated (value 1) before the
# named test sees the mutant (value 2), and that test alone kills it.
run 'id: named
file: value.txt
from: 1
to: 2
first: ctest: value_is_one'
if ((status != 0)) || ! grep -q 'named: killed at stage dev, on its first test' "$work/out"; then
  fail "a mutant killed by its named ctest"
  show
fi
# The first line of a test that saw the mutant, and of each that did not.
line_of() { grep -n -m1 "$1" "$work/log" | cut -d: -f1 || true; }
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

# A ctest name that matches no test, on a mutant no test sees: it survives.
run 'id: unseen
file: unread.txt
from: unread
to: changed
first: ctest: no_such_test'
if ((status == 0)) || ! grep -q 'SURVIVED: unseen' "$work/out" ||
  ! grep -q 'stale first test: unseen' "$work/out"; then
  fail "a ctest name that matches no test, on a mutant that survives"
  show
fi

# A name that is only the start of a test's name is no name: the stages
# kill the mutant, not that test run alone.
run 'id: prefix
file: value.txt
from: 1
to: 2
first: ctest: value_is'
if ((status != 0)) || ! grep -q 'prefix: killed at stage dev/fast, [0-9]* s (first: ctest: value_is_one)' "$work/out" ||
  ! grep -q 'stale first test: prefix' "$work/out"; then
  fail "a ctest name that is the start of another test's"
  show
fi

# A browser case the suite lacks (its name is in the file, not a case):
# the suite's failure to find it is no kill.
run 'id: ghost
file: unread.txt
from: unread
to: changed
judge: browser
first: chromium: ghost'
if ((status == 0)) || ! grep -q 'SURVIVED: ghost' "$work/out"; then
  fail "a browser case that does not exist, on a mutant that survives"
  show
fi

# A named test that does not fail: the stages kill the mutant, the name is
# reported, and the run passes.
run 'id: misnamed
file: value.txt
from: 1
to: 2
first: ctest: always'
if ((status != 0)) || ! grep -q 'misnamed: killed at stage dev/fast, [0-9]* s (first: ctest: value_is_one)' "$work/out" ||
  ! grep -q 'stale first test: misnamed' "$work/out"; then
  fail "a named test that passes, on a mutant its stages kill"
  show
fi

if ((failures)); then
  echo "test-mutation: $failures FAILED"
  exit 1
fi
echo "test-mutation: every check passed"
