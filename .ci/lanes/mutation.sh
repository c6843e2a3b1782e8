#!/usr/bin/env bash
# Mutation testing: applies each mutant of tests/mutation/mutants.txt to a
# clean copy of the tree, builds it and runs the tests of the mutant's judge:
#   native     (the default) the dev preset's fast tests, then its slow ones
#              (ctest label "slow": memcheck, a real terminal); a survivor is
#              tried once more with clang++ and libc++ (ci-libcxx), since
#              some behaviour belongs to one library
#   web-unit   the wasm32 unit tests under node (web-unit); a survivor is
#              tried again under ASan and UBSan (web-unit-sanitize)
#   page-logic the page's logic under node --test (web preset), then the
#              property test of that logic against the program, which is
#              costly (several processes) and so runs only for a survivor,
#              then the page in Chromium, then in Firefox
#   browser    the page's tests (web preset) in Chromium; a survivor is tried
#              in Firefox
# Each stage stops at its first failing test. A mutant whose entry names the
# test that fails on it ("first": a browser case, or a ctest of its judge's
# first preset) is tried on that test alone before its stages, which then
# run only if that test did not fail by its name: a name that no longer
# fails, or that matches no test, is reported as stale and costs a run of
# the stages, but decides no verdict. Fails when a mutant survives that is
# not marked equivalent, when an entry no longer matches the code (a browser
# case it names included), or when the run goes over its time budget.
#
# Usage: .ci/lanes/mutation.sh [--every-stage] [copies in parallel] [id | judge:name ...]
#   --every-stage: the first copy builds and passes every stage of the
#   chosen mutants' judges, unmutated, before it takes a mutant, whether or
#   not a mutant reaches that stage; so the run is also the whole check of
#   each stage's preset, and CI builds and tests those presets nowhere else.
#   copies: default TRENVIK_COPIES, or else half the cores it may use
#   (TRENVIK_CI_JOBS, or nproc), at least 1; each copy builds and tests
#   with TRENVIK_COPY_JOBS jobs (default 2, or 1 on a single core). The copies take the mutants one at
#   a time from a common queue, so one slow mutant holds up one copy only.
#   Ids, or judge:name for every mutant of that judge, choose a part of the
#   list (CI runs each judge's part as a lane of its own); none, the whole.
# TRENVIK_MUTATION_BUDGET: the time budget in seconds (default 3600).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
top=$PWD
list=tests/mutation/mutants.txt
cores=${TRENVIK_CI_JOBS:-$(nproc)}
jobs=${TRENVIK_COPIES:-$((cores / 2))}
every_stage=0
if [[ ${1:-} == --every-stage ]]; then
  every_stage=1
  shift
fi
if [[ ${1:-} =~ ^[0-9]+$ ]]; then
  jobs=$1
  shift
fi
((jobs >= 1)) || jobs=1
copy_jobs=${TRENVIK_COPY_JOBS:-$((cores >= 2 ? 2 : 1))}
only=("$@")
budget=${TRENVIK_MUTATION_BUDGET:-3600}
deadline=$(($(date +%s) + budget))
started=$(date +%s)

# Each judge's stages: "preset" (every test), "preset/fast" and
# "preset/slow" (without and with the label slow) or "preset:test-regex"; a
# stage runs only when the mutant survived the ones before it, so the quick
# tests that kill most mutants come first.
declare -A judges=(
  [native]="dev/fast dev/slow ci-libcxx"
  [web-unit]="web-unit web-unit-sanitize"
  [page-logic]="web:^web_logic$ web:^web_logic_against_program$ web:chromium web:firefox"
  [browser]="web:chromium web:firefox"
)

# --- the list: one entry per block of "key: value" lines
ids=() files=() froms=() tos=() nths=() totals=() equivalents=() entry_judges=() firsts=()
declare -A seen=()
add_entry() {
  [[ -n ${e[id]:-} ]] || return 0
  for key in file from; do
    [[ -n ${e[$key]+set} ]] || { echo "$list: mutant ${e[id]} has no $key"; exit 1; }
  done
  [[ -z ${seen[${e[id]}]:-} ]] || { echo "$list: mutant ${e[id]} is listed twice"; exit 1; }
  [[ -n ${judges[${e[judge]:-native}]:-} ]] ||
    { echo "$list: mutant ${e[id]}: no judge named ${e[judge]}"; exit 1; }
  seen[${e[id]}]=1
  local nth="" total=""
  if [[ -n ${e[occurrence]:-} ]]; then
    [[ ${e[occurrence]} =~ ^([0-9]+)\ of\ ([0-9]+)$ ]] ||
      { echo "$list: mutant ${e[id]}: occurrence must read 'N of M'"; exit 1; }
    nth=${BASH_REMATCH[1]} total=${BASH_REMATCH[2]}
  fi
  if [[ -n ${e[first]:-} ]]; then
    local kinds='ctest'
    [[ ! ${e[judge]:-native} =~ ^(page-logic|browser)$ ]] || kinds='chromium|firefox'
    [[ ${e[first]} =~ ^($kinds):\ . ]] ||
      { echo "$list: mutant ${e[id]}: first must read '<${kinds//|/ or }>: <name>'"; exit 1; }
  fi
  firsts+=("${e[first]:-}")
  ids+=("${e[id]}") files+=("${e[file]}") froms+=("${e[from]}") tos+=("${e[to]:-}")
  nths+=("$nth") totals+=("$total") equivalents+=("${e[equivalent]:-}")
  entry_judges+=("${e[judge]:-native}")
}
declare -A e=()
while IFS= read -r line || [[ -n $line ]]; do
  if [[ -z $line ]]; then
    add_entry
    e=()
  elif [[ $line != \#* ]]; then
    [[ $line =~ ^([a-z]+):\ ?(.*)$ ]] || { echo "$list: cannot read: $line"; exit 1; }
    e[${BASH_REMATCH[1]}]=${BASH_REMATCH[2]}
  fi
done <"$list"
add_entry

# Replaces the chosen occurrence of FROM in the file by TO; exits 3 when the
# text does not occur as the entry says.
apply() { # file from to nth total
  FROM=$2 TO=$3 NTH=$4 TOTAL=$5 perl -e '
    sub unescape { my $s = shift; $s =~ s/\\(n|\\)/$1 eq "n" ? "\n" : "\\"/ge; $s }
    my ($path) = @ARGV;
    open my $fh, "<", $path or exit 3;
    my $text = do { local $/; <$fh> };
    close $fh;
    my ($from, $to) = (unescape($ENV{FROM}), unescape($ENV{TO}));
    my @at;
    for (my $i = index($text, $from); $i >= 0; $i = index($text, $from, $i + 1)) { push @at, $i }
    my $want = $ENV{TOTAL} eq "" ? 1 : $ENV{TOTAL};
    exit 3 if @at != $want;
    substr($text, $at[($ENV{NTH} || 1) - 1], length $from) = $to;
    open $fh, ">", $path or die "$path: $!";
    print $fh $text;
    close $fh;' "$1"
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Every entry must still match the code, before anything is built.
stale=0
chosen=()
for i in "${!ids[@]}"; do
  if ((${#only[@]})) && [[ " ${only[*]} " != *" ${ids[i]} "* &&
    " ${only[*]} " != *" judge:${entry_judges[i]} "* ]]; then
    continue
  fi
  cp "${files[i]}" "$work/probe"
  if ! apply "$work/probe" "${froms[i]}" "${tos[i]}" "${nths[i]}" "${totals[i]}"; then
    echo "stale mutant ${ids[i]}: its text no longer occurs in ${files[i]} as listed"
    stale=1
  fi
  if [[ ${firsts[i]} =~ ^(chromium|firefox): ]] && ! grep -qF "\"${firsts[i]#*: }\"" web/tests/page/*.js; then
    echo "stale mutant ${ids[i]}: no case file in web/tests/page/ has a case named \"${firsts[i]#*: }\""
    stale=1
  fi
  chosen+=("$i")
done
((stale == 0)) || exit 1
for want in "${only[@]}"; do
  if [[ $want == judge:* && -z ${judges[${want#judge:}]:-} ]]; then
    echo "no judge named ${want#judge:}"
    exit 1
  fi
done
((${#chosen[@]})) || { echo "no mutant chosen by: ${only[*]}"; exit 1; }
# A mutant marked equivalent survives every stage, so it is the costliest to
# judge: taken first, it does not leave the run waiting on it at the end.
first=() rest=()
for i in "${chosen[@]}"; do
  if [[ -n ${equivalents[i]} ]]; then first+=("$i"); else rest+=("$i"); fi
done
chosen=("${first[@]}" "${rest[@]}")
for i in "${chosen[@]}"; do
  if [[ ${entry_judges[i]} =~ ^(browser|page-logic)$ && ! -d web/tests/node_modules ]]; then
    echo "mutant ${ids[i]} needs the browser tests: npm ci --prefix web/tests first"
    exit 1
  fi
done
((jobs <= ${#chosen[@]})) || jobs=${#chosen[@]}
echo "mutation: ${#chosen[@]} mutants, $jobs copies in parallel, $copy_jobs jobs each"

# One copy of the tree per worker, built once per stage; each mutant then
# rebuilds only what it touches. The copies hold only the tracked files, so
# the browser tests get the tree's own node_modules.
for ((w = 0; w < jobs; w++)); do
  mkdir -p "$work/copy$w"
  git ls-files -z --cached --others --exclude-standard |
    tar --null -T - -cf - | tar -xf - -C "$work/copy$w"
  if [[ -d $top/web/tests/node_modules ]]; then
    ln -s "$top/web/tests/node_modules" "$work/copy$w/web/tests/node_modules"
  fi
done

# Builds and tests one stage in the copy; the status says whether a test
# failed (1), the build failed (2) or all passed (0). The copy's stage.log
# keeps the output of the last stage. Given one test, a browser stage runs
# that case alone, and any other the ctest of that name, where none of
# that name passes, so that a stale name shows.
build_and_test() { # copy stage [test]
  local preset=${2%%[:/]*} tests=() timeout=60 log=$1/stage.log one=
  case $2 in
    */fast) tests=(-LE slow) ;;
    */slow) tests=(-L slow --no-tests=ignore) timeout=300 ;;
    *:*) tests=(-R "${2#*:}") ;;
  esac
  # The page's tests in a browser, on a busy machine.
  [[ $preset != web ]] || timeout=600
  if [[ -n ${3:-} && $preset == web ]]; then
    one=$3
  elif [[ -n ${3:-} ]]; then
    tests=(-R "^$(sed 's/[][\\.*^$+?(){}|]/\\&/g' <<<"$3")\$" --no-tests=ignore)
  fi
  if [[ ! -f $1/build/$preset/CMakeCache.txt ]]; then
    (cd "$1" && cmake --preset "$preset" >"$log" 2>&1) || return 2
  fi
  (cd "$1" && cmake --build --preset "$preset" -j "$copy_jobs" >"$log" 2>&1) || return 2
  # The page's suites come in parts side by side: the first to fail marks
  # it, and the others stop at their next case.
  rm -f "$1/failure-mark"
  local limit=(--timeout "$timeout")
  [[ -z ${unmutated:-} ]] || limit=()
  # The page's heavy cases (a printout) run only for a mutant that names one.
  (cd "$1" && TRENVIK_STOP_AT_FIRST_FAILURE=1 TRENVIK_FAILURE_MARK="$1/failure-mark" \
    TRENVIK_LIGHT_ONLY=1 TRENVIK_CASE=$one ctest --preset "$preset" -j "$copy_jobs" \
    "${limit[@]}" --stop-on-failure "${tests[@]}" >"$log" 2>&1) || return 1
  return 0
}

# The queue: the position in chosen of the next mutant to try.
echo 0 >"$work/next"
take() { # prints the next mutant's index in the list, or nothing at the end
  local n
  {
    flock 9
    n=$(<"$work/next")
    echo $((n + 1)) >"$work/next"
  } 9>"$work/queue.lock"
  ((n < ${#chosen[@]})) && echo "${chosen[n]}"
  return 0
}

# Which test failed in the copy's last stage, as "first" names it: a browser
# suite's "not ok" line, or the first in ctest's list of those that failed;
# nothing when neither shows one.
failed_test() {
  grep -m1 -o '^not ok - \(chromium\|firefox\): .*' "$copy/stage.log" | cut -c 10- ||
    awk '/^The following tests FAILED:/ {getline; sub(/^[ \t]*[0-9]+ - /, "");
      sub(/ \([^(]*\)$/, ""); print "ctest: " $0; exit}' "$copy/stage.log" || true
}

worker() { # worker-number
  local copy=$work/copy$1 i status stage from one failing
  local -A ready=() # the stages the unmutated copy has passed
  : >"$work/results$1"
  # Builds and passes a stage without any mutant, once in each copy, so a
  # failure it reports later is the mutant's. Its tests have the preset's
  # own time limits.
  baseline() { # stage
    [[ -z ${ready[$1]:-} ]] || return 0
    unmutated=1 build_and_test "$copy" "$1" || {
      { echo "the unmutated tree fails stage $1:"; tail -n 40 "$copy/stage.log"; } >"$work/broken$w"
      return 4
    }
    ready[$1]=1
  }
  # Tries the mutant in one stage, or in one test of it. A ctest named
  # alone may be in any stage of its preset, so each of those is passed
  # unmutated first.
  try() { # stage [test]
    cp "$top/${files[i]}" "$copy/${files[i]}"
    local st
    if [[ -n ${2:-} && $1 != web:* ]]; then
      for st in ${judges[${entry_judges[i]}]}; do
        [[ ${st%%[:/]*} != "$1" ]] || baseline "$st" || return 4
      done
    else
      baseline "$1" || return 4
    fi
    apply "$copy/${files[i]}" "${froms[i]}" "${tos[i]}" "${nths[i]}" "${totals[i]}"
    build_and_test "$copy" "$@"
  }
  local w=$1
  if ((w == 0 && every_stage)); then
    local -A judged=()
    for i in "${chosen[@]}"; do judged[${entry_judges[i]}]=1; done
    for judge in "${!judged[@]}"; do
      for stage in ${judges[$judge]}; do
        baseline "$stage" || return
        echo "  stage $stage: every test passed, unmutated"
      done
    done
  fi
  while i=$(take) && [[ -n $i ]]; do
    if (($(date +%s) >= deadline)); then
      echo "$i overtime" >>"$work/results$w"
      continue
    fi
    status=0 from=$(date +%s) one=
    if [[ -n ${firsts[i]} ]]; then
      one=${firsts[i]#*: }
      case ${firsts[i]} in
        ctest:*) stage=${judges[${entry_judges[i]}]%%[:/ ]*} ;; # the first stage's preset
        *) stage=web:${firsts[i]%%: *} ;;
      esac
      try "$stage" "$one" || status=$?
      ((status != 4)) || return
      # Only that test failing is a kill: a run that failed some other way
      # (a case of that name no longer exists) is not the mutant's verdict.
      if ((status == 1)) && [[ $(failed_test) != "${firsts[i]}" ]]; then
        status=0
      fi
      if ((status == 0)); then
        echo "  ${ids[i]}: its first test, \"$one\", did not fail on it; now every stage"
        echo "$i" >>"$work/unfirst$w"
        one=
      fi
    fi
    if ((status == 0)); then
      for stage in ${judges[${entry_judges[i]}]}; do
        try "$stage" || status=$?
        ((status != 4)) || return
        ((status == 0)) || break
      done
    fi
    case $status in
      0) result=survived ;;
      1) result=killed ;;
      *) result=rejected ;;
    esac
    echo "$i $result" >>"$work/results$w"
    failing=
    ((status != 1)) || failing=$(failed_test)
    echo "  ${ids[i]}: $result at stage $stage${one:+, on its first test}, $(($(date +%s) - from)) s${failing:+ (first: $failing)}"
    cp "$top/${files[i]}" "$copy/${files[i]}"
  done
}

for ((w = 0; w < jobs; w++)); do
  worker "$w" &
done
wait
if compgen -G "$work/broken*" >/dev/null; then
  cat "$work"/broken*
  echo "the tests fail without any mutant: fix them first"
  exit 1
fi

killed=0 tried=0 equivalent=0 rejected=0 failed=0 overtime=0
sort -n "$work"/results* >"$work/all"
while read -r i result; do
  mark=${equivalents[i]}
  case $result in
    overtime)
      ((++overtime))
      continue
      ;;
    rejected)
      ((++rejected))
      echo "  rejected by the compiler: ${ids[i]}"
      continue
      ;;
    killed) ((++killed)) ;;
  esac
  ((++tried))
  if [[ $result == survived && -n $mark ]]; then
    ((++equivalent))
  elif [[ $result == survived ]]; then
    echo "  SURVIVED: ${ids[i]} (${files[i]})"
    failed=1
  elif [[ -n $mark ]]; then
    echo "  KILLED, though marked equivalent: ${ids[i]}: drop the mark"
    failed=1
  fi
done <"$work/all"
# A first test that no longer fails costs a whole run of the stages, so the
# entry should name the test that does; but which test fails first may
# differ from machine to machine, so only the stages' verdict counts.
for i in $(cat "$work"/unfirst* 2>/dev/null); do
  echo "  stale first test: ${ids[i]}: \"${firsts[i]}\" did not fail on it here; its stages judged it; name the test that does, as its log line says"
done
echo "mutation: killed $killed of $tried mutants ($equivalent marked equivalent survived; $rejected rejected by the compiler) in $(($(date +%s) - started)) s"
if ((overtime)); then
  echo "mutation: over the time budget of $budget s: $overtime mutants not tried"
  failed=1
fi
exit "$failed"
