#!/usr/bin/env bash
# Stryker's judge of one mutant of web/console_logic.js, run in its sandbox,
# where Stryker's environment says which mutant is on: the rules' node tests
# (ctest's web_logic), then, only for a mutant that survived them, the
# property test against the program (web_logic_against_program), which
# takes several processes for some seconds. Both on the system's node, as
# ctest runs them; the property test takes the built page and native
# program from TRENVIK_WEB_PAGE and TRENVIK_NATIVE_PROGRAM. A hang is a
# failure: the node tests take under a second (15 s is for a hang, even on
# a busy machine of two cores), and the property test's own deadline
# catches a run that hangs. The node tests run as a plain script, as
# node:test allows, so that the limit ends the one process that loops.
set -euo pipefail
timeout 15 node web/tests/console_logic_test.js >/dev/null 2>&1 || exit 1
node --test web/tests/page_program_test.js >/dev/null 2>&1
