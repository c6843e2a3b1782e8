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
// Usage: node page_test.js --browser chromium|firefox --executable <path>
//                          --page <trenvik.html> [--case <name>]
//                          [--part <i>/<n>] [--font <file>] [--scale <factor>]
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
const crypto = require("node:crypto");
const fs = require("node:fs");
const path = require("node:path");
const { pathToFileURL } = require("node:url");
const { execFileSync } = require("node:child_process");
const http = require("node:http");
const puppeteer = require("puppeteer-core");
const chromiumFlags = require("./chromium_flags");

const args = {};
for (let i = 2; i + 1 < process.argv.length; i += 2) {
  args[process.argv[i].replace(/^--/, "")] = process.argv[i + 1];
}
const pageUrl = pathToFileURL(path.resolve(args.page)).href;
const axeSource = fs.readFileSync(require.resolve("axe-core/axe.min.js"), "utf8");
// How long one step may take: only a hang takes this long, even on a busy
// machine of two cores. No case times the page; bench/web.sh does.
const step = 120_000;
const settle = 300;      // long enough that a page that is not waiting would change

// --- what the console program writes, and the screen of a run
// The screen of a whole run is the console program's own output for the
// same answers (--native), with each entry's echo after the prompt it was
// typed at. These are the prompts at which the program waits, in order;
// the field is named after each.
const prompts = ["Hours: ", "Minutes: ", "Seconds: ", "Bitrate (MP3): ",
  "Megabytes you want to make the rip for: ", "Q to quit.\n"];
const labels = prompts.map((p) => p.trim().replace(/:$/, ""));

function native(input) {
  return execFileSync(args.native, [], { input, maxBuffer: 64 * 1024 * 1024, timeout: step })
    .toString("utf8");
}

// An entry as typed: a line, entered with Enter, or { raw } for text handed
// over as it is (Ctrl+D on a line with text).
const entryText = (e) => (typeof e === "string" ? e + "\n" : e.raw);

// The screen of a run in which `typed[i]` holds the entries typed while
// wait i waited. With `wait`, the screen while that wait waits: up to its
// prompt, and what was typed there so far.
function screenOf(typed, wait = null) {
  const out = native(typed.flat().map(entryText).join(""));
  let s = "";
  let at = 0;
  for (let i = 0; i < prompts.length; ++i) {
    const found = out.indexOf(prompts[i], at);
    assert.ok(found >= 0, `no ${JSON.stringify(prompts[i])} in the program's output: ${out}`);
    s += out.slice(at, found + prompts[i].length);
    at = found + prompts[i].length;
    s += (typed[i] || []).map(entryText).join("");
    if (i === wait) {
      return s;
    }
  }
  return s + out.slice(at);
}

// The screen while wait `answers.length` waits, each answer typed at its
// own prompt before.
const answerScreen = (answers) => screenOf(answers.map((a) => [a]), answers.length);
// The first wait, before anything is typed.
const firstWait = () => screenOf([], 0);

// --- the browser
// Some cases need a browser started with its own settings: Firefox takes
// the dark scheme and JavaScript off only as preferences at its launch
// (its setJavaScriptEnabled fails). Chromium sets both per page.
const launchPrefs = {
  default: {},
  dark: { "layout.css.prefers-color-scheme.content-override": 0 },
  noscript: { "javascript.enabled": false },
  // A user's default font size below the usual 16 px.
  smallfont: { "font.size.variable.x-western": 10 },
};
// Puppeteer's own limits (30 s for a start or a load, 180 s for one call
// into the page) are speed limits too: on a busy machine of two cores a
// fresh Firefox profile alone can take most of 30 s to start. Only a hang
// may trip them.
const limits = { timeout: step, protocolTimeout: 3 * step };
const font = args.font || process.env.TRENVIK_FONT;
if (font) {
  const dir = fs.mkdtempSync(path.join(require("node:os").tmpdir(), "trenvik-font-"));
  fs.mkdirSync(path.join(dir, "fonts"));
  fs.copyFileSync(font, path.join(dir, "fonts", path.basename(font)));
  fs.writeFileSync(path.join(dir, "fonts.conf"), `<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig><include ignore_missing="yes">/etc/fonts/conf.d</include>
<dir>${dir}/fonts</dir><cachedir>${dir}/cache</cachedir></fontconfig>
`);
  process.env.FONTCONFIG_FILE = path.join(dir, "fonts.conf");
  process.on("exit", () => fs.rmSync(dir, { recursive: true, force: true }));
}
const scale = Number(args.scale || process.env.TRENVIK_DEVICE_SCALE || 1);
if (!(scale > 0)) {
  throw new Error(`--scale must be a positive number, not ${args.scale}`);
}
if (scale !== 1) {
  limits.defaultViewport = { width: 800, height: 600, deviceScaleFactor: scale };
}
async function launch(kind) {
  if (args.browser === "firefox") {
    return puppeteer.launch({
      browser: "firefox",
      executablePath: args.executable,
      headless: true,
      extraPrefsFirefox: { "network.captive-portal-service.enabled": false, ...launchPrefs[kind] },
      ...limits,
    });
  }
  return puppeteer.launch({ executablePath: args.executable, headless: true, args: chromiumFlags(), ...limits });
}

// Opens the page in a fresh tab, recording everything that must not happen.
// `before` runs in the page before any of its own scripts. `tolerate` drops
// a problem as it comes: the browser's events arrive when they will, even
// after the step that caused them, so they cannot be filtered afterwards.
async function open(browser, { viewport, url = pageUrl, kind = "default", before, tolerate = () => false } = {}) {
  const page = await browser.newPage();
  if (scale !== 1) {
    const setViewport = page.setViewport.bind(page);
    page.setViewport = (v) => setViewport({ deviceScaleFactor: scale, ...v });
    await page.setViewport({ width: 800, height: 600 });
  }
  page.setDefaultTimeout(step);
  page.setDefaultNavigationTimeout(step);
  const problems = [];
  const note = (p) => {
    if (!tolerate(p)) {
      problems.push(p);
    }
  };
  page.on("console", (m) => {
    if (["error", "warn", "warning", "assert"].includes(m.type())) {
      note(`console ${m.type()}: ${m.text()}`);
    }
  });
  page.on("pageerror", (e) => note(`page error: ${e.message || e}`));
  page.on("request", (r) => {
    if (r.url() !== url && !r.url().startsWith("data:")) {
      note(`request: ${r.url()}`);
    }
  });
  page.on("requestfailed", (r) => {
    if (!r.url().startsWith("data:")) {
      note(`failed request: ${r.url()}`);
    }
  });
  await page.evaluateOnNewDocument(() => {
    window.trenvikViolations = [];
    document.addEventListener("securitypolicyviolation", (e) => {
      window.trenvikViolations.push(`${e.violatedDirective} ${e.blockedURI}`);
    });
  });
  if (before) {
    await page.evaluateOnNewDocument(before);
  }
  if (args.browser === "chromium" && kind === "dark") {
    await page.emulateMediaFeatures([{ name: "prefers-color-scheme", value: "dark" }]);
  }
  if (args.browser === "chromium" && kind === "noscript") {
    await page.setJavaScriptEnabled(false);
  }
  if (args.browser === "chromium" && kind === "smallfont") {
    const session = await page.createCDPSession();
    await session.send("Page.setFontSizes", { fontSizes: { standard: 10 } });
  }
  if (viewport) {
    await page.setViewport(viewport);
  }
  await page.goto(url, { waitUntil: "load" });
  return { page, problems };
}

const stateOf = (page) => page.evaluate(() => document.body.dataset.state);
const screenText = (page) => page.$eval("#screen", (e) => e.textContent);
const labelText = (page) => page.$eval("#answer-label", (e) => e.textContent);
const focused = (page) => page.evaluate(() => document.activeElement?.id);
const pause = (ms) => new Promise((r) => setTimeout(r, ms));

async function waitForState(page, state) {
  await page.waitForFunction((s) => document.body.dataset.state === s,
    { timeout: step, polling: 20 }, state);
}

// Where the field is against the end of the text before it (the screen,
// and the start of a long line held before the field): a console's cursor
// stands right after the last character, on its line, or at the start of
// the next line after a line end. On a narrow screen the field may wrap
// below a prompt that leaves it no room on the prompt's line.
async function fieldPlace(page) {
  return page.evaluate(() => {
    const field = document.getElementById("answer").getBoundingClientRect();
    const walker = document.createTreeWalker(document.getElementById("current"), NodeFilter.SHOW_TEXT);
    let last = null;
    for (let n = walker.nextNode(); n; n = walker.nextNode()) {
      if (n.data !== "") {
        last = n;
      }
    }
    const lineEnd = last.data.endsWith("\n");
    // The last character that is not a line end, and its box.
    const at = last.data.length - (lineEnd ? 2 : 1);
    const range = document.createRange();
    range.setStart(last, Math.max(at, 0));
    range.setEnd(last, Math.max(at, 0) + 1);
    const rects = range.getClientRects();
    const glyph = rects[rects.length - 1];
    const box = document.getElementById("current").getBoundingClientRect();
    return {
      lineEnd,
      field: { left: field.left, right: field.right, top: field.top, bottom: field.bottom, width: field.width },
      glyph: { left: glyph.left, right: glyph.right, top: glyph.top, bottom: glyph.bottom },
      box: { left: box.left, right: box.right },
    };
  });
}

async function expectFieldAtCursor(page) {
  const p = await fieldPlace(page);
  const where = JSON.stringify(p);
  const atLineStart = Math.abs(p.field.left - p.box.left) <= 2 && p.field.top >= p.glyph.bottom - 2;
  if (p.lineEnd) {
    assert.ok(atLineStart, `the field must start the line after a line end: ${where}`);
    return;
  }
  const onLine = p.field.left >= p.glyph.right - 1 && p.field.left - p.glyph.right <= 16 &&
    p.field.top <= p.glyph.bottom && p.field.bottom >= p.glyph.top;
  const wrapped = atLineStart && p.box.right - p.glyph.right < p.field.width + 16;
  assert.ok(onLine || wrapped, `the field must follow the prompt: ${where}`);
}

// The field is within the window, not below the fold.
async function expectFieldInView(page) {
  const v = await page.evaluate(() => {
    const r = document.getElementById("answer").getBoundingClientRect();
    return { top: r.top, bottom: r.bottom, height: window.innerHeight };
  });
  // A pixel's fraction over: scrolling aligns with whole pixels.
  assert.ok(v.top >= -1 && v.bottom <= v.height + 1, `the field is out of view: ${JSON.stringify(v)}`);
}

// Waits until the page waits for a line with exactly `expected` on screen,
// and checks that it goes on waiting with nothing more written, with the
// field shown, focused, in view and where the cursor would be.
async function expectWaitingWith(page, expected, label) {
  await waitForState(page, "waiting");
  assert.equal(await screenText(page), expected);
  await pause(settle);
  assert.equal(await stateOf(page), "waiting", "it must stay waiting");
  assert.equal(await screenText(page), expected, "nothing may follow the prompt");
  if (label !== undefined) {
    assert.equal(await labelText(page), label);
  }
  assert.equal(await focused(page), "answer");
  await expectFieldInView(page);
  await expectFieldAtCursor(page);
}

async function typeLine(page, text) {
  if (text !== "") {
    await page.type("#answer", text);
  }
  await page.keyboard.press("Enter");
}

async function pressCtrl(page, key) {
  await page.keyboard.down("Control");
  await page.keyboard.press(key);
  await page.keyboard.up("Control");
}

// The page right after the end: the end message shown and announced, after
// the last echo; the focus on nothing (a focus would be spoken before any
// announcement), Run again shown but not focused, no field.
async function expectEnded(page, status) {
  await waitForState(page, "ended");
  await page.waitForFunction(() => /The program has ended[^.]*\.$/.test(document.getElementById("spoken").textContent),
    { timeout: step, polling: 20 });
  const end = await page.evaluate(() => {
    const shown = (id) => document.getElementById(id).getClientRects().length > 0;
    return {
      status: document.body.dataset.exitStatus,
      message: document.getElementById("ended-message").textContent,
      focused: document.activeElement === document.body ? undefined : document.activeElement?.id,
      ended: shown("ended"),
      again: shown("again"),
      field: shown("answer"),
      inScreen: document.getElementById("screen").contains(document.getElementById("again")),
      count: document.querySelectorAll("#ended, #again").length,
    };
  });
  assert.equal(end.status, String(status));
  assert.equal(end.message, status === 0 ? "The program has ended."
    : `The program has ended with exit status ${status}.`);
  assert.equal(end.focused, undefined, "nothing may have the focus");
  assert.deepEqual([end.ended, end.again, end.field], [true, true, false], "shown: end, Run again; hidden: the field");
  assert.equal(end.inScreen, false);
  assert.equal(end.count, 2);
}

// The earlier runs above the current one: each one's screen and end
// message, as plain text.
const earlierRuns = (page) => page.$$eval("#runs .run", (rs) => rs.map((r) => ({
  screen: r.querySelector("pre").textContent,
  message: r.querySelector("p").textContent,
  controls: r.querySelectorAll("button, input, [id]").length,
})));

// The page right after Run again: the earlier runs kept above, the end
// hidden, a fresh field with the focus, and the new run in view.
async function expectNewRun(page, earlier) {
  // The end leaves once the field's focus is out (to a screen reader, too).
  await page.waitForFunction(() => document.getElementById("ended").hidden, { timeout: step, polling: 20 });
  const now = await page.evaluate(() => {
    const shown = (id) => document.getElementById(id).getClientRects().length > 0;
    return {
      state: document.body.dataset.state,
      status: document.body.dataset.exitStatus,
      focused: document.activeElement?.id,
      ended: shown("ended"),
      field: shown("answer"),
      value: document.getElementById("answer").value,
      label: document.getElementById("answer-label").textContent,
      runTop: document.getElementById("current").getBoundingClientRect().top,
      height: window.innerHeight,
    };
  });
  assert.ok(["running", "waiting"].includes(now.state), now.state);
  assert.equal(now.status, undefined);
  assert.equal(now.focused, "answer");
  assert.deepEqual([now.ended, now.field], [false, true], "hidden: the end; shown: the field");
  assert.equal(now.value, "");
  // Not the last run's question: the new run has asked none yet, or Hours.
  assert.ok(["Answer", labels[0]].includes(now.label), `the label right after Run again: ${now.label}`);
  assert.ok(now.runTop < now.height, "the new run must scroll into view");
  assert.deepEqual(await earlierRuns(page), earlier);
  await expectWaitingWith(page, firstWait(), labels[0]);
}

// Nothing happens: the run has ended and stays so, on the same screen.
async function expectStaysEnded(page, screen, earlier) {
  await pause(settle);
  assert.equal(await stateOf(page), "ended");
  assert.equal(await screenText(page), screen);
  assert.equal(await focused(page), "");
  assert.deepEqual(await earlierRuns(page), earlier);
}

async function expectNoAxeViolations(page, when) {
  const violations = await page.evaluate(
    `${axeSource}; axe.run(document).then((r) => r.violations.map((v) => v.id + ": " + v.help))`);
  assert.deepEqual(violations, [], `axe-core ${when}`);
}

// Answers the first prompts in turn, one answer each, checking the prompt,
// the wait and the label at each.
async function answerPromptByPrompt(page, answers) {
  for (let i = 0; i < answers.length; ++i) {
    await expectWaitingWith(page, answerScreen(answers.slice(0, i)), labels[i]);
    await typeLine(page, answers[i]);
  }
}

// A real paste: the clipboard is filled by a copy handler (a textarea as
// the source would turn CR and CRLF into LF), then Ctrl+V into the field.
async function paste(page, text) {
  await page.evaluate((t) => {
    window.addEventListener("copy", (e) => {
      e.stopImmediatePropagation();
      e.preventDefault();
      e.clipboardData.setData("text/plain", t);
    }, { capture: true, once: true });
  }, text);
  await pressCtrl(page, "KeyC");
  await pressCtrl(page, "KeyV");
}

// What a real copy (Ctrl+C) of the selection puts on the clipboard: read
// back by a real paste (Ctrl+V), which the page never sees, so what counts
// is what the browser kept, not what a handler offered. Compared inside the
// page with `expected`, which may be megabytes; returns the length copied
// and whether it matched.
async function copySelection(page, expected) {
  await pressCtrl(page, "KeyC");
  await page.evaluate(() => {
    window.trenvikCopied = null;
    window.addEventListener("paste", (e) => {
      e.stopImmediatePropagation();
      e.preventDefault();
      window.trenvikCopied = e.clipboardData.getData("text/plain");
    }, { capture: true, once: true });
  });
  await pressCtrl(page, "KeyV");
  await page.waitForFunction(() => window.trenvikCopied !== null, { timeout: step, polling: 20 });
  return page.evaluate((e) => ({
    length: window.trenvikCopied.length,
    same: window.trenvikCopied === e,
  }), expected);
}

// Fills the clipboard with a long answer, built in the page rather than
// sent there: `n` zeros, then `tail`. Ctrl+V then pastes it.
async function fillClipboard(page, n, tail) {
  await page.evaluate((count, end) => {
    const text = "0".repeat(count) + end;
    window.addEventListener("copy", (e) => {
      e.stopImmediatePropagation();
      e.preventDefault();
      e.clipboardData.setData("text/plain", text);
    }, { capture: true, once: true });
  }, n, tail);
  await pressCtrl(page, "KeyC");
}

// Drops `what` on the element `selector` names: { text } or { file }.
// Chromium takes a real drop (the DevTools protocol's drag events, which
// the page cannot tell from a mouse's); Firefox's driver has none, so
// there the drag's events are dispatched with a DataTransfer holding it.
// Returns whether the drop was prevented, where the page can tell.
async function drop(page, selector, what) {
  if (args.browser === "chromium") {
    const box = await page.$eval(selector, (e) => {
      const r = e.getBoundingClientRect();
      return { x: r.left + Math.min(5, r.width / 2), y: r.top + r.height / 2 };
    });
    const file = what.file ? path.join(fs.mkdtempSync(path.join(require("node:os").tmpdir(), "trenvik-drop-")), "answers.txt") : null;
    if (file) {
      fs.writeFileSync(file, what.file);
    }
    const data = file ? { items: [], files: [file], dragOperationsMask: 1 }
      : { items: [{ mimeType: "text/plain", data: what.text }], dragOperationsMask: 1 };
    await page.evaluate(() => {
      window.trenvikDrop = null;
      window.addEventListener("drop", (e) => { window.trenvikDrop = e; }, { once: true });
    });
    await page.mouse.dragEnter(box, data);
    await page.mouse.dragOver(box, data);
    await page.mouse.drop(box, data);
    return page.evaluate(() => window.trenvikDrop?.defaultPrevented ?? null);
  }
  return page.evaluate((where, w) => {
    const target = document.querySelector(where);
    const transfer = new DataTransfer();
    if (w.file !== undefined) {
      transfer.items.add(new File([w.file], "answers.txt", { type: "text/plain" }));
    } else {
      transfer.setData("text/plain", w.text);
    }
    let prevented = null;
    for (const type of ["dragenter", "dragover", "drop"]) {
      const e = new DragEvent(type, { bubbles: true, cancelable: true, dataTransfer: transfer });
      target.dispatchEvent(e);
      prevented = e.defaultPrevented;
    }
    return prevented;
  }, selector, what);
}

const fieldState = (page) => page.evaluate(() => {
  const a = document.getElementById("answer");
  return { value: a.value, caret: [a.selectionStart, a.selectionEnd], held: document.getElementById("held").textContent };
});

// Watches the read that the next `eventName` (a paste, or a submit)
// starts: a timer set before the page sees the event must fire while the
// line is still being read, which it can only if the page gives the event
// loop back.
async function watchRead(page, eventName) {
  await page.evaluate((name) => {
    window.trenvikRead = new Promise((resolve) => {
      window.addEventListener(name, () => {
        let during = null;
        setTimeout(() => { during = document.body.dataset.state === "running"; }, 0);
        const check = () => {
          if (during === null || !["waiting", "ended"].includes(document.body.dataset.state)) {
            setTimeout(check, 10);
            return;
          }
          resolve({ during });
        };
        setTimeout(check, 0);
      }, { capture: true, once: true });
    });
  }, eventName);
}

async function expectReadWell(page) {
  const read = await page.evaluate(() => window.trenvikRead);
  assert.equal(read.during, true, `a timer set before the read must fire during it: ${JSON.stringify(read)}`);
}

// Selects from the start of the last prompt's "rip for: " in `screen` to
// the n-th character of the echo after it.
async function selectFromPrompt(page, screen, n) {
  await page.evaluate((where, count) => {
    const walker = document.createTreeWalker(document.querySelector(where), NodeFilter.SHOW_TEXT);
    let prompt = walker.nextNode();
    while (!prompt.data.endsWith("rip for: ")) {
      prompt = walker.nextNode();
    }
    const range = document.createRange();
    range.setStart(prompt, prompt.data.length - "rip for: ".length);
    // The answer's pieces, which follow: find where its n-th character is.
    let node = walker.nextNode().parentNode;
    let left = count;
    while (left > node.textContent.length) {
      left -= node.textContent.length;
      node = node.nextSibling;
    }
    // A block's text is in an element of its own.
    range.setEnd(document.createTreeWalker(node, NodeFilter.SHOW_TEXT).nextNode(), left);
    window.getSelection().removeAllRanges();
    window.getSelection().addRange(range);
  }, screen, n);
}

// Whether the field has the focus, and its selection.
const fieldSelection = (page) => page.evaluate(() => {
  const a = document.getElementById("answer");
  return { focused: document.activeElement === a, start: a.selectionStart, end: a.selectionEnd };
});

// The rule below an earlier run: shown, and of a colour that is not the
// background's.
async function expectRuleBetweenRuns(page) {
  const rule = await page.evaluate(() => {
    const s = getComputedStyle(document.querySelector("#runs .run"));
    return { style: s.borderBottomStyle, width: parseFloat(s.borderBottomWidth), colour: s.borderBottomColor,
      background: getComputedStyle(document.body).backgroundColor };
  });
  assert.ok(rule.style !== "none" && rule.style !== "hidden" && rule.width >= 1 && rule.colour !== rule.background,
    `the rule between runs must show: ${JSON.stringify(rule)}`);
}

// The focused element's focus ring: an outline that shows, in a colour
// that is not the background's, and no underline instead.
async function expectFocusRing(page, id) {
  const ring = await page.evaluate((which) => {
    const e = document.getElementById(which);
    const s = getComputedStyle(e);
    return { focused: document.activeElement === e, style: s.outlineStyle, width: parseFloat(s.outlineWidth),
      colour: s.outlineColor, background: getComputedStyle(document.body).backgroundColor,
      underline: s.textDecorationLine };
  }, id);
  assert.ok(ring.focused && ring.style !== "none" && ring.style !== "hidden" && ring.width >= 1 &&
    (ring.style === "auto" || ring.colour !== ring.background) && ring.underline === "none",
  `${id} must show its focus ring: ${JSON.stringify(ring)}`);
}

// Where the page cannot start, the accessibility tree holds the reason and
// nothing of a console: no field's label, no empty log.
// Firefox answers no accessibility query while JavaScript is off; there the
// console must be out of the tree by display: none.
async function expectOnlyTheReason(page, { javascript = true } = {}) {
  const rendered = await page.evaluate(() => ["answer-label", "screen", "answer"]
    .filter((id) => getComputedStyle(document.getElementById(id)).display !== "none" &&
      document.getElementById(id).getClientRects().length > 0));
  assert.deepEqual(rendered, [], "parts of a console where nothing runs");
  if (!javascript && args.browser === "firefox") {
    return;
  }
  const count = (selector) => page.$$eval(selector, (es) => es.length);
  assert.equal(await count("::-p-aria(Answer)"), 0, "an Answer label where nothing runs");
  assert.equal(await count('::-p-aria([role="log"])'), 0, "an empty console where nothing runs");
  assert.equal(await count('::-p-aria([role="textbox"])'), 0, "a field where nothing runs");
}

// The page's exact policy: its own inline scripts and styles by hash,
// WebAssembly, the data: icon, and nothing else.
function expectedPolicy(html) {
  const hashes = (tag) => [...html.matchAll(new RegExp(`<${tag}>([\\s\\S]*?)</${tag}>`, "g"))]
    .map((m) => `'sha256-${crypto.createHash("sha256").update(m[1], "utf8").digest("base64")}'`);
  return `default-src 'none'; script-src ${hashes("script").join(" ")} 'wasm-unsafe-eval'; ` +
    `style-src ${hashes("style").join(" ")}; img-src data:; base-uri 'none'; form-action 'none'`;
}

// --- the cases, quickest first: a mutant is judged by the first case that
// fails, so the broad, cheap checks (the policy, the start, whole runs) come
// before the long answers. Each case opens a page of its own, so the order
// changes nothing else.
const cases = {
  async "the page's policy is exactly its own"(browser) {
    const { page, problems } = await open(browser);
    const html = fs.readFileSync(args.page, "utf8");
    assert.equal(await page.$eval('meta[http-equiv="Content-Security-Policy"]', (m) => m.content),
      expectedPolicy(html));
    await waitForState(page, "waiting");
    return { page, problems };
  },

  "without JavaScript, the page says it needs it": {
    kind: "noscript",
    async run(browser) {
      const { page, problems } = await open(browser, { kind: "noscript" });
      const shown = await page.evaluate(() => ({
        state: document.body.dataset.state,
        noscript: document.querySelector("noscript p")?.getClientRects().length > 0,
        text: document.querySelector("noscript")?.textContent,
        field: document.getElementById("answer").getClientRects().length,
        hint: document.getElementById("hint").getClientRects().length,
      }));
      assert.equal(shown.state, "starting");
      assert.equal(shown.hint, 0, "no hint about keys where nothing runs");
      assert.equal(shown.noscript, true, "the noscript message must show");
      assert.match(shown.text, /needs JavaScript/);
      assert.equal(shown.field, 0, "no field to type into");
      await expectOnlyTheReason(page, { javascript: false });
      return { page, problems };
    },
  },

  async "without WebAssembly, or with it refused, the page says why"(browser) {
    const starts = [
      [() => { delete window.WebAssembly; }, /^The calculator needs WebAssembly/],
      [() => {
        WebAssembly.instantiate = () => Promise.reject(new WebAssembly.CompileError("refused here"));
      }, /^The calculator needs WebAssembly.*refused here/],
      [() => {
        WebAssembly.instantiate = () => Promise.reject(new RangeError("no memory for it"));
      }, /^The calculator could not start\..*no memory for it/],
    ];
    let last = null;
    for (const [before, message] of starts) {
      if (last) {
        await last.page.close();
        assert.deepEqual(last.problems, []);
      }
      last = await open(browser, { before });
      await waitForState(last.page, "failed");
      const shown = await last.page.evaluate(() => ({
        failed: document.getElementById("failed").textContent,
        visible: document.getElementById("failed").getClientRects().length > 0,
        field: document.getElementById("answer").getClientRects().length,
        hint: document.getElementById("hint").getClientRects().length,
      }));
      assert.match(shown.failed, message);
      assert.equal(shown.hint, 0, "no hint about keys where nothing runs");
      assert.equal(shown.visible, true);
      assert.equal(shown.field, 0, "no field to type into");
      await expectOnlyTheReason(last.page);
    }
    return last;
  },

  "in the dark scheme: its own colours, and axe-core is clean": {
    kind: "dark",
    async run(browser) {
      const { page, problems } = await open(browser, { kind: "dark" });
      const scheme = await page.evaluate(() => ({
        dark: window.matchMedia("(prefers-color-scheme: dark)").matches,
        background: getComputedStyle(document.body).backgroundColor,
      }));
      assert.equal(scheme.dark, true);
      const [r, g, b] = scheme.background.match(/\d+/g).map(Number);
      assert.ok(r + g + b < 3 * 64, `the background must be dark: ${scheme.background}`);
      await expectNoAxeViolations(page, "at the start, dark");
      await typeLine(page, "1 30 0 128 700 q");
      await expectEnded(page, 0);
      await expectNoAxeViolations(page, "at the end, dark");
      await page.click("#again");
      await waitForState(page, "waiting");
      await expectRuleBetweenRuns(page);
      return { page, problems };
    },
  },

  async "Ctrl+A selects the field's text, then the whole console; a copy holds the whole line being typed"(browser) {
    const { page, problems } = await open(browser);
    await answerPromptByPrompt(page, ["1"]);
    const screen = answerScreen(["1"]);
    await expectWaitingWith(page, screen, labels[1]);
    // In a field with text not all selected: the field's text, as ever.
    await page.type("#answer", "45");
    await pressCtrl(page, "KeyA");
    assert.deepEqual(await fieldSelection(page), { focused: true, start: 0, end: 2 });
    // Again, with all of it selected: the whole console, mid-run, the
    // field's text in it; the field lets go of the keyboard.
    await pressCtrl(page, "KeyA");
    assert.equal((await fieldSelection(page)).focused, false, "the field keeps the keyboard after a select-all");
    let copied = await copySelection(page, screen + "45");
    assert.ok(copied.same, `the copy of the console mid-run (${copied.length} characters)`);
    // Typing goes on at the end of the field's text, not over it.
    await page.keyboard.type("6");
    assert.equal(await page.$eval("#answer", (e) => e.value), "456");
    await page.keyboard.press("Escape");
    // In an empty field: the console at once.
    await pressCtrl(page, "KeyA");
    copied = await copySelection(page, screen);
    assert.ok(copied.same, `the copy of the console from an empty field (${copied.length} characters)`);
    // A long line held before the field, then the field's own text.
    await page.focus("#answer");
    const ones = "1".repeat(40000);
    await paste(page, ones);
    await page.waitForFunction((n) => document.getElementById("held").textContent.length === n,
      { timeout: step, polling: 20 }, ones.length);
    await page.keyboard.type("23");
    // From the prompt to the end of the held line: no line break the
    // screen does not show, though the held line is in blocks.
    await page.evaluate(() => {
      const walker = document.createTreeWalker(document.getElementById("screen"), NodeFilter.SHOW_TEXT);
      let text = null;
      for (let n = walker.nextNode(); n; n = walker.nextNode()) {
        text = n;
      }
      const range = document.createRange();
      range.setStart(text, text.data.length - "Minutes: ".length);
      const held = document.getElementById("held");
      range.setEnd(held, held.childNodes.length);
      window.getSelection().removeAllRanges();
      window.getSelection().addRange(range);
    });
    copied = await copySelection(page, "Minutes: " + ones);
    assert.ok(copied.same, `the copy of the prompt and the held line (${copied.length} characters)`);
    // A selection elsewhere takes the focus from the field; then Ctrl+A:
    // the console, with both parts of the line being typed, in order.
    await page.evaluate(() => {
      document.activeElement.blur();
      const range = document.createRange();
      range.selectNodeContents(document.querySelector("h1"));
      window.getSelection().removeAllRanges();
      window.getSelection().addRange(range);
    });
    await pressCtrl(page, "KeyA");
    copied = await copySelection(page, screen + ones + "23");
    assert.ok(copied.same, `the copy of the console with a held line (${copied.length} characters)`);
    return { page, problems };
  },

  async "Run again: the new run at the top of the view, the live region said afresh, a rule above it"(browser) {
    const { page, problems } = await open(browser);
    const answer = "0".repeat(5000) + "700";
    const spoken = () => page.$eval("#spoken", (e) => e.textContent);
    const longRun = async () => {
      await waitForState(page, "waiting");
      await typeLine(page, "1 30 0 128");
      await waitForState(page, "waiting");
      await paste(page, answer + "\n");
      await page.waitForFunction(() => document.getElementById("spoken").textContent === "answer of 5,003 characters",
        { timeout: step, polling: 20 });
      await typeLine(page, "q");
      await expectEnded(page, 0);
      assert.equal(await spoken(), "The program has ended.");
    };
    await longRun();
    for (const again of [() => page.click("#again"), async () => {
      await page.keyboard.press("Tab");
      await page.keyboard.press("Enter");
    }]) {
      await again();
      await waitForState(page, "waiting");
      const view = await page.evaluate(() => ({
        top: document.getElementById("current").getBoundingClientRect().top,
        scrolled: window.scrollY,
      }));
      assert.ok(Math.abs(view.top) <= 1 && view.scrolled > 0, `the new run must start the view: ${JSON.stringify(view)}`);
      // What the live region said last is not the new run's: the same
      // paste is announced again.
      assert.equal(await spoken(), "");
      await expectRuleBetweenRuns(page);
      await longRun();
    }
    // Ctrl+A after the end: every run's screen and end message.
    const screen = screenOf([["1 30 0 128"], [], [], [], [answer], ["q"]]);
    await pressCtrl(page, "KeyA");
    const copied = await copySelection(page, Array(3).fill(screen + "The program has ended.").join("\n"));
    assert.ok(copied.same, `the copy of every run (${copied.length} characters)`);
    return { page, problems };
  },

  "with a small default font: the field's text at 16 px; the field's focus ring, and Run again's": {
    kind: "smallfont",
    async run(browser) {
      const { page, problems } = await open(browser, { kind: "smallfont" });
      await waitForState(page, "waiting");
      const sizes = await page.evaluate(() => ({
        text: parseFloat(getComputedStyle(document.getElementById("screen")).fontSize),
        field: parseFloat(getComputedStyle(document.getElementById("answer")).fontSize),
      }));
      // The user's setting holds for the page's text, not for the field,
      // at whose smaller text a phone would zoom in on focus.
      assert.ok(sizes.text < 16, `the default font size was not set: ${JSON.stringify(sizes)}`);
      assert.ok(sizes.field >= 16, `the field's text: ${JSON.stringify(sizes)}`);
      await expectFocusRing(page, "answer");
      await typeLine(page, "1 30 0 128 700 q");
      await expectEnded(page, 0);
      await page.keyboard.press("Tab");
      await expectFocusRing(page, "again");
      return { page, problems };
    },
  },

  async "the end of input, and an answer beyond 32 bits, are said as such"(browser) {
    const { page, problems } = await open(browser);
    const runs = [
      // [the lines typed, null for Ctrl+D; the lines each prompt took]
      [[null], [[]]],
      [["1 30 0 128", null], [["1 30 0 128"]]],
      [["1 30 0 128 99999999999"], [["1 30 0 128 99999999999"]]],
      [["-99999999999"], [["-99999999999"]]],
      [["1 30 0 128 123456789012345678901234567890"],
        [["1 30 0 128 123456789012345678901234567890"]]],
    ];
    let first = true;
    for (const [lines, typed] of runs) {
      if (!first) {
        await page.click("#again");
      }
      first = false;
      await waitForState(page, "waiting");
      for (const l of lines) {
        if (l === null) {
          await pressCtrl(page, "d");
        } else {
          await typeLine(page, l);
        }
      }
      await expectEnded(page, 0);
      assert.equal(await screenText(page), screenOf(typed));
    }
    return { page, problems };
  },

  async "lines typed ahead wait in order; those past the end are dropped"(browser) {
    const { page, problems } = await open(browser);
    await expectWaitingWith(page, firstWait());
    // Lines entered in one go, before the program can take any; the last
    // two come after the line that ends it.
    const lines = ["1", "30", "0", "128", "700", "q", "", "1 30 0 128 700"];
    const states = await page.evaluate((ls) => {
      const form = document.getElementById("prompt");
      const answer = document.getElementById("answer");
      const seen = [];
      for (const l of ls) {
        answer.value = l;
        form.requestSubmit();
        seen.push(document.body.dataset.state);
      }
      return seen;
    }, lines);
    assert.deepEqual(states, lines.map(() => "running"), "queued lines mean the page is not waiting");
    await expectEnded(page, 0);
    const screen = screenOf([["1"], ["30"], ["0"], ["128"], ["700"], ["q"]]);
    assert.equal(await screenText(page), screen);
    await expectStaysEnded(page, screen, []);
    return { page, problems };
  },

  async "a click on the text gives the field the keyboard; a selection stays"(browser) {
    const { page, problems } = await open(browser);
    await expectWaitingWith(page, firstWait());
    // The box of the banner's first line.
    const line = await page.evaluate(() => {
      const range = document.createRange();
      const text = document.createTreeWalker(document.getElementById("screen"), NodeFilter.SHOW_TEXT).nextNode();
      range.setStart(text, 0);
      range.setEnd(text, "Welcome to Trenvik".length);
      const r = range.getBoundingClientRect();
      return { left: r.left, right: r.right, y: (r.top + r.bottom) / 2 };
    });
    // A drag selects text, and keeps it selected, to copy.
    await page.mouse.move(line.left + 1, line.y);
    await page.mouse.down();
    await page.mouse.move(line.right - 1, line.y, { steps: 5 });
    await page.mouse.up();
    const selected = await page.evaluate(() => window.getSelection().toString());
    assert.match(selected, /^Welcome to Trenvi/);
    assert.notEqual(await focused(page), "answer");
    const copied = await copySelection(page, selected);
    assert.ok(copied.same, "the copy is the selected text");
    // A click: the keys go to the field again.
    await page.mouse.click(line.left + 20, line.y);
    await page.waitForFunction(() => document.activeElement?.id === "answer", { timeout: step });
    await page.keyboard.type("1");
    await page.keyboard.press("Enter");
    await expectWaitingWith(page, answerScreen(["1"]));
    // A click below the text, on the console's own lines, too.
    await page.evaluate(() => document.activeElement.blur());
    const box = await page.$eval("#screen", (e) => {
      const r = e.getBoundingClientRect();
      return { x: r.left + 5, y: r.top + 5 };
    });
    await page.mouse.click(box.x, box.y);
    await page.waitForFunction(() => document.activeElement?.id === "answer", { timeout: step });
    return { page, problems };
  },

  async "the keyboard stays with the program: clicks anywhere, keys and pastes outside the field"(browser) {
    const { page, problems } = await open(browser, { viewport: { width: 1200, height: 800 } });
    await expectWaitingWith(page, firstWait());
    // A click on what is not a control: the heading, the hint, the side
    // margin, the empty page below the field.
    const spots = await page.evaluate(() => {
      const centre = (id) => {
        const r = document.getElementById(id).getBoundingClientRect();
        return [r.left + 5, (r.top + r.bottom) / 2];
      };
      const h1 = document.querySelector("h1").getBoundingClientRect();
      return {
        heading: [h1.left + 5, (h1.top + h1.bottom) / 2],
        hint: centre("hint"),
        margin: [5, 100],
        below: [600, window.innerHeight - 5],
      };
    });
    for (const [where, [x, y]] of Object.entries(spots)) {
      await page.evaluate(() => document.activeElement.blur());
      await page.mouse.click(x, y);
      // The page moves the focus in a timer set by the click; one set
      // after it fires after it.
      await page.evaluate(() => new Promise((r) => setTimeout(r, 0)));
      assert.equal(await focused(page), "answer", `a click on the ${where} left the field without the keyboard`);
    }
    // Keys with the focus on the page itself go to the field: characters,
    // Backspace and Enter.
    await page.evaluate(() => document.activeElement.blur());
    await page.keyboard.type("59");
    await page.evaluate(() => document.activeElement.blur());
    await page.keyboard.press("Backspace");
    await page.evaluate(() => document.activeElement.blur());
    await page.keyboard.press("Enter");
    await expectWaitingWith(page, answerScreen(["5"]), labels[1]);
    // After a selection and Ctrl+C, typing goes on in the field.
    await page.evaluate(() => {
      const range = document.createRange();
      range.selectNodeContents(document.querySelector("h1"));
      document.activeElement.blur();
      window.getSelection().removeAllRanges();
      window.getSelection().addRange(range);
    });
    await pressCtrl(page, "KeyC");
    // Ctrl+A keeps its meaning: it selects, and the field keeps nothing.
    await pressCtrl(page, "KeyA");
    assert.notEqual(await focused(page), "answer", "Ctrl+A must not move the focus");
    await page.keyboard.type("30");
    await page.keyboard.press("Enter");
    await expectWaitingWith(page, answerScreen(["5", "30"]), labels[2]);
    // A paste with the focus outside the field is typed there.
    await page.evaluate(() => document.activeElement.blur());
    await paste(page, "0\n128\n");
    await expectWaitingWith(page, answerScreen(["5", "30", "0", "128"]), labels[4]);
    // Tab is not the field's: it moves the focus, as the browser does.
    await page.evaluate(() => {
      window.trenvikTab = null;
      document.activeElement.blur();
      window.addEventListener("keydown", (e) => {
        window.trenvikTab = { prevented: e.defaultPrevented, field: document.activeElement?.id === "answer" };
      }, { once: true });
    });
    await page.keyboard.press("Tab");
    assert.deepEqual(await page.evaluate(() => window.trenvikTab), { prevented: false, field: false },
      "Tab must not be sent to the field");
    return { page, problems };
  },

  async "Esc and Ctrl+U clear the line being typed"(browser) {
    const { page, problems } = await open(browser);
    await answerPromptByPrompt(page, ["1"]);
    for (const clear of [() => page.keyboard.press("Escape"), () => pressCtrl(page, "u")]) {
      await expectWaitingWith(page, answerScreen(["1"]), labels[1]);
      await page.type("#answer", "77");
      await clear();
      assert.equal(await page.$eval("#answer", (e) => e.value), "");
      await page.type("#answer", "3");
      await clear();
    }
    await typeLine(page, "30");
    await expectWaitingWith(page, answerScreen(["1", "30"]), labels[2]);
    return { page, problems };
  },

  async "zero running time, then a result out of range; a click runs again"(browser) {
    const { page, problems } = await open(browser);
    // All five answers on one line, then q at the closing wait.
    const oneLineRun = async (answers) => {
      await expectWaitingWith(page, firstWait());
      await typeLine(page, answers);
      const screen = screenOf([[answers]]);
      await expectWaitingWith(page, screen);
      await typeLine(page, "q");
      await expectEnded(page, 0);
      assert.equal(await screenText(page), screen + "q\n");
      return screen + "q\n";
    };
    const first = await oneLineRun("0 0 0 128 700");
    await page.click("#again");
    await expectNewRun(page, [{ screen: first, message: "The program has ended.", controls: 0 }]);
    await oneLineRun("0 0 1 -2147483648 0");
    return { page, problems };
  },

  async "blank lines, and the label names the question asked now"(browser) {
    const { page, problems } = await open(browser);
    await expectWaitingWith(page, firstWait(), "Hours");
    await typeLine(page, "");
    await typeLine(page, "   ");
    // A blank line answers nothing: the same prompt goes on waiting, and
    // the field starts the next line.
    await expectWaitingWith(page, screenOf([["", "   "]], 0), "Hours");
    // Two answers on a line: the question asked is the last prompt.
    await typeLine(page, "1 30");
    await expectWaitingWith(page, screenOf([["", "   ", "1 30"]], 2), "Seconds");
    await typeLine(page, "");
    await expectWaitingWith(page, screenOf([["", "   ", "1 30"], [], [""]], 2), "Seconds");
    await typeLine(page, "0 128 700");
    const expected = screenOf([["", "   ", "1 30"], [], ["", "0 128 700"]]);
    await expectWaitingWith(page, expected, "Q to quit.");
    await typeLine(page, "");
    await expectWaitingWith(page, screenOf([["", "   ", "1 30"], [], ["", "0 128 700"], [], [], [""]], 5),
      "Q to quit.");
    await typeLine(page, "5");
    await expectEnded(page, 0);
    assert.equal(await screenText(page), expected + "\n5\n");
    return { page, problems };
  },

  async "served by a static web server: a paste, Back and Forward keep the run"(browser) {
    // The page asks the server for nothing but itself.
    const bytes = fs.readFileSync(args.page);
    const served = [];
    let showing = "page";
    const server = http.createServer((request, response) => {
      if (showing === "page") {
        served.push(request.url);
      }
      if (request.url === "/trenvik.html") {
        response.writeHead(200, { "Content-Type": "text/html; charset=utf-8" });
        response.end(bytes);
      } else if (request.url === "/elsewhere.html") {
        response.writeHead(200, { "Content-Type": "text/html; charset=utf-8" });
        response.end('<!doctype html><title>Elsewhere</title><link rel="icon" href="data:,"><p>Elsewhere');
      } else {
        response.writeHead(404);
        response.end();
      }
    });
    await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
    try {
      const base = `http://127.0.0.1:${server.address().port}`;
      const url = `${base}/trenvik.html`;
      const elsewhere = `${base}/elsewhere.html`;
      // The other page's requests and messages are not the page's. Nor,
      // once the page has been restored from Firefox's cache, is the
      // favicon request that Firefox then makes whatever icon the page
      // names: the policy blocks it before it leaves, and Firefox reports
      // it as a request, a failed request or a logged violation, at
      // whatever moment (see docs/testing.md). The server's list, kept
      // while the page is shown, holds the page's own requests.
      let restored = false;
      const favicon = `${base}/favicon.ico`;
      const tolerate = (p) => p.includes(elsewhere) || (restored && p.includes(favicon) &&
        (p.startsWith("request: ") || p.startsWith("failed request: ") ||
         p.startsWith("page error: Content-Security-Policy")));
      const { page, problems } = await open(browser, { url, tolerate });
      await expectWaitingWith(page, firstWait());
      await paste(page, "1\r\n30\r0\n128\n");
      const answered = answerScreen(["1", "30", "0", "128"]);
      await expectWaitingWith(page, answered, labels[4]);
      showing = "elsewhere";
      await page.goto(elsewhere);
      // By the page's own history: Firefox fires no load event when it
      // restores a page from its back/forward cache, and puppeteer's
      // goBack would wait for one.
      const travel = async (where, to) => {
        await pause(settle);
        restored ||= to === url;
        showing = to === url ? "page" : "elsewhere";
        await page.evaluate((w) => setTimeout(() => history[w](), 0), where);
        await page.waitForFunction((u) => location.href === u && document.readyState === "complete",
          { timeout: step, polling: 50 }, to);
      };
      await travel("back", url);
      // Restored from the cache: the same run, still waiting.
      await expectWaitingWith(page, answered, labels[4]);
      await travel("forward", elsewhere);
      await travel("back", url);
      await expectWaitingWith(page, answered, labels[4]);
      await typeLine(page, "700 q");
      await expectEnded(page, 0);
      assert.equal(await screenText(page), screenOf([["1"], ["30"], ["0"], ["128"], ["700 q"]]));
      // The favicon's one violation is tolerated in Firefox, at most once
      // per restore; any other is not. Counted only now, long after the
      // restores, so that none is still on its way.
      const blocked = `img-src ${favicon}`;
      const tolerated = await page.evaluate((f) => {
        const all = window.trenvikViolations;
        window.trenvikViolations = all.filter((v) => v !== f);
        return all.length - window.trenvikViolations.length;
      }, blocked);
      assert.ok(tolerated <= (args.browser === "firefox" ? 2 : 0), `${tolerated} favicon violations after Back`);
      assert.deepEqual(served, ["/trenvik.html"]);
      return { page, problems };
    } finally {
      server.close();
    }
  },

  async "each prompt waits for its answer: the worked example; Enter after the end does nothing"(browser) {
    const { page, problems } = await open(browser);
    await expectNoAxeViolations(page, "at the start");
    // The log has a name of its own, for a screen reader to announce.
    assert.deepEqual(await page.$eval("#screen", (e) => [e.getAttribute("role"), e.getAttribute("aria-label")]),
      ["log", "Console"]);
    await answerPromptByPrompt(page, ["1", "30", "0", "128", "700"]);
    const full = screenOf([["1"], ["30"], ["0"], ["128"], ["700"]]);
    await expectWaitingWith(page, full, labels[5]);
    await typeLine(page, "q");
    await expectEnded(page, 0);
    assert.equal(await screenText(page), full + "q\n");
    await expectNoAxeViolations(page, "at the end");
    // Enter twice, then held: the result stays, nothing starts again.
    await page.keyboard.press("Enter");
    await pause(150);
    await page.keyboard.press("Enter");
    await page.keyboard.down("Enter");
    await page.keyboard.down("Enter");
    await page.keyboard.up("Enter");
    await expectStaysEnded(page, full + "q\n", []);
    return { page, problems };
  },

  async "Ctrl+D: the layout's D hands the line over, or ends the input, and is never the browser's"(browser) {
    const { page, problems } = await open(browser);
    // What the page did with each keydown: prevented or not.
    await page.evaluate(() => {
      window.trenvikKeys = [];
      window.addEventListener("keydown", (e) => window.trenvikKeys.push(e.defaultPrevented));
    });
    const lastKeyPrevented = () => page.evaluate(() => window.trenvikKeys[window.trenvikKeys.length - 1]);
    await expectWaitingWith(page, firstWait());
    // On a line with text: the text, without a line end, as a terminal
    // hands it over; the number goes on with what comes next.
    await page.type("#answer", "1");
    await pressCtrl(page, "d");
    assert.equal(await lastKeyPrevented(), true, "Ctrl+D on a line with text must be prevented");
    await expectWaitingWith(page, screenOf([[{ raw: "1" }]], 0), labels[0]);
    assert.equal(await page.$eval("#answer", (e) => e.value), "");
    await typeLine(page, "2");
    // Spaces are text too: handed over, and the input goes on.
    await page.type("#answer", "   ");
    await pressCtrl(page, "D");
    const spaced = [[{ raw: "1" }, "2"], [{ raw: "   " }]];
    await expectWaitingWith(page, screenOf(spaced, 1), labels[1]);
    await typeLine(page, "30 0 128 700");
    const screen = screenOf([...spaced.slice(0, 1), [{ raw: "   " }, "30 0 128 700"]]);
    await expectWaitingWith(page, screen, labels[5]);
    // Keys that are not Ctrl+D: the Dvorak E on the US D key, with Caps
    // Lock or not, AltGr (Ctrl+Alt), Meta. Synthetic, as no real keyboard
    // layout can be chosen here; the page reads only their key fields.
    const notCtrlD = [
      { key: "e", code: "KeyD", ctrlKey: true },
      { key: "E", code: "KeyD", ctrlKey: true },
      { key: "d", code: "KeyD", ctrlKey: true, altKey: true },
      { key: "d", code: "KeyD", ctrlKey: true, metaKey: true },
      { key: "d", code: "KeyD" },
    ];
    const dispatch = (init, where = "answer") => page.evaluate((i, w) => {
      const e = new KeyboardEvent("keydown", { ...i, bubbles: true, cancelable: true });
      (w ? document.getElementById(w) : document.body).dispatchEvent(e);
      return e.defaultPrevented;
    }, init, where);
    for (const init of notCtrlD) {
      assert.equal(await dispatch(init), false, JSON.stringify(init));
    }
    await expectWaitingWith(page, screen, labels[5]);
    // Ctrl+D on an empty line, as it comes: real keys, with Caps Lock
    // ("D"); on Dvorak, Caps Lock on or not, the key that types D; on
    // layouts without Latin letters, the key where D is; and with the
    // focus away from the field.
    const whole = screenOf([["1 30 0 128 700"]]);
    const ends = [
      async () => pressCtrl(page, "d"),
      async () => pressCtrl(page, "D"),
      async () => assert.equal(await dispatch({ key: "в", code: "KeyD", ctrlKey: true }), true),
      async () => assert.equal(await dispatch({ key: "d", code: "KeyH", ctrlKey: true }), true),
      async () => assert.equal(await dispatch({ key: "D", code: "KeyH", ctrlKey: true }), true),
      async () => {
        await page.evaluate(() => document.activeElement.blur());
        assert.equal(await dispatch({ key: "d", code: "KeyD", ctrlKey: true }, null), true);
      },
    ];
    for (let i = 0; i < ends.length; ++i) {
      if (i > 0) {
        await page.click("#again");
        await waitForState(page, "waiting");
        await typeLine(page, "1 30 0 128 700");
        await expectWaitingWith(page, whole, labels[5]);
      }
      await ends[i]();
      await expectEnded(page, 0);
      assert.equal(await screenText(page), i === 0 ? screen : whole, `Ctrl+D way ${i}`);
    }
    // After the end, Ctrl+D is the browser's again.
    assert.equal(await dispatch({ key: "d", code: "KeyD", ctrlKey: true }, null), false);
    // A second Ctrl+D ends the input after a line handed over without a
    // line end; with the focus outside the field, Ctrl+D still ends it.
    await page.click("#again");
    await waitForState(page, "waiting");
    await page.type("#answer", "1 30 0 128 700");
    await pressCtrl(page, "d");
    await expectWaitingWith(page, screenOf([[{ raw: "1 30 0 128 700" }]], 4), labels[4]);
    await pressCtrl(page, "d");
    await expectEnded(page, 0);
    assert.equal(await screenText(page), screenOf([[{ raw: "1 30 0 128 700" }]]));
    return { page, problems };
  },

  async "answers that are not whole numbers; Tab and Enter run again below the earlier run"(browser) {
    const { page, problems } = await open(browser);
    // After a letter no read waits: the run goes straight to its end.
    const runs = [
      [[["1"], ["x"]], ["1", "x"]],
      [[["1"], ["30"], ["0"], ["128.5"]], ["1", "30", "0", "128.5"]],
      [[["-"]], ["-"]],
      [[["1"], ["+"]], ["1", "+"]],
    ];
    const earlier = [];
    for (const [typed, lines] of runs) {
      if (earlier.length > 0) {
        // Enter with nothing focused, then on the end message, clicked:
        // nothing.
        await page.keyboard.press("Enter");
        await page.click("#ended-message");
        await page.keyboard.press("Enter");
        await pause(settle);
        assert.equal(await stateOf(page), "ended");
        await page.keyboard.press("Tab");
        assert.equal(await focused(page), "again");
        await page.keyboard.press("Enter");
        await expectNewRun(page, earlier);
      }
      for (let i = 0; i < lines.length; ++i) {
        await expectWaitingWith(page, answerScreen(lines.slice(0, i)));
        await typeLine(page, lines[i]);
      }
      await expectEnded(page, 0);
      const screen = screenOf(typed);
      assert.equal(await screenText(page), screen);
      // A screen reader hears why it ended, in the words of the result
      // block, then the message, named by itself alone; what the program
      // wrote after the failed read is on the screen but not in the
      // accessibility tree.
      const said = await page.evaluate(() => {
        const exposed = [];
        const walker = document.createTreeWalker(document.getElementById("screen"), NodeFilter.SHOW_TEXT);
        for (let n = walker.nextNode(); n; n = walker.nextNode()) {
          if (!n.parentElement.closest("[aria-hidden=true]")) {
            exposed.push(n.data);
          }
        }
        return {
          spoken: document.getElementById("spoken").textContent,
          exposed: exposed.join(""),
          lastEcho: [...document.querySelectorAll("#screen .echo")].pop().textContent,
        };
      });
      const named = await page.$$eval('::-p-aria([name="The program has ended."][role="status"])',
        (es) => es.map((e) => e.id));
      assert.deepEqual(named, ["ended-message"], "the end message, named by itself alone");
      const reason = screen.slice(screen.lastIndexOf("*\n", screen.lastIndexOf("*\n") - 1) + 2,
        screen.lastIndexOf("\n*")).trim();
      assert.match(reason, /^No bitrate: /);
      assert.equal(said.spoken, `${reason} The program has ended.`);
      assert.equal(said.exposed, screen.slice(0, screen.lastIndexOf(said.lastEcho) + said.lastEcho.length));
      earlier.push({ screen, message: "The program has ended.", controls: 0 });
    }
    // The earlier runs, out of the live log, are whole in the tree again.
    assert.equal(await page.$$eval("#runs [aria-hidden]", (es) => es.length), 0);
    return { page, problems };
  },

  async "run again, on a phone-sized screen: the field in view at every wait"(browser) {
    const { page, problems } = await open(browser, { viewport: { width: 360, height: 640 } });
    const field = await page.evaluate(() => {
      const a = document.getElementById("answer");
      return {
        autocapitalize: a.getAttribute("autocapitalize"),
        autocorrect: a.getAttribute("autocorrect"),
        spellcheck: a.getAttribute("spellcheck"),
        enterkeyhint: a.getAttribute("enterkeyhint"),
        height: a.getBoundingClientRect().height,
        viewport: document.querySelector('meta[name="viewport"]')?.content,
        hint: document.getElementById("hint")?.textContent,
      };
    });
    assert.equal(field.autocapitalize, "off");
    assert.equal(field.autocorrect, "off");
    assert.equal(field.spellcheck, "false");
    assert.equal(field.enterkeyhint, "enter");
    assert.ok(field.height >= 44, `the answer field is ${field.height} px high`);
    assert.match(field.viewport, /width=device-width/);
    assert.match(field.hint, /Enter.*Ctrl\+D/);

    // A long answer line, which must wrap.
    const long = "0".repeat(200) + "650";
    await answerPromptByPrompt(page, ["10", "0", "0", "192", long]);
    const first = screenOf([["10"], ["0"], ["0"], ["192"], [long]]);
    await expectWaitingWith(page, first, labels[5]);
    // Text left in the field at the end is not the next run's.
    await paste(page, "q\nabc");
    await expectEnded(page, 0);
    assert.equal(await screenText(page), first + "q\n");
    // Nor is it in a copy of the console: the program never read it.
    await pressCtrl(page, "KeyA");
    const copied = await copySelection(page, first + "q\nThe program has ended.");
    assert.ok(copied.same, `the copy after the end (${copied.length} characters)`);
    const end = await page.evaluate(() => ({
      outline: getComputedStyle(document.getElementById("ended-message")).outlineStyle,
      again: document.getElementById("again").getBoundingClientRect().height,
    }));
    assert.equal(end.outline, "none", "the end message's focus must not look like a field");
    assert.ok(end.again >= 44, `Run again is ${end.again} px high`);
    const width = await page.evaluate(() => document.documentElement.scrollWidth);
    assert.ok(width <= 360, `the page is ${width} px wide at 360`);

    // Tab, then Space: Run again.
    await page.keyboard.press("Tab");
    assert.equal(await focused(page), "again");
    await page.keyboard.press(" ");
    const earlier = [{ screen: first + "q\n", message: "The program has ended.", controls: 0 }];
    await expectNewRun(page, earlier);
    await answerPromptByPrompt(page, ["1", "30", "0", "128", "700"]);
    const second = screenOf([["1"], ["30"], ["0"], ["128"], ["700"]]);
    await expectWaitingWith(page, second, labels[5]);
    await typeLine(page, "q");
    await expectEnded(page, 0);
    assert.equal(await screenText(page), second + "q\n");
    const wide = await page.evaluate(() => document.documentElement.scrollWidth);
    assert.ok(wide <= 360, `the page is ${wide} px wide at 360, with an earlier run`);
    const last = await page.evaluate(() => {
      const r = document.getElementById("ended").getBoundingClientRect();
      return { top: r.top, bottom: r.bottom, height: window.innerHeight };
    });
    assert.ok(last.top >= -1 && last.bottom <= last.height + 1, `the end is out of view: ${JSON.stringify(last)}`);
    return { page, problems };
  },

  async "undo and redo: a paste, a clear, a run of typing each one step; Enter empties the history"(browser) {
    const { page, problems } = await open(browser);
    const pressCtrlShift = async (key) => {
      await page.keyboard.down("Shift");
      await pressCtrl(page, key);
      await page.keyboard.up("Shift");
    };
    const value = async () => (await fieldState(page)).value;
    await expectWaitingWith(page, firstWait(), labels[0]);
    // Typed, then pasted: Ctrl+Z takes back the paste, then the typing.
    await page.type("#answer", "12");
    await paste(page, "345");
    assert.equal(await value(), "12345");
    await pressCtrl(page, "KeyZ");
    assert.deepEqual(await fieldState(page), { value: "12", caret: [2, 2], held: "" });
    await pressCtrl(page, "KeyZ");
    assert.equal(await value(), "");
    // Redo: Ctrl+Shift+Z, then Ctrl+Y.
    await pressCtrlShift("KeyZ");
    assert.equal(await value(), "12");
    await pressCtrl(page, "KeyY");
    assert.deepEqual(await fieldState(page), { value: "12345", caret: [5, 5], held: "" });
    // A move of the caret ends a step of typing, even one that comes back
    // to where the caret was before the next key.
    await page.keyboard.press("ArrowLeft");
    await page.keyboard.type("6");
    await page.keyboard.press("ArrowLeft");
    await page.keyboard.press("ArrowRight");
    await page.keyboard.type("7");
    assert.equal(await value(), "1234675");
    await pressCtrl(page, "KeyZ");
    assert.equal(await value(), "123465");
    // A clear, by Esc and by Ctrl+U, is one step.
    await page.keyboard.press("Escape");
    assert.equal(await value(), "");
    await pressCtrl(page, "KeyZ");
    assert.equal(await value(), "123465");
    await pressCtrl(page, "KeyU");
    await pressCtrl(page, "KeyZ");
    assert.equal(await value(), "123465");
    // By the layout's letter: the German Z is where the US Y is.
    const undone = await page.evaluate(() => {
      const e = new KeyboardEvent("keydown", { key: "z", code: "KeyY", ctrlKey: true, bubbles: true, cancelable: true });
      document.getElementById("answer").dispatchEvent(e);
      return e.defaultPrevented;
    });
    assert.equal(undone, true);
    assert.equal(await value(), "12345");
    // A long paste, held before the field, is one step too.
    await page.keyboard.press("Escape");
    await fillClipboard(page, 3000, "");
    await pressCtrl(page, "KeyV");
    assert.deepEqual(await fieldState(page), { value: "", caret: [0, 0], held: "0".repeat(3000) });
    await pressCtrl(page, "KeyZ");
    assert.deepEqual(await fieldState(page), { value: "", caret: [0, 0], held: "" });
    await pressCtrl(page, "KeyY");
    assert.equal((await fieldState(page)).held, "0".repeat(3000));
    await page.keyboard.press("Escape");
    // What was entered stays entered: a paste with a line end takes back
    // only what follows it, and Enter forgets the history.
    await paste(page, "1\n30");
    await expectWaitingWith(page, answerScreen(["1"]), labels[1]);
    await pressCtrl(page, "KeyZ");
    assert.equal(await value(), "");
    await pressCtrl(page, "KeyZ");
    await expectWaitingWith(page, answerScreen(["1"]), labels[1]);
    assert.equal(await value(), "");
    await typeLine(page, "30");
    await pressCtrl(page, "KeyZ");
    await pressCtrlShift("KeyZ");
    assert.equal(await value(), "");
    await typeLine(page, "0 128 700");
    await expectWaitingWith(page, screenOf([["1"], ["30"], ["0 128 700"]], 5), labels[5]);
    return { page, problems };
  },

  async "a drop is a paste: text dropped on the field or the page is typed line by line; a file is refused"(browser) {
    const { page, problems } = await open(browser);
    await expectWaitingWith(page, firstWait(), labels[0]);
    // On the field: lines entered, the last line left in it.
    assert.equal(await drop(page, "#answer", { text: "1\n30\r\n0\r128\n70" }), true);
    await expectWaitingWith(page, answerScreen(["1", "30", "0", "128"]), labels[4]);
    assert.deepEqual(await fieldState(page), { value: "70", caret: [2, 2], held: "" });
    // On the page, away from the field: at the end of the field's text.
    await page.keyboard.press("Home");
    assert.equal(await drop(page, "h1", { text: "0\n" }), true);
    const answered = screenOf([["1"], ["30"], ["0"], ["128"], ["700"]], 5);
    await expectWaitingWith(page, answered, labels[5]);
    // A long one is held before the field, as a paste is.
    await drop(page, "#screen", { text: "9".repeat(5000) });
    assert.deepEqual(await fieldState(page), { value: "", caret: [0, 0], held: "9".repeat(5000) });
    await page.keyboard.press("Escape");
    // A file is no text: refused, and the page stays, unchanged.
    for (const where of ["#answer", "#screen"]) {
      assert.notEqual(await drop(page, where, { file: "5\n" }), false, `a file dropped on ${where}`);
      await expectWaitingWith(page, answered, labels[5]);
      assert.deepEqual(await fieldState(page), { value: "", caret: [0, 0], held: "" });
    }
    await typeLine(page, "q");
    await expectEnded(page, 0);
    assert.equal(await screenText(page), answered + "q\n");
    return { page, problems };
  },

  async "the held line: Backspace, a second paste, a paste mid-line, Ctrl+D, a selection, and the end"(browser) {
    const { page, problems } = await open(browser);
    const zeros = "0".repeat(1500);
    const held = async () => (await fieldState(page)).held;
    await expectWaitingWith(page, firstWait(), labels[0]);
    // A paste with the focus outside the field goes at the end of its text.
    await page.type("#answer", "12");
    await page.keyboard.press("Home");
    await page.evaluate(() => document.activeElement.blur());
    await paste(page, "3");
    assert.deepEqual(await fieldState(page), { value: "123", caret: [3, 3], held: "" });
    await page.keyboard.press("Escape");
    // Backspace after a long paste that ends outside the BMP takes the
    // whole character.
    await paste(page, zeros + "😀");
    await page.keyboard.press("Backspace");
    assert.equal(await held(), zeros);
    await typeLine(page, "1");
    const hours = zeros + "1";
    await expectWaitingWith(page, answerScreen([hours]), labels[1]);
    // A second paste continues the held line.
    await paste(page, zeros);
    await paste(page, "3");
    assert.deepEqual(await fieldState(page), { value: "", caret: [0, 0], held: zeros + "3" });
    await typeLine(page, "0");
    const minutes = zeros + "30";
    await expectWaitingWith(page, answerScreen([hours, minutes]), labels[2]);
    // A long paste mid-line: the caret after the pasted text, before what
    // followed it; with the field's text selected, Backspace leaves the
    // held line.
    await page.type("#answer", "1234");
    await page.keyboard.press("ArrowLeft");
    await page.keyboard.press("ArrowLeft");
    await paste(page, zeros);
    assert.deepEqual(await fieldState(page), { value: "34", caret: [0, 0], held: "12" + zeros });
    await page.keyboard.type("5");
    assert.deepEqual(await fieldState(page), { value: "534", caret: [1, 1], held: "12" + zeros });
    await page.keyboard.down("Shift");
    await page.keyboard.press("End");
    await page.keyboard.up("Shift");
    await page.keyboard.press("Backspace");
    assert.deepEqual(await fieldState(page), { value: "5", caret: [1, 1], held: "12" + zeros });
    await page.keyboard.down("Shift");
    await page.keyboard.press("Home");
    await page.keyboard.up("Shift");
    await page.keyboard.press("Backspace");
    assert.deepEqual(await fieldState(page), { value: "", caret: [0, 0], held: "12" + zeros });
    await page.keyboard.press("Escape");
    await typeLine(page, "0");
    // Ctrl+D after a held paste hands over the held line with the field's
    // text; the input goes on.
    await paste(page, zeros);
    await page.type("#answer", "12");
    await pressCtrl(page, "d");
    const typed = [[hours], [minutes], ["0"], [{ raw: zeros + "12" }]];
    await expectWaitingWith(page, screenOf(typed, 3), labels[3]);
    assert.deepEqual(await fieldState(page), { value: "", caret: [0, 0], held: "" });
    await typeLine(page, "8");
    typed[3].push("8");
    // When Backspace empties the held line's last piece, the one before
    // becomes the inline last piece: the field stays on its line.
    await fillClipboard(page, 2 * 16384, "7");
    await pressCtrl(page, "KeyV");
    await page.keyboard.press("Backspace");
    const pieces = await page.$$eval("#held span", (spans) => spans.map((e) => getComputedStyle(e).display));
    assert.deepEqual(pieces, ["inline", "inline"]);
    await expectWaitingWith(page, screenOf(typed, 4), labels[4]);
    await typeLine(page, "700");
    typed.push(["0".repeat(2 * 16384) + "700"]);
    // A line still held at the end leaves the screen and the copy.
    await paste(page, "q\n" + "9".repeat(3000));
    await expectEnded(page, 0);
    typed.push(["q"]);
    assert.equal(await held(), "");
    const screen = screenOf(typed);
    assert.ok(await page.evaluate((e) => document.getElementById("screen").textContent === e, screen),
      "the screen at the end");
    await page.evaluate(() => window.getSelection().selectAllChildren(document.body));
    const copied = await copySelection(page, screen + "The program has ended.");
    assert.ok(copied.same, `the copy of the whole page (${copied.length} characters)`);
    return { page, problems };
  },

  async "a paste is typed line by line: LF, CRLF and CR"(browser) {
    const { page, problems } = await open(browser);
    const earlier = [];
    for (const eol of ["\n", "\r\n", "\r"]) {
      if (earlier.length > 0) {
        await page.click("#again");
        await expectNewRun(page, earlier);
      }
      await expectWaitingWith(page, firstWait());
      // "1" is entered, "30" stays in the field.
      await paste(page, `1${eol}30`);
      await expectWaitingWith(page, answerScreen(["1"]), labels[1]);
      assert.equal(await page.$eval("#answer", (e) => e.value), "30");
      // The paste replaces the selection: the "0" of "30" is selected.
      await page.keyboard.down("Shift");
      await page.keyboard.press("ArrowLeft");
      await page.keyboard.up("Shift");
      await paste(page, `0${eol}0${eol}128${eol}70`);
      let expected = answerScreen(["1", "30", "0", "128"]);
      await expectWaitingWith(page, expected, labels[4]);
      assert.equal(await page.$eval("#answer", (e) => e.value), "70");
      // At the caret: a line end before "70" enters an empty line, and
      // "70" stays after the caret.
      await page.keyboard.press("Home");
      await paste(page, eol);
      expected += "\n";
      await expectWaitingWith(page, expected, labels[4]);
      assert.deepEqual(await page.$eval("#answer", (e) => [e.value, e.selectionStart]), ["70", 0]);
      // A paste without a line end: the caret after the pasted text,
      // before the text that was after it.
      await page.keyboard.press("ArrowRight");
      await paste(page, "55");
      assert.deepEqual(await page.$eval("#answer", (e) => [e.value, e.selectionStart]), ["7550", 3]);
      await page.keyboard.press("Backspace");
      await page.keyboard.press("Backspace");
      await page.keyboard.press("End");
      await paste(page, `0${eol}`);
      const screen = screenOf([["1"], ["30"], ["0"], ["128"], ["", "700"]]);
      await expectWaitingWith(page, screen, labels[5]);
      assert.equal(await page.$eval("#answer", (e) => e.value), "");
      await paste(page, `q${eol}`);
      await expectEnded(page, 0);
      assert.equal(await screenText(page), screen + "q\n");
      earlier.push({ screen: screen + "q\n", message: "The program has ended.", controls: 0 });
    }
    return { page, problems };
  },

  async "a pasted answer of 10 MB without a line end: typed by the page, edited, then read exactly"(browser) {
    const { page, problems } = await open(browser);
    await answerPromptByPrompt(page, ["1", "30", "0", "128"]);
    await waitForState(page, "waiting");
    const zeros = 10 * 1024 * 1024;
    await fillClipboard(page, zeros, "7001");
    await page.evaluate(() => {
      window.trenvikPaste = null;
      window.addEventListener("paste", (e) => { window.trenvikPaste = e.defaultPrevented; }, { once: true });
    });
    await pressCtrl(page, "KeyV");
    await page.waitForFunction(() => window.trenvikPaste !== null, { timeout: step, polling: 20 });
    // The page took the paste: nothing entered, the field short, the caret
    // after the pasted text, which shows before the field.
    const after = await page.evaluate((n) => ({
      prevented: window.trenvikPaste,
      value: document.getElementById("answer").value,
      caret: document.getElementById("answer").selectionStart,
      held: document.getElementById("held").textContent === "0".repeat(n) + "7001",
      focused: document.activeElement?.id,
      // Summarised for a screen reader as a long echo is: announced by its
      // length, its text out of the accessibility tree.
      spoken: document.getElementById("spoken").textContent,
      exposed: [...document.querySelectorAll("#held span")].filter((e) => !e.closest("[aria-hidden=true]"))
        .map((e) => e.textContent.length),
    }), zeros);
    assert.deepEqual(after, { prevented: true, value: "", caret: 0, held: true, focused: "answer",
      spoken: "answer of 10,485,764 characters", exposed: [] });
    await expectWaitingWith(page, answerScreen(["1", "30", "0", "128"]), labels[4]);
    // Backspace at the field's start takes back the pasted text's end; the
    // new length is announced once the keys pause, alone.
    await page.keyboard.press("Backspace");
    await page.waitForFunction(() => document.getElementById("spoken").textContent === "answer of 10,485,763 characters",
      { timeout: step, polling: 20 });
    await watchRead(page, "submit");
    await page.keyboard.press("Enter");
    await expectReadWell(page);
    const answer = "0".repeat(zeros) + "700";
    const expected = screenOf([["1"], ["30"], ["0"], ["128"], [answer]]);
    await expectWaitingWith(page, expected, labels[5]);
    assert.equal(await page.$eval("#held", (e) => e.textContent), "");
    // Pasted without a line end again, then cleared: nothing is entered.
    await fillClipboard(page, 100000, "");
    await pressCtrl(page, "KeyV");
    await page.waitForFunction(() => document.getElementById("held").textContent.length > 0,
      { timeout: step, polling: 20 });
    await page.keyboard.press("Escape");
    assert.equal(await page.$eval("#held", (e) => e.textContent), "");
    await typeLine(page, "q");
    await expectEnded(page, 0);
    assert.ok(await page.evaluate((e) => document.getElementById("screen").textContent === e, expected + "q\n"),
      "the screen after the long answer");
    return { page, problems };
  },

  async "a pasted answer of 10 MB: the page yields while it reads, echoes it on its line, copies it exactly"(browser) {
    const { page, problems } = await open(browser);
    await answerPromptByPrompt(page, ["1", "30", "0", "128"]);
    await waitForState(page, "waiting");
    const zeros = 10 * 1024 * 1024;
    const answer = "0".repeat(zeros) + "700";
    await fillClipboard(page, zeros, "700\n");
    await watchRead(page, "paste");
    await pressCtrl(page, "KeyV");
    await expectReadWell(page);
    const expected = screenOf([["1"], ["30"], ["0"], ["128"], [answer]]);
    await expectWaitingWith(page, expected, labels[5]);
    // The echo is announced by its length, not read out, and its short
    // form is nowhere in the screen's text (compared above).
    const aria = await page.evaluate(() => ({
      spoken: document.getElementById("spoken").textContent,
      hidden: [...document.querySelectorAll("#screen .echo")].filter((e) => e.textContent.startsWith("0000"))
        .every((e) => e.getAttribute("aria-hidden") === "true"),
    }));
    assert.deepEqual(aria, { spoken: "answer of 10,485,763 characters", hidden: true });
    // The echo starts on its prompt's line, right after the prompt.
    const echo = await page.evaluate(() => {
      const first = [...document.querySelectorAll("#screen .echo")].find((e) => e.textContent.startsWith("0000"));
      const walker = document.createTreeWalker(document.getElementById("screen"), NodeFilter.SHOW_TEXT);
      walker.currentNode = first.firstChild;
      const prompt = walker.previousNode();
      const range = document.createRange();
      range.setStart(prompt, prompt.data.length - 2);
      range.setEnd(prompt, prompt.data.length - 1);
      const colon = range.getBoundingClientRect();
      const start = document.createRange();
      start.setStart(first.firstChild, 0);
      start.setEnd(first.firstChild, 1);
      const digit = start.getBoundingClientRect();
      return { colon: [colon.top, colon.right], digit: [digit.top, digit.left] };
    });
    assert.ok(Math.abs(echo.colon[0] - echo.digit[0]) < 2 && echo.digit[1] > echo.colon[1],
      `the echo must start on the prompt's line: ${JSON.stringify(echo)}`);
    await typeLine(page, "q");
    await expectEnded(page, 0);
    // Copied: the whole screen, a part from within the prompt to within
    // the answer, and the whole page, exactly as written and typed.
    await page.evaluate(() => {
      const range = document.createRange();
      range.selectNodeContents(document.getElementById("screen"));
      window.getSelection().removeAllRanges();
      window.getSelection().addRange(range);
    });
    let copied = await copySelection(page, expected + "q\n");
    assert.ok(copied.same, `the copy of the whole screen (${copied.length} characters)`);
    const part = "rip for: " + answer.slice(0, 5 * 1024 * 1024);
    await selectFromPrompt(page, "#screen", 5 * 1024 * 1024);
    copied = await copySelection(page, part);
    assert.ok(copied.same, `the copy of a part (${copied.length} characters)`);
    await page.evaluate(() => window.getSelection().removeAllRanges());
    await pressCtrl(page, "KeyA");
    copied = await copySelection(page, expected + "q\nThe program has ended.");
    assert.ok(copied.same, `the copy of the whole page (${copied.length} characters)`);
    return { page, problems };
  },

  async "long echoes on a phone and a wide screen: every run's blocks at their height, again after a resize; skipped while far, even selected"(browser) {
    const { page, problems } = await open(browser, { viewport: { width: 360, height: 740 } });
    // An earlier run with a 1 MB answer, and the current one at a 10 MB one.
    const longRun = async (zeros, tail) => {
      await waitForState(page, "waiting");
      await typeLine(page, "1 30 0 128");
      await waitForState(page, "waiting");
      await fillClipboard(page, zeros, tail);
      await pressCtrl(page, "KeyV");
    };
    await longRun(1024 * 1024, "700\nq\n");
    await expectEnded(page, 0);
    await page.click("#again");
    await longRun(10 * 1024 * 1024, "700\n");
    await page.waitForFunction((l) => document.body.dataset.state === "waiting" &&
      document.getElementById("answer-label").textContent === l, { timeout: step, polling: 20 }, labels[5]);
    // First 240 px, a phone at twice the zoom, where the page is over 8
    // million pixels high; then 1280. The page measures its blocks as it
    // takes a width, while its height is still the last width's, and with
    // the view at the top after the last width's checks: there the page's
    // end is so far below the view that a box's place, as a 32-bit float,
    // rounds to whole pixels, so a character measured down there would
    // make a line of 22 or 23 px instead of 22.4, and every block lines off.
    for (const width of [240, 1280, 360]) {
      await page.setViewport({ width, height: 740 });
      // The page takes the new width (Chromium's resize event comes with
      // the next frame) before anything scrolls.
      await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
      // Every block of the earlier run is brought into view, from the last
      // up, and every 16th of the current one: each block once seen has the
      // height that it had unseen, and the page's height holds.
      const seen = await page.evaluate(async () => {
        const frame = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
        // The page shows a block once it is told that the block is near the
        // view, which takes a frame or a few: waited for, with a bound for
        // a page that never shows it.
        const near = async (block) => {
          for (let i = 0; i < 200 && getComputedStyle(block).contentVisibility === "hidden"; ++i) {
            await frame();
          }
        };
        const height = () => document.documentElement.scrollHeight;
        const earlier = [...document.querySelectorAll("#runs .echo.long")];
        const now = [...document.querySelectorAll("#screen .echo.long")];
        window.scrollTo(0, height());
        await frame();
        const before = height();
        const unseen = [earlier[1].getBoundingClientRect().height, now[1].getBoundingClientRect().height];
        const off = [];
        for (const block of [...earlier, ...now.filter((_, i) => i % 16 === 0)].reverse()) {
          block.scrollIntoView();
          await near(block);
          const h = block.getBoundingClientRect().height;
          const shown = getComputedStyle(block).contentVisibility;
          if (shown === "hidden" || Math.abs(h - unseen[earlier.includes(block) ? 0 : 1]) > 1) {
            off.push({ h, shown });
          }
          if (shown === "hidden") {
            break;
          }
        }
        return { before, after: height(), unseen, off: off.slice(0, 5), blocks: [earlier.length, now.length] };
      });
      const where = `at ${width} px: ${JSON.stringify(seen)}`;
      assert.ok(Math.abs(seen.unseen[0] - seen.unseen[1]) <= 1, `the runs' blocks differ in height ${where}`);
      assert.deepEqual(seen.off, [], `blocks seen: laid out, at the height they had unseen ${where}`);
      assert.ok(Math.abs(seen.after - seen.before) <= seen.before * 0.02,
        `the page's height changed while it scrolled ${where}`);
    }
    // Ctrl+A selects all 10 MB, yet a block far from the view stays
    // skipped: only those near it are laid out.
    await page.evaluate(() => window.scrollTo(0, document.documentElement.scrollHeight));
    await pressCtrl(page, "KeyA");
    const far = await page.evaluate(async () => {
      const blocks = [...document.querySelectorAll("#screen .echo.long")];
      const middle = blocks[blocks.length >> 1];
      const last = blocks[blocks.length - 1];
      for (let i = 0; i < 200 && getComputedStyle(last).contentVisibility === "hidden"; ++i) {
        await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
      }
      return {
        selected: window.getSelection().containsNode(middle, true),
        middle: getComputedStyle(middle).contentVisibility,
        // Hidden until found, so that a find still finds its text; but
        // Chromium works through the text of a selected block that it
        // skips, unless that text is not displayed at all.
        hidden: middle.getAttribute("hidden"),
        text: getComputedStyle(middle.firstElementChild).display,
        last: getComputedStyle(last).contentVisibility,
      };
    });
    assert.deepEqual(far, { selected: true, middle: "hidden", hidden: "until-found", text: "none", last: "auto" });
    return { page, problems };
  },

  async "a long answer in an earlier run: its blocks' height holds while it scrolls; a copy across runs is exact"(browser) {
    const { page, problems } = await open(browser);
    const zeros = 1024 * 1024;
    const answer = "0".repeat(zeros) + "700";
    await expectWaitingWith(page, firstWait());
    await typeLine(page, "1 30 0 128");
    await waitForState(page, "waiting");
    await fillClipboard(page, zeros, "700\nq\n");
    await pressCtrl(page, "KeyV");
    await expectEnded(page, 0);
    const first = screenOf([["1 30 0 128"], [], [], [], [answer], ["q"]]);
    await page.click("#again");
    await waitForState(page, "waiting");
    // The page's height, at the end and after paging through the whole
    // answer: the blocks not yet laid out were assumed about their size.
    const heights = await page.evaluate(async () => {
      const frame = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
      const height = () => document.documentElement.scrollHeight;
      window.scrollTo(0, height());
      await frame();
      const before = height();
      for (let y = before; y > 0; y -= window.innerHeight) {
        window.scrollTo(0, y);
        await frame();
      }
      return { before, after: height() };
    });
    assert.ok(heights.after < heights.before * 1.25 && heights.after > heights.before * 0.8,
      `the page's height changed while it scrolled: ${JSON.stringify(heights)}`);
    // Earlier runs keep their look: the echo on its prompt's line, the
    // console's font, a rule below.
    const look = await page.evaluate(() => {
      const earlier = document.querySelector("#runs .run");
      const pre = earlier.querySelector("pre");
      const echo = pre.querySelector(".echo");
      const walker = document.createTreeWalker(pre, NodeFilter.SHOW_TEXT);
      walker.currentNode = echo.firstChild;
      const before = walker.previousNode();
      const range = document.createRange();
      range.setStart(before, before.data.length - 2);
      range.setEnd(before, before.data.length - 1);
      const start = document.createRange();
      start.setStart(echo.firstChild, 0);
      start.setEnd(echo.firstChild, 1);
      return {
        sameLine: Math.abs(range.getBoundingClientRect().top - start.getBoundingClientRect().top) < 2,
        font: getComputedStyle(pre).fontFamily === getComputedStyle(document.getElementById("screen")).fontFamily,
        rule: getComputedStyle(earlier).borderBottomStyle !== "none",
      };
    });
    assert.deepEqual(look, { sameLine: true, font: true, rule: true });
    // From within the earlier run's answer to the current prompt.
    const from = 3 * 16384 + 5;
    await page.evaluate((n) => {
      const pre = document.querySelector("#runs .run pre");
      let node = [...pre.querySelectorAll(".echo")].find((e) => e.textContent.startsWith("0000"));
      let left = n;
      while (left >= node.textContent.length) {
        left -= node.textContent.length;
        node = node.nextSibling;
      }
      const range = document.createRange();
      range.setStart(document.createTreeWalker(node, NodeFilter.SHOW_TEXT).nextNode(), left);
      const screen = document.getElementById("screen");
      const last = screen.lastChild.lastChild.lastChild;
      range.setEnd(last, last.data.length);
      window.getSelection().removeAllRanges();
      window.getSelection().addRange(range);
    }, from);
    const start = first.indexOf(answer) + from;
    const copied = await copySelection(page, first.slice(start) + "The program has ended.\n" + firstWait());
    assert.ok(copied.same, `the copy across runs (${copied.length} characters)`);
    return { page, problems };
  },

  async "the end: the field's label leaves with it; nothing is focused; the message comes after the last echo"(browser) {
    const { page, problems } = await open(browser);
    await waitForState(page, "waiting");
    // What the live regions say, in order, from the last answer on.
    await page.evaluate(() => {
      window.trenvikSaid = [];
      new MutationObserver((records) => {
        for (const r of records) {
          for (const n of r.addedNodes) {
            const region = (n.nodeType === 1 ? n : n.parentElement).closest("[aria-live]:not([aria-live=off]), [role=log]");
            if (region && n.textContent.trim() !== "") {
              window.trenvikSaid.push(n.textContent.trim());
            }
          }
        }
      }).observe(document.getElementById("console"), { subtree: true, childList: true, characterData: true });
    });
    await typeLine(page, "abc");
    await expectEnded(page, 0);
    const end = await page.evaluate(() => ({
      label: document.getElementById("answer-label").getClientRects().length > 0 ||
        !document.getElementById("answer-label").hidden,
      said: window.trenvikSaid,
    }));
    assert.equal(end.label, false, "the field's label must leave with the field");
    const at = end.said.findIndex((t) => t.startsWith("abc"));
    assert.ok(at >= 0, `the last echo: ${JSON.stringify(end.said)}`);
    const after = end.said.slice(at + 1).filter((t) => /ended/.test(t));
    assert.deepEqual(after, ["No bitrate: an answer was not a whole number. Run again with numbers. The program has ended."],
      "the reason and the message, once, after the echo");
    assert.equal(await page.$$eval('::-p-aria([role="status"][name="The program has ended."])',
      (es) => es.filter((e) => e.getAttribute("aria-live") !== "off").length), 0, "the message announces nothing itself");
    return { page, problems };
  },

  async "the line being typed: a digit typed over a selected one is handed over; a part of the field copied; a click starts a new undo step"(browser) {
    const { page, problems } = await open(browser);
    await waitForState(page, "waiting");
    // Over a selection made with the keyboard.
    await page.type("#answer", "12");
    await page.keyboard.press("Home");
    await page.keyboard.down("Shift");
    await page.keyboard.press("ArrowRight");
    await page.keyboard.up("Shift");
    await page.keyboard.type("3");
    assert.equal(await page.$eval("#answer", (e) => e.value), "32");
    // A part of the field's text, selected, copies that part alone.
    await page.keyboard.press("End");
    await page.keyboard.down("Shift");
    await page.keyboard.press("ArrowLeft");
    await page.keyboard.up("Shift");
    const copied = await copySelection(page, "2");
    assert.ok(copied.same, `the copy of a part of the field (${copied.length} characters)`);
    // A click that moves the caret ends the step of typing before it.
    await page.keyboard.press("End");
    const box = await page.$eval("#answer", (e) => {
      const r = e.getBoundingClientRect();
      return { x: r.left + 2, y: r.top + r.height / 2 };
    });
    await page.mouse.click(box.x, box.y);
    assert.equal(await page.$eval("#answer", (e) => e.selectionStart), 0, "the click's caret at the start");
    await page.keyboard.type("4");
    assert.equal(await page.$eval("#answer", (e) => e.value), "432");
    await pressCtrl(page, "KeyZ");
    assert.equal(await page.$eval("#answer", (e) => e.value), "32", "one undo takes back the typing after the click only");
    // The line handed over is the one on the screen: the digit typed over
    // the selected one.
    await page.keyboard.press("Enter");
    await expectWaitingWith(page, answerScreen(["32"]), labels[1]);
    return { page, problems };
  },

  async "an answer of 4,000 characters is read out, one of 4,001 summarised"(browser) {
    const { page, problems } = await open(browser);
    await waitForState(page, "waiting");
    const exposed = () => page.evaluate(() => {
      const echo = [...document.querySelectorAll("#screen .echo")].pop();
      return { hidden: echo.closest("[aria-hidden=true]") !== null, spoken: document.getElementById("spoken").textContent };
    });
    await paste(page, "0".repeat(3999) + "1\n");
    await waitForState(page, "waiting");
    assert.deepEqual(await exposed(), { hidden: false, spoken: "" }, "4,000 characters read out");
    await paste(page, "0".repeat(4000) + "1\n");
    await waitForState(page, "waiting");
    assert.deepEqual(await exposed(), { hidden: true, spoken: "answer of 4,001 characters" }, "4,001 summarised");
    return { page, problems };
  },

  async "find in page: text in a far block is found and shown"(browser) {
    const { page, problems } = await open(browser, { viewport: { width: 1280, height: 800 } });
    await waitForState(page, "waiting");
    await typeLine(page, "1 30 0 128");
    await waitForState(page, "waiting");
    await fillClipboard(page, 100_000, "7654321" + "0".repeat(100_000) + "\n");
    await pressCtrl(page, "KeyV");
    await waitForState(page, "ended");
    await page.evaluate(() => window.scrollTo(0, document.documentElement.scrollHeight));
    const found = await page.evaluate(async () => {
      const frames = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
      await frames();
      const block = [...document.querySelectorAll("#screen .echo.long")].find((b) => b.textContent.includes("7654321"));
      const before = getComputedStyle(block).contentVisibility;
      window.getSelection().removeAllRanges();
      const hit = window.find("7654321");
      await frames();
      const r = block.getBoundingClientRect();
      return {
        before,
        hit,
        selected: window.getSelection().toString(),
        shown: getComputedStyle(block).contentVisibility !== "hidden" && !block.hidden && r.height > 0,
        near: r.bottom > -window.innerHeight && r.top < 2 * window.innerHeight,
      };
    });
    assert.deepEqual(found, { before: "hidden", hit: true, selected: "7654321", shown: true, near: true });
    return { page, problems };
  },

  "a printout holds every character of the transcript, on no blank page": {
    kind: "default",
    heavy: true,
    async run(browser) {
      const { page, problems } = await open(browser);
      await waitForState(page, "waiting");
      const digits = 200_000;
      for (const last of ["1\n", "30\n"]) {
        await fillClipboard(page, digits - last.length + 1, last);
        await pressCtrl(page, "KeyV");
        await waitForState(page, "waiting");
      }
      for (const answer of ["0", "128", "700", "q"]) {
        await typeLine(page, answer);
      }
      await waitForState(page, "ended");
      const expected = await page.evaluate(() => (document.getElementById("screen").textContent +
        document.getElementById("ended-message").textContent).replace(/[^0-9]/g, "").length);
      const file = path.join(fs.mkdtempSync(path.join(require("node:os").tmpdir(), "trenvik-print-")), "page.pdf");
      fs.writeFileSync(file, await page.pdf({ timeout: step }));
      const text = execFileSync("pdftotext", ["-layout", file, "-"], { maxBuffer: 64 * 1024 * 1024 }).toString();
      fs.rmSync(path.dirname(file), { recursive: true, force: true });
      // Firefox ends a printout with an empty page: a blank page counts
      // between pages with text.
      const all = text.split("\f");
      const full = all.map((p) => p.trim() !== "");
      const pages = all.slice(full.indexOf(true), full.lastIndexOf(true) + 1);
      const blank = pages.filter((p) => p.trim() === "").length;
      assert.equal(text.replace(/[^0-9]/g, "").length, expected, "every digit of the transcript printed");
      assert.equal(blank, 0, `blank pages among ${pages.length}: ${pages.map((p, i) => (p.trim() === "" ? i : -1)).filter((i) => i >= 0)}`);
      return { page, problems };
    },
  },

  async "with the text spacing a user's style sets, every block is at its height again"(browser) {
    const { page, problems } = await open(browser, { viewport: { width: 1280, height: 800 } });
    await waitForState(page, "waiting");
    await fillClipboard(page, 1024 * 1024, "1\n");
    await pressCtrl(page, "KeyV");
    await waitForState(page, "waiting");
    // The spacing of WCAG's text-spacing criterion, as a user's style sets it.
    const heights = await page.evaluate(async () => {
      const sheet = new CSSStyleSheet();
      sheet.replaceSync("* { line-height: 1.5 !important; letter-spacing: 0.12em !important;" +
        " word-spacing: 0.16em !important; }");
      document.adoptedStyleSheets = [sheet];
      const frames = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
      await frames();
      await frames();
      const blocks = [...document.querySelectorAll("#screen .echo.long")];
      const far = blocks[blocks.length >> 1];
      const unseen = far.getBoundingClientRect().height;
      const wasFar = far.classList.contains("far");
      far.scrollIntoView({ block: "center" });
      for (let i = 0; i < 50 && far.classList.contains("far"); ++i) {
        await frames();
      }
      await frames();
      const line = parseFloat(getComputedStyle(far).lineHeight);
      return { wasFar, unseen, seen: far.getBoundingClientRect().height, line };
    });
    assert.ok(heights.wasFar, "the block was far");
    assert.ok(Math.abs(heights.seen - heights.unseen) < heights.line,
      `a block's height unseen and seen must agree to a line: ${JSON.stringify(heights)}`);
    return { page, problems };
  },

  async "a long answer's block within a screen of the view is laid out before it scrolls in"(browser) {
    const { page, problems } = await open(browser, { viewport: { width: 1280, height: 800 } });
    await waitForState(page, "waiting");
    await fillClipboard(page, 1024 * 1024, "1\n");
    await pressCtrl(page, "KeyV");
    await waitForState(page, "waiting");
    const near = await page.evaluate(async () => {
      const frames = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
      const blocks = [...document.querySelectorAll("#screen .echo.long")];
      const block = blocks[blocks.length >> 1];
      // Its top half a screen below the view's bottom.
      window.scrollTo(0, block.getBoundingClientRect().top + window.scrollY - 1.5 * window.innerHeight);
      await frames();
      await frames();
      const r = block.getBoundingClientRect();
      return { below: r.top > window.innerHeight && r.top < 2 * window.innerHeight, far: block.classList.contains("far"),
        hidden: block.hasAttribute("hidden") };
    });
    assert.deepEqual(near, { below: true, far: false, hidden: false });
    return { page, problems };
  },
};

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
    const browser = await launch(kind);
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
