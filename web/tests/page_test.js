// Runs the calculator's web page in a real browser and checks that it holds
// the same dialogue as the console program, byte for byte, with the echoes
// a terminal shows, and that it behaves as a console does for a terminal's
// user: each prompt is on the screen while the page waits, with the field
// where the cursor would be; typed-ahead lines wait in order; a paste is
// typed line by line; a click gives the keyboard back; the end keeps the
// transcript, and only a deliberate Run again starts a new run below it; a
// long paste is read without freezing the page and copied back exactly; a
// failed start says why. Every case fails on a console error, a page error,
// a Content-Security-Policy violation or any request.
//
// The cases are in web/tests/page/, a file for each behaviour; their
// helpers are in web/tests/support/ (page.js, the suite's own; browser.js,
// shared with the screen-reader test and the page benchmark).
//
// Usage: node page_test.js --browser chromium|firefox --executable <path>
//                          --page <trenvik.html> --native <trenvik>
//                          [--case <name>] [--part <i>/<n>]
//                          [--font <file>] [--scale <factor>]
// --native is the console program whose output each run's screen must be.
// --case (or TRENVIK_CASE) runs the case of that name alone.
// --part runs every n-th case from the i-th, so that n processes share the
// suite. With TRENVIK_STOP_AT_FIRST_FAILURE=1 a run stops at its first
// failing case; if TRENVIK_FAILURE_MARK names a file, a failing part also
// creates it, and a part that finds it stops too (and fails), so parts side
// by side end together.
// --font (or TRENVIK_FONT) draws the page in that font file alone: the
// browser gets a fontconfig file of the run's own, with the system's
// rules (hinting and the like) and that font its only one, whatever the
// page asks for. --scale (or TRENVIK_DEVICE_SCALE) sets
// the device's pixels per CSS pixel. Both are for trying by hand that the
// verdicts are those of another machine's fonts and screen.
"use strict";
const assert = require("node:assert/strict");
const fs = require("node:fs");
const { args, launchPrefs, launchFor } = require("./support/page");

// The case files, quickest first: a mutant is judged by the first case
// that fails, so the broad, cheap checks (the policy, the start, whole
// runs) come before the long answers. Each case opens a page of its own,
// so the order changes nothing else. A name is a case's alone, across
// the files.
const caseFiles = ["start", "dialogue", "typing", "end_and_again", "looks_and_tree", "pasting", "long_answers"];
const cases = {};
for (const file of caseFiles) {
  for (const [name, c] of Object.entries(require(`./page/${file}`))) {
    if (Object.hasOwn(cases, name)) {
      throw new Error(`two cases named ${name}`);
    }
    cases[name] = c;
  }
}

// Mutation testing needs only the first failure, of any part.
const stopAtFirstFailure = process.env.TRENVIK_STOP_AT_FIRST_FAILURE === "1";
const failureMark = process.env.TRENVIK_FAILURE_MARK;
const [partIndex, partCount] = (args.part ?? "1/1").split("/").map(Number);
if (!(Number.isInteger(partIndex) && Number.isInteger(partCount) &&
      partIndex >= 1 && partIndex <= partCount)) {
  throw new Error(`--part must be i/n with 1 <= i <= n, not ${args.part}`);
}
// One case by name, from --case or, for ctest's runs, TRENVIK_CASE.
const onlyCase = args.case || process.env.TRENVIK_CASE || "";
if (onlyCase && !Object.hasOwn(cases, onlyCase)) {
  throw new Error(`no case named ${onlyCase}`);
}
const stopNow = () => stopAtFirstFailure &&
  (failed > 0 || (failureMark !== undefined && fs.existsSync(failureMark)));
let failed = 0;

async function main() {
  const entries = Object.entries(cases).map(([name, c]) =>
    (typeof c === "function" ? { name, kind: "default", run: c } : { name, ...c }))
    .filter((c, i) => i % partCount === partIndex - 1)
    // The heavy cases (a printout of megabytes) run in the suite, and under
    // TRENVIK_LIGHT_ONLY=1 (mutation testing's stages) only when named.
    .filter((c) => !(c.heavy && process.env.TRENVIK_LIGHT_ONLY === "1" && onlyCase !== c.name));
  // Chromium takes every setting per page, so it starts once; Firefox
  // starts once for each set of preferences.
  const launches = args.browser === "firefox" ? Object.keys(launchPrefs) : ["default"];
  for (const kind of launches) {
    const mine = entries.filter((c) => (launches.length === 1 || c.kind === kind) &&
      (!onlyCase || onlyCase === c.name));
    if (mine.length === 0) {
      continue;
    }
    if (stopNow()) {
      failed = Math.max(failed, 1);
      break;
    }
    const browser = await launchFor(kind);
    try {
      for (const { name, run } of mine) {
        if (stopNow()) {
          failed = Math.max(failed, 1);
          console.log(`stopped before: ${name}`);
          break;
        }
        const began = Date.now();
        try {
          const { page, problems } = await run(browser);
          const violations = await page.evaluate(() => window.trenvikViolations);
          problems.push(...violations.map((v) => `CSP violation: ${v}`));
          await page.close();
          assert.deepEqual(problems, [], "errors, violations or requests");
          console.log(`ok - ${args.browser}: ${name} (${Date.now() - began} ms)`);
        } catch (e) {
          failed += 1;
          if (stopAtFirstFailure && failureMark !== undefined) {
            fs.writeFileSync(failureMark, `${args.browser}: ${name}\n`);
          }
          console.log(`not ok - ${args.browser}: ${name}\n${String(e.stack || e).slice(0, 4000)}`);
        }
      }
    } finally {
      await browser.close();
    }
  }
  process.exitCode = failed ? 1 : 0;
}

main().catch((e) => {
  console.error(e);
  process.exitCode = 1;
});
