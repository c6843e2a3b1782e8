// Long answers' blocks: at their height on a phone and a wide screen, after
// a resize, in an earlier run and with a user's text spacing; skipped
// while far from the view, laid out before they scroll in; found by find
// in page; every character in a printout.
"use strict";
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { execFileSync } = require("node:child_process");
const {
  labels, screenOf, answerScreen, firstWait, open, expectWaitingWith, typeLine, expectEnded, copySelection, step,
  pressCtrl, waitForState, fillClipboard
} = require("../support/page");

// Waits for two frames of the page: what a resize or a scroll changed is
// laid out and told to the page's observers.
const frames = (page) => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));

// A wide screen whose first answer, a megabyte of zeros and a 1, was
// pasted with its line end: a long echo of many blocks, read whole.
async function openWithMegabyteAnswer(browser) {
  const opened = await open(browser, { viewport: { width: 1280, height: 800 } });
  await waitForState(opened.page, "waiting");
  await fillClipboard(opened.page, 1024 * 1024, "1\n");
  await pressCtrl(opened.page, "KeyV");
  await waitForState(opened.page, "waiting");
  return opened;
}

// The characters on each row of the current screen's long echo, in whole
// characters (a row's width over one character's), every block laid out
// for it by a style of the test's own.
const echoRows = (page) => page.evaluate(() => {
  const sheet = new CSSStyleSheet();
  sheet.replaceSync(".echo.long { content-visibility: visible !important; }");
  document.adoptedStyleSheets = [sheet];
  const char = document.querySelector(".probe").getBoundingClientRect().width / 64;
  const rows = new Map();
  for (const piece of document.querySelectorAll("#screen .echo")) {
    const walker = document.createTreeWalker(piece, NodeFilter.SHOW_TEXT);
    for (let n = walker.nextNode(); n; n = walker.nextNode()) {
      const range = document.createRange();
      range.selectNodeContents(n);
      for (const r of range.getClientRects()) {
        const top = Math.round(r.top + window.scrollY);
        if (r.width > 0) {
          rows.set(top, (rows.get(top) ?? 0) + Math.round(r.width / char));
        }
      }
    }
  }
  document.adoptedStyleSheets = [];
  const width = document.getElementById("current").getBoundingClientRect().width;
  return { columns: Math.floor(width / char + 1e-3), rows: [...rows.entries()].sort((a, b) => a[0] - b[0]).map((e) => e[1]) };
});

module.exports = {
  async "a long echo breaks its rows where one continuous line would, at any width, again after a resize"(browser) {
    const { page, problems } = await open(browser, { viewport: { width: 1280, height: 800 } });
    await waitForState(page, "waiting");
    await fillClipboard(page, 60_000, "1\n");
    await pressCtrl(page, "KeyV");
    await expectWaitingWith(page, firstWait() + "0".repeat(60_000) + answerScreen(["1"]).slice(firstWait().length),
      labels[1]);
    for (const width of [1280, 360, 1000]) {
      await page.setViewport({ width, height: 800 });
      await frames(page);
      const { columns, rows } = await echoRows(page);
      // The first row after "Hours: ", full; the last with the "1"; every
      // row between them full.
      const short = rows.map((n, i) => [i, n]).slice(1, -1).filter(([, n]) => n !== columns);
      const where = `at ${width} px, ${columns} a row, ${rows.length} rows`;
      assert.ok(rows.length > 3 * 16384 / columns, where);
      assert.equal(rows[0], columns - "Hours: ".length, `the first row ${where}`);
      assert.deepEqual(short.slice(0, 5), [], `rows shorter than the console's ${where}`);
      assert.equal(rows[rows.length - 1], (60_001 - rows[0] - 1) % columns + 1, `the last row ${where}`);
    }
    return { page, problems };
  },

  "a 100 MB answer keeps the prompt in reach at 1280 and 360 px, shortened on the screen; its copy is exact": {
    kind: "default",
    heavy: true,
    async run(browser) {
      const { page, problems } = await open(browser, { viewport: { width: 1280, height: 800 } });
      await waitForState(page, "waiting");
      const zeros = 99_999_999;
      await fillClipboard(page, zeros, "1\n");
      await pressCtrl(page, "KeyV");
      await page.waitForFunction((l) => document.body.dataset.state === "waiting" &&
        document.getElementById("answer-label").textContent === l, { timeout: 5 * step, polling: 100 }, labels[1]);
      // What a copy of the whole console holds: the screen of an answer of
      // 1, with the zeros before it.
      await page.evaluate((before, after, n) => {
        window.trenvikExpected = before + "0".repeat(n) + after;
      }, firstWait(), answerScreen(["1"]).slice(firstWait().length), zeros);
      for (const width of [1280, 360]) {
        await page.setViewport({ width, height: 800 });
        await frames(page);
        const reach = await page.evaluate(async () => {
          window.scrollTo(0, document.documentElement.scrollHeight);
          await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
          const field = document.getElementById("answer").getBoundingClientRect();
          const echo = document.querySelector("#screen .echoed") ?? document.getElementById("screen");
          const line = echo.querySelector(".left-out");
          return {
            height: document.documentElement.scrollHeight,
            inPage: field.bottom + window.scrollY <= document.documentElement.scrollHeight,
            inView: field.top >= -1 && field.bottom <= window.innerHeight + 1,
            line: line?.textContent,
            shown: echo.textContent.length - (line?.textContent.length ?? 0),
            heard: line !== null && line.closest("[aria-hidden=true]") === null,
          };
        });
        const where = `at ${width} px: ${JSON.stringify(reach)}`;
        assert.deepEqual([reach.inPage, reach.inView], [true, true], `the field in reach ${where}`);
        // Shortened no more than it needs: the page is as high as most of
        // what the browser lays out (Firefox stops at 17,895,698 px).
        assert.ok(reach.height > 8_000_000, `the screen shortened past need ${where}`);
        // The line says how many characters it stands for: all that the
        // screen does not show.
        const left = Number(/^\[([\d,]+) characters not shown; a copy holds them all\]$/.exec(reach.line)?.[1].replace(/,/g, ""));
        assert.equal(left, zeros + 2 - reach.shown, `the left-out line ${where}`);
        assert.ok(reach.heard, `the left-out line is read by a screen reader ${where}`);
        await pressCtrl(page, "KeyA");
        const copied = await copySelection(page, null);
        const same = await page.evaluate(() => {
          const same = window.trenvikCopied === window.trenvikExpected;
          window.trenvikCopied = null;
          return same;
        });
        assert.ok(same, `the copy of the whole console ${where}: ${copied.length} characters`);
        await page.evaluate(() => window.getSelection().removeAllRanges());
      }
      await page.evaluate(() => { window.trenvikExpected = null; });
      return { page, problems };
    },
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

  async "find in page: text in a far block is found and shown"(browser) {
    const { page, problems } = await open(browser, { viewport: { width: 1280, height: 800 } });
    await waitForState(page, "waiting");
    await typeLine(page, "1 30 0 128");
    await waitForState(page, "waiting");
    await fillClipboard(page, 100_000, "7654321" + "0".repeat(100_000) + "\n");
    await pressCtrl(page, "KeyV");
    await waitForState(page, "ended");
    await page.evaluate(() => window.scrollTo(0, document.documentElement.scrollHeight));
    const expected = { before: "hidden", hit: true, farWhenFound: false, selected: "7654321", shown: true, near: true };
    const found = await page.evaluate(async (expected) => {
      const frames = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
      // The page's observer says when a block is near or far, in a task
      // after the frame that moved it, and a find shows its block in a
      // task of its own: each state is waited for, with a bound for a page
      // that never reaches it.
      const until = async (done) => {
        for (let i = 0; i < 200 && !done(); ++i) {
          await frames();
        }
      };
      const block = () => [...document.querySelectorAll("#screen .echo.long")].find((b) => b.textContent.includes("7654321"));
      const state = () => {
        const b = block();
        const r = b.getBoundingClientRect();
        return {
          // A selection's text is what is shown of it: none before the
          // find has shown the block.
          selected: window.getSelection().toString(),
          shown: getComputedStyle(b).contentVisibility !== "hidden" && !b.hidden && r.height > 0,
          near: r.bottom > -window.innerHeight && r.top < 2 * window.innerHeight,
        };
      };
      await until(() => block().classList.contains("far"));
      const before = getComputedStyle(block()).contentVisibility;
      // The block is no longer far when a listener of its own hears it
      // found, after the page's: the found text is drawn in the frame that
      // shows it, not once the observer sees the block near. (Firefox's
      // find tells of the match; Chromium's shows the block without it.)
      let farWhenFound = false;
      block().addEventListener("beforematch", (event) => {
        farWhenFound = event.target.classList.contains("far");
      }, { once: true });
      window.getSelection().removeAllRanges();
      const hit = window.find("7654321");
      const { selected, shown, near } = expected;
      await until(() => JSON.stringify(state()) === JSON.stringify({ selected, shown, near }));
      return { before, hit, farWhenFound, ...state() };
    }, expected);
    // On one line, so that a log's last lines hold it.
    assert.deepEqual(found, expected, `find in a far block: ${JSON.stringify(found)}`);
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

  async "a block seen before the line height changes alone takes the new height once far again"(browser) {
    const { page, problems } = await openWithMegabyteAnswer(browser);
    const heights = await page.evaluate(async () => {
      const frames = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
      const blocks = [...document.querySelectorAll("#screen .echo.long")];
      const seen = blocks[blocks.length >> 1];
      const unseen = blocks[(blocks.length >> 1) + 8];
      seen.scrollIntoView({ block: "center" });
      for (let i = 0; i < 50 && seen.classList.contains("far"); ++i) {
        await frames();
      }
      await frames();
      window.scrollTo(0, 0);
      for (let i = 0; i < 50 && !seen.classList.contains("far"); ++i) {
        await frames();
      }
      // A taller line, the characters as wide: the rows stay as they are.
      const sheet = new CSSStyleSheet();
      sheet.replaceSync("* { line-height: 2 !important; }");
      document.adoptedStyleSheets = [sheet];
      await frames();
      await frames();
      return { far: [seen.classList.contains("far"), unseen.classList.contains("far")],
        seen: seen.getBoundingClientRect().height, unseen: unseen.getBoundingClientRect().height };
    });
    assert.deepEqual(heights.far, [true, true], JSON.stringify(heights));
    assert.ok(Math.abs(heights.seen - heights.unseen) < 1, `a block once seen keeps an old height: ${JSON.stringify(heights)}`);
    return { page, problems };
  },

  async "with the text spacing a user's style sets, every block is at its height again"(browser) {
    const { page, problems } = await openWithMegabyteAnswer(browser);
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
    const { page, problems } = await openWithMegabyteAnswer(browser);
    const near = await page.evaluate(async () => {
      const frames = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
      const blocks = [...document.querySelectorAll("#screen .echo.long")];
      const block = blocks[blocks.length >> 1];
      // Its top half a screen below the view's bottom.
      window.scrollTo(0, block.getBoundingClientRect().top + window.scrollY - 1.5 * window.innerHeight);
      // The page's observer tells it in a task after a frame: waited for,
      // with a bound for a page that never lays the block out.
      for (let i = 0; i < 200 && block.classList.contains("far"); ++i) {
        await frames();
      }
      const r = block.getBoundingClientRect();
      return { below: r.top > window.innerHeight && r.top < 2 * window.innerHeight, far: block.classList.contains("far"),
        hidden: block.hasAttribute("hidden") };
    });
    assert.deepEqual(near, { below: true, far: false, hidden: false });
    return { page, problems };
  },
};
