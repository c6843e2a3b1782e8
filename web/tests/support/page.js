// The page suite's own helpers, which its case files (web/tests/page/)
// share: the suite's options, the screen of a run as the console program
// writes it, a page opened with everything that must not happen recorded,
// and what the page must show while it waits, at the end and after Run
// again. See page_test.js for the options.
"use strict";
const assert = require("node:assert/strict");
const crypto = require("node:crypto");
const fs = require("node:fs");
const path = require("node:path");
const { pathToFileURL } = require("node:url");
const { execFileSync } = require("node:child_process");
const { step, pause, commandLine, launch, pressCtrl, waitForState, fillClipboard, paste } = require("./browser");


const args = commandLine();
const pageUrl = pathToFileURL(path.resolve(args.page)).href;
const axeSource = fs.readFileSync(require.resolve("axe-core/axe.min.js"), "utf8");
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
  smallfont: { "font.size.variable.x-western": 10 }
};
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
// The browser's first tab at that scale too.
const scaled = scale === 1 ? {} : { defaultViewport: { width: 800, height: 600, deviceScaleFactor: scale } };
// The browser that --browser names, from --executable, with the
// preferences of `kind` (Firefox's: see launchPrefs).
const launchFor = (kind) => launch(args.browser,
  { executable: args.executable, prefs: launchPrefs[kind], ...scaled });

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

module.exports = {
  args, settle, labels, screenOf, answerScreen, firstWait, launchPrefs,
  launchFor, open, stateOf, screenText, focused, expectWaitingWith, typeLine, expectEnded,
  expectNewRun, expectStaysEnded, expectNoAxeViolations, answerPromptByPrompt, copySelection, drop,
  fieldState, watchRead, expectReadWell, selectFromPrompt, fieldSelection, expectRuleBetweenRuns,
  expectFocusRing, expectOnlyTheReason, expectedPolicy, step, pause, pressCtrl, waitForState,
  fillClipboard, paste
};
