// Loads the web page in headless Chromium and reports its size, raw and
// gzipped, and its wasm's, against the goals (the page at most 50 KB under
// gzip -9, the wasm at most 30 KB raw), the median time from navigation to
// the first prompt, and the
// median time from pressing Enter to the next prompt; then, in Chromium and
// in Firefox, for a pasted 10 MB answer with a line end and one without
// (then Enter), the time to the next prompt and the longest pause the page
// makes meanwhile; and at the end of the run with that answer, the longest
// pause of a select-all (Ctrl+A) and of its copy (Ctrl+C), which should be
// no longer than the paste's; and in Chromium, the JavaScript heap the
// page holds while and after it reads a pasted 100 MB answer, at 1280 and
// at 360 px, against the goal of three times the answer at most (Firefox
// offers no such figure to a page). Other pages named after the runs (an older build) are
// measured in the same run, each figure beside the first page's, and the
// first page's longest pauses are set against theirs, by their medians.
// TRENVIK_BENCH_PASTES sets how often each 10 MB paste is made (default
// 1); with more, each figure is given as the range over them. A
// benchmark, not a test: it prints figures and fails only when a page does
// not work.
// Usage: node bench/web_page.js <trenvik.html> [runs, default 15] [older.html...]
"use strict";
const fs = require("node:fs");
const path = require("node:path");
const zlib = require("node:zlib");
const { pathToFileURL } = require("node:url");
// The browsers are started and pasted into as the page's tests do.
const { launch, pressCtrl, fillClipboard } = require(path.join(__dirname, "../web/tests/support/browser"));

const pages = [process.argv[2], ...process.argv.slice(4)].map((p) => path.resolve(p));
const runs = Number(process.argv[3] || 15);
const pastes = Number(process.env.TRENVIK_BENCH_PASTES || 1);
// The goals, in bytes (1 KB is 1,000 bytes).
const pageGoal = 50_000;
const wasmGoal = 30_000;

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

// The page's size and its wasm's, raw and under gzip -9.
function sizes(page) {
  const bytes = fs.readFileSync(page);
  const wasm = Buffer.from(bytes.toString("latin1").match(/data:application\/octet-stream;base64,([A-Za-z0-9+/=]+)/)[1],
    "base64");
  return { raw: bytes.length, gzipped: zlib.gzipSync(bytes, { level: 9 }).length,
    wasm: wasm.length, wasmGzipped: zlib.gzipSync(wasm, { level: 9 }).length };
}

// The median times to the first prompt and from Enter to the next prompt.
async function promptTimes(browser, url) {
  const firstPrompt = [];
  const nextPrompt = [];
  for (let i = 0; i < runs; ++i) {
    const tab = await browser.newPage();
    // The moment the page first waits, on the page's own clock, which
    // starts at navigation.
    await tab.evaluateOnNewDocument(() => {
      new MutationObserver((_, observer) => {
        if (document.body?.dataset.state === "waiting") {
          window.trenvikFirstWait = performance.now();
          observer.disconnect();
        }
      }).observe(document, { subtree: true, attributes: true, attributeFilter: ["data-state"] });
    });
    await tab.goto(url, { waitUntil: "load" });
    await tab.waitForFunction(() => window.trenvikFirstWait !== undefined, { timeout: 10_000 });
    firstPrompt.push(await tab.evaluate(() => window.trenvikFirstWait));
    // Enter to the next prompt, for each of the five answers.
    const steps = await tab.evaluate(async () => {
      const times = [];
      for (const answer of ["1", "30", "0", "128", "700"]) {
        const next = new Promise((resolve) => {
          new MutationObserver((_, observer) => {
            if (document.body.dataset.state === "waiting") {
              observer.disconnect();
              resolve(performance.now());
            }
          }).observe(document.body, { attributes: true, attributeFilter: ["data-state"] });
        });
        document.getElementById("answer").value = answer;
        const pressed = performance.now();
        document.getElementById("prompt").requestSubmit();
        times.push((await next) - pressed);
      }
      return times;
    });
    nextPrompt.push(...steps);
    await tab.close();
  }
  return { first: median(firstPrompt), next: median(nextPrompt), answers: nextPrompt.length };
}

const ms = (x) => `${x.toFixed(1)} ms`;
// Figures of several pastes, as their range.
const range = (xs) => (Math.min(...xs) === Math.max(...xs) ? ms(xs[0])
  : `${Math.min(...xs).toFixed(1)} to ${ms(Math.max(...xs))}`);
const kb = (n) => `${(n / 1000).toFixed(1)} KB`;

async function main() {
  const names = pages.map((p, i) => (pages.length === 1 ? "" : `${i === 0 ? "this page" : `older page ${i}`}: `));
  if (pages.length > 1) {
    pages.forEach((p, i) => console.log(`${names[i]}${p}`));
  }
  pages.forEach((p, i) => {
    const s = sizes(p);
    console.log(`${names[i]}page: ${s.raw} bytes, ${s.gzipped} gzipped (${kb(s.gzipped)}; ` +
      `goal at most ${kb(pageGoal)}: ${s.gzipped <= pageGoal ? "met" : "NOT met"})`);
    console.log(`${names[i]}wasm: ${s.wasm} bytes (${kb(s.wasm)}; goal at most ${kb(wasmGoal)}: ` +
      `${s.wasm <= wasmGoal ? "met" : "NOT met"}), ${s.wasmGzipped} gzipped`);
  });
  const browser = await launch("chromium");
  try {
    for (const [i, p] of pages.entries()) {
      const t = await promptTimes(browser, pathToFileURL(p).href);
      console.log(`${names[i]}first prompt after navigation: median ${ms(t.first)} over ${runs} loads`);
      console.log(`${names[i]}next prompt after Enter: median ${ms(t.next)} over ${t.answers} answers`);
    }
  } finally {
    await browser.close();
  }

  for (const name of ["chromium", "firefox"]) {
    const b = await launch(name);
    try {
      for (const [how, lineEnd] of [["with a line end", true], ["without a line end, then Enter", false]]) {
        // The pages take turns, so that a busy moment of the machine falls
        // on each alike.
        const results = pages.map(() => []);
        for (let n = 0; n < pastes; ++n) {
          for (const [i, p] of pages.entries()) {
            results[i].push(await longPaste(b, pathToFileURL(p).href, lineEnd));
          }
        }
        results.forEach((rs, i) => {
          console.log(`${names[i]}10 MB paste ${how}, ${name}: next prompt after ${range(rs.map((r) => r.took))}, ` +
            `longest pause ${range(rs.map((r) => r.longestPause))}`);
          if (lineEnd) {
            console.log(`${names[i]}10 MB answer, then q, ${name}: select-all's longest pause ` +
              `${range(rs.map((r) => r.selectAll))}, its copy's ${range(rs.map((r) => r.copy))}; ` +
              `the paste's ${range(rs.map((r) => r.longestPause))}`);
          }
        });
        // Against each older page, by the median of the pastes' longest
        // pauses, which one busy moment of the machine does not move.
        const typical = (rs) => median(rs.map((r) => r.longestPause));
        results.slice(1).forEach((rs, i) => {
          console.log(`10 MB paste ${how}, ${name}: this page's longest pause ${ms(typical(results[0]))} ` +
            `(median), older page ${i + 1}'s ${ms(typical(rs))}: ` +
            `${typical(results[0]) <= typical(rs) ? "no longer" : "LONGER"}`);
        });
      }
      if (name === "chromium") {
        // At a phone's width the screen shows less of it, so the page
        // keeps more of it apart from the screen, for a copy.
        for (const width of [1280, 360]) {
          const heap = await hugePasteHeap(b, pathToFileURL(pages[0]).href, width);
          const mib = (x) => `${(x / 2 ** 20).toFixed(0)} MiB`;
          const times = heap.peak / hugeAnswer;
          console.log(`100 MB answer at ${width} px, chromium: JavaScript heap at most ${mib(heap.peak)} while it ` +
            `is read (with its array buffers), ${times.toFixed(1)} times the answer (goal at most 3: ` +
            `${times <= 3 ? "met" : "NOT met"}), ${mib(heap.after)} once it is read`);
        }
      }
    } finally {
      await b.close();
    }
  }
}

// The 100 MB answer's length, in characters, and so in bytes of UTF-8.
const hugeAnswer = 100 * 1024 * 1024;

// Pastes a 100 MB answer (zeros, then 1, with its line end) at Hours,
// `width` px wide, and returns the JavaScript heap in use, its array buffers'
// storage with it: the most seen, sampled while the page reads it, and
// once the page waits again, after a garbage collection.
async function hugePasteHeap(browser, url, width) {
  const tab = await browser.newPage();
  await tab.setViewport({ width, height: 800 });
  await tab.goto(url, { waitUntil: "load" });
  const deadline = { timeout: 600_000, polling: 100 };
  await tab.waitForFunction(() => document.body.dataset.state === "waiting", deadline);
  const cdp = await tab.createCDPSession();
  const used = async () => {
    const h = await cdp.send("Runtime.getHeapUsage");
    return h.usedSize + (h.backingStorageSize ?? 0);
  };
  let peak = await used();
  let reading = true;
  const sampler = (async () => {
    while (reading) {
      peak = Math.max(peak, await used());
      await new Promise((r) => setTimeout(r, 50));
    }
  })();
  // The answer is made in the page and copied while the heap is sampled,
  // so the most seen counts it, as the reader's own.
  await fillClipboard(tab, hugeAnswer - 2, "1\n");
  await pressCtrl(tab, "KeyV");
  await tab.waitForFunction(() => document.body.dataset.state === "waiting" &&
    document.getElementById("answer-label").textContent === "Minutes", deadline);
  reading = false;
  await sampler;
  await cdp.send("HeapProfiler.collectGarbage");
  const after = await used();
  await tab.close();
  return { peak: Math.max(peak, after), after };
}

// Enters four answers, then pastes a fifth of 10 MB (leading zeros, then
// 700), with its line end or without one and then Enter, as a user would:
// a real paste, from a clipboard that a copy handler fills in the page.
// Times it from the paste to the closing prompt, with the longest gap
// between the ticks of a 10 ms timer meanwhile.
async function longPaste(browser, url, lineEnd) {
  const tab = await browser.newPage();
  await tab.goto(url, { waitUntil: "load" });
  const deadline = { timeout: 120_000, polling: 10 };
  await tab.waitForFunction(() => document.body.dataset.state === "waiting", deadline);
  await tab.evaluate(() => {
    document.getElementById("answer").value = "1 30 0 128";
    document.getElementById("prompt").requestSubmit();
  });
  await tab.waitForFunction(() => document.body.dataset.state === "waiting" &&
    document.getElementById("answer-label").textContent.startsWith("Megabytes"), deadline);
  await fillClipboard(tab, 10 * 1024 * 1024, "700" + (lineEnd ? "\n" : ""));
  const ctrl = (key) => pressCtrl(tab, key);
  await tab.evaluate(() => {
    window.trenvikPause = { longest: 0, last: 0 };
    window.addEventListener("paste", () => {
      const p = window.trenvikPause;
      p.started = p.last = performance.now();
      p.ticker = setInterval(() => {
        const now = performance.now();
        p.longest = Math.max(p.longest, now - p.last);
        p.last = now;
      }, 10);
    }, { capture: true, once: true });
  });
  await ctrl("KeyV");
  if (!lineEnd) {
    await tab.waitForFunction(() => document.getElementById("held").textContent.length > 0, deadline);
    await tab.keyboard.press("Enter");
  }
  await tab.waitForFunction(() => document.body.dataset.state === "waiting" &&
    document.getElementById("answer-label").textContent === "Q to quit.", deadline);
  const r = await tab.evaluate(() => {
    const p = window.trenvikPause;
    clearInterval(p.ticker);
    const now = performance.now();
    return { took: now - p.started, longestPause: Math.max(p.longest, now - p.last) };
  });
  if (lineEnd) {
    await tab.keyboard.type("q");
    await tab.keyboard.press("Enter");
    await tab.waitForFunction(() => document.body.dataset.state === "ended", deadline);
    r.selectAll = await longestPause(tab, () => ctrl("KeyA"));
    const selected = await tab.evaluate(() => window.getSelection().getRangeAt(0).toString().length);
    if (selected < 10 * 1024 * 1024) {
      throw new Error(`Ctrl+A selected ${selected} characters, not the 10 MB answer`);
    }
    r.copy = await longestPause(tab, () => ctrl("KeyC"));
  }
  await tab.close();
  return r;
}

// The longest gap between the ticks of a 10 ms timer from just before
// `act` until the page is quiet again: two frames after it, which paint
// what it did, and 300 ms more.
async function longestPause(tab, act) {
  await tab.evaluate(() => {
    const p = { longest: 0, last: performance.now() };
    p.ticker = setInterval(() => {
      const now = performance.now();
      p.longest = Math.max(p.longest, now - p.last);
      p.last = now;
    }, 10);
    window.trenvikPause = p;
  });
  await act();
  return tab.evaluate(() => new Promise((resolve) => {
    requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(() => {
      const p = window.trenvikPause;
      clearInterval(p.ticker);
      resolve(Math.max(p.longest, performance.now() - p.last));
    }, 300)));
  }));
}

main().catch((e) => {
  console.error(e);
  process.exitCode = 1;
});
