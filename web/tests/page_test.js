// Runs the calculator's web page in a real browser and checks that it holds
// the same dialogue as the console program, byte for byte, with the echoes
// a terminal shows, and that it behaves as a console does: each prompt is on
// the screen while the page waits, typed-ahead lines wait in order, a long
// paste is read without freezing the page. Every case fails on a console
// error, a page error, a Content-Security-Policy violation or any request.
//
// Usage: node page_test.js --browser chromium|firefox --executable <path>
//                          --page <trenvik.html> [--case <name>]
"use strict";
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { pathToFileURL } = require("node:url");
const http = require("node:http");
const puppeteer = require("puppeteer-core");
const chromiumFlags = require("./chromium_flags");

const args = {};
for (let i = 2; i + 1 < process.argv.length; i += 2) {
  args[process.argv[i].replace(/^--/, "")] = process.argv[i + 1];
}
const pageUrl = pathToFileURL(path.resolve(args.page)).href;
const axeSource = fs.readFileSync(require.resolve("axe-core/axe.min.js"), "utf8");
const step = 10_000;     // how long one step may take
const settle = 300;      // long enough that a page that is not waiting would change

// --- what the console program writes: an independent copy of its texts
const banner =
  "Welcome to Trenvik, by Brisander!\n" +
  "Use it to calculate what bitrate you should set the encoder to,\n" +
  "but remember to cut some slack as DivX varies in size\n" +
  "based upon the image displayed.\n" +
  "I have guides at Brisander's Rip Guides (https://guides.example.org/)\n" +
  "and can be reached at brisander@example.com\n" +
  "\n" +
  "PLEASE NOTE THAT IT IS NOT MY RESPONSABILITY\n" +
  "IF THIS CALCULATOR IS USED FOR ILLEGAL PURPOSES!\n" +
  "\n\n" +
  "-----------------------\n" +
  "\n";
const prompts = [
  "Video info\nHours: ",
  "Minutes: ",
  "Seconds: ",
  "\nAudio info\nBitrate (MP3): ",
  "\nMegabytes you want to make the rip for: ",
];
const labels = ["Hours", "Minutes", "Seconds", "Bitrate (MP3)",
  "Megabytes you want to make the rip for", "Q to quit."];
const stars = "************************\n";
const closing = "\n\n\n..........::::::::::Thanks for using!::::::::::..........\n" +
  "Version 1.0\n\nQ to quit.\n";
const bitrateLine = (n) => `DivX Video bitrate should be set to ${n} kbps, but cut it some slack!\n`;
const noTimeLine = "No bitrate: the running time is 0 seconds. Enter the film's length.\n";
const outOfRangeLine = "No bitrate: the result is out of range. Check the time, audio and size.\n";
const unreadLine = "No bitrate: an answer was not a whole number. Run again with numbers.\n";
const resultBlock = (line) => "\n\n" + stars + line + stars + closing;

// The screen of a run in which each answer line was typed at the prompt
// given: `typed[i]` holds the lines entered while prompt i waited (5 is the
// closing wait), each echoed with its line end.
function screenOf(typed, line) {
  const echo = (i) => (typed[i] || []).map((l) => l + "\n").join("");
  let s = banner;
  prompts.forEach((p, i) => { s += p + echo(i); });
  return s + resultBlock(line) + echo(5);
}

// --- the browser
async function launch() {
  if (args.browser === "firefox") {
    return puppeteer.launch({
      browser: "firefox",
      executablePath: args.executable,
      headless: true,
      extraPrefsFirefox: { "network.captive-portal-service.enabled": false },
    });
  }
  return puppeteer.launch({ executablePath: args.executable, headless: true, args: chromiumFlags() });
}

// Opens the page in a fresh tab, recording everything that must not happen.
async function open(browser, viewport, url = pageUrl) {
  const page = await browser.newPage();
  const problems = [];
  page.on("console", (m) => {
    if (["error", "warn", "warning", "assert"].includes(m.type())) {
      problems.push(`console ${m.type()}: ${m.text()}`);
    }
  });
  page.on("pageerror", (e) => problems.push(`page error: ${e.message || e}`));
  page.on("request", (r) => {
    if (r.url() !== url && !r.url().startsWith("data:")) {
      problems.push(`request: ${r.url()}`);
    }
  });
  page.on("requestfailed", (r) => {
    if (!r.url().startsWith("data:")) {
      problems.push(`failed request: ${r.url()}`);
    }
  });
  await page.evaluateOnNewDocument(() => {
    window.trenvikViolations = [];
    document.addEventListener("securitypolicyviolation", (e) => {
      window.trenvikViolations.push(`${e.violatedDirective} ${e.blockedURI}`);
    });
  });
  if (viewport) {
    await page.setViewport(viewport);
  }
  await page.goto(url, { waitUntil: "load" });
  return { page, problems };
}

const stateOf = (page) => page.evaluate(() => document.body.dataset.state);
const screenText = (page) => page.$eval("#screen", (e) => e.textContent);

async function waitForState(page, state) {
  await page.waitForFunction((s) => document.body.dataset.state === s,
    { timeout: step, polling: 20 }, state);
}

// Waits until the page waits for a line with exactly `expected` on screen,
// and checks that it goes on waiting with nothing more written.
async function expectWaitingWith(page, expected) {
  await waitForState(page, "waiting");
  assert.equal(await screenText(page), expected);
  await new Promise((r) => setTimeout(r, settle));
  assert.equal(await stateOf(page), "waiting", "it must stay waiting");
  assert.equal(await screenText(page), expected, "nothing may follow the prompt");
}

async function typeLine(page, text) {
  if (text !== "") {
    await page.type("#answer", text);
  }
  await page.keyboard.press("Enter");
}

async function expectEnded(page, status) {
  await waitForState(page, "ended");
  const end = await page.evaluate(() => ({
    status: document.body.dataset.exitStatus,
    message: document.getElementById("ended-message").textContent,
    focused: document.activeElement?.id,
    inScreen: document.getElementById("screen").contains(document.getElementById("again")),
  }));
  assert.equal(end.status, String(status));
  assert.equal(end.message, status === 0 ? "The program has ended."
    : `The program has ended with exit status ${status}.`);
  assert.equal(end.focused, "again", "the run-again button must have the focus");
  assert.equal(end.inScreen, false);
}

async function expectNoAxeViolations(page, when) {
  const violations = await page.evaluate(
    `${axeSource}; axe.run(document).then((r) => r.violations.map((v) => v.id + ": " + v.help))`);
  assert.deepEqual(violations, [], `axe-core ${when}`);
}

// Answers the first prompts in turn, one answer each, checking the prompt,
// the wait and the label at each.
async function answerPromptByPrompt(page, answers) {
  let expected = banner;
  for (let i = 0; i < answers.length; ++i) {
    expected += prompts[i];
    await expectWaitingWith(page, expected);
    assert.equal(await page.$eval("#answer-label", (e) => e.textContent), labels[i]);
    assert.equal(await page.evaluate(() => document.activeElement?.id), "answer");
    await typeLine(page, answers[i]);
    expected += answers[i] + "\n";
  }
  return expected;
}

// --- the cases
const cases = {
  async "each prompt waits for its answer: the worked example"(browser) {
    const { page, problems } = await open(browser);
    await expectNoAxeViolations(page, "at the start");
    await answerPromptByPrompt(page, ["1", "30", "0", "128", "700"]);
    const full = screenOf([["1"], ["30"], ["0"], ["128"], ["700"]], bitrateLine(933));
    await expectWaitingWith(page, full);
    assert.equal(await page.$eval("#answer-label", (e) => e.textContent), labels[5]);
    await typeLine(page, "q");
    await expectEnded(page, 0);
    assert.equal(await screenText(page), full + "q\n");
    await expectNoAxeViolations(page, "at the end");
    return { page, problems };
  },

  async "all answers on one line, after blank lines"(browser) {
    const { page, problems } = await open(browser);
    await expectWaitingWith(page, banner + prompts[0]);
    await typeLine(page, "");
    await typeLine(page, "   ");
    // A blank line answers nothing: the same prompt goes on waiting.
    await expectWaitingWith(page, banner + prompts[0] + "\n   \n");
    await typeLine(page, "1 30 0 128 700");
    const expected = screenOf([["", "   ", "1 30 0 128 700"]], bitrateLine(933));
    await expectWaitingWith(page, expected);
    await typeLine(page, "");
    await expectWaitingWith(page, expected + "\n");
    await typeLine(page, "5");
    await expectEnded(page, 0);
    assert.equal(await screenText(page), expected + "\n5\n");
    return { page, problems };
  },

  async "a letter, then a fraction"(browser) {
    const { page, problems } = await open(browser);
    // After a letter no read waits: the run goes straight to its end.
    await expectWaitingWith(page, banner + prompts[0]);
    await typeLine(page, "1");
    await typeLine(page, "x");
    await expectEnded(page, 0);
    assert.equal(await screenText(page), screenOf([["1"], ["x"]], unreadLine));

    await page.keyboard.press("Enter");  // the focused button runs it again
    await answerPromptByPrompt(page, ["1", "30", "0", "128.5"]);
    await expectEnded(page, 0);
    assert.equal(await screenText(page), screenOf([["1"], ["30"], ["0"], ["128.5"]], unreadLine));
    return { page, problems };
  },

  async "zero running time, then a result out of range"(browser) {
    const { page, problems } = await open(browser);
    // All five answers on one line, then q at the closing wait.
    const oneLineRun = async (answers, line) => {
      await expectWaitingWith(page, banner + prompts[0]);
      await typeLine(page, answers);
      const screen = screenOf([[answers]], line);
      await expectWaitingWith(page, screen);
      await typeLine(page, "q");
      await expectEnded(page, 0);
      assert.equal(await screenText(page), screen + "q\n");
    };
    await oneLineRun("0 0 0 128 700", noTimeLine);
    await page.click("#again");
    await oneLineRun("0 0 1 -2147483648 0", outOfRangeLine);
    return { page, problems };
  },

  async "lines typed ahead wait in order"(browser) {
    const { page, problems } = await open(browser);
    await expectWaitingWith(page, banner + prompts[0]);
    // Six lines entered in one go, before the program can take any.
    const lines = ["1", "30", "0", "128", "700", "q"];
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
    assert.equal(await screenText(page),
      screenOf([["1"], ["30"], ["0"], ["128"], ["700"], ["q"]], bitrateLine(933)));
    return { page, problems };
  },

  async "a pasted answer of 10 MB"(browser) {
    const { page, problems } = await open(browser);
    await answerPromptByPrompt(page, ["1", "30", "0", "128"]);
    await waitForState(page, "waiting");
    // 10 MB of leading zeros, then 700: read in bounded memory, as 700.
    const zeros = 10 * 1024 * 1024;
    const result = await page.evaluate(async (n) => {
      const answer = document.getElementById("answer");
      answer.value = "0".repeat(n) + "700";
      let longestGap = 0;
      let last = performance.now();
      const ticker = setInterval(() => {
        const now = performance.now();
        longestGap = Math.max(longestGap, now - last);
        last = now;
      }, 10);
      const started = performance.now();
      document.getElementById("prompt").requestSubmit();
      await new Promise((resolve) => {
        const check = () => (document.body.dataset.state === "waiting" ? resolve() : setTimeout(check, 10));
        check();
      });
      clearInterval(ticker);
      return { longestGap, took: performance.now() - started };
    }, zeros);
    assert.ok(result.longestGap < 500, `the page froze for ${Math.round(result.longestGap)} ms`);
    const expected = screenOf([["1"], ["30"], ["0"], ["128"], ["0".repeat(zeros) + "700"]], bitrateLine(933));
    // Compared inside the page: the screen is over 10 MB.
    const same = await page.evaluate((e) => document.getElementById("screen").textContent === e, expected);
    assert.ok(same, "the screen after the long answer");
    await typeLine(page, "q");
    await expectEnded(page, 0);
    return { page, problems };
  },

  async "served by a static web server"(browser) {
    // The page asks the server for nothing but itself.
    const bytes = fs.readFileSync(args.page);
    const served = [];
    const server = http.createServer((request, response) => {
      served.push(request.url);
      if (request.url === "/trenvik.html") {
        response.writeHead(200, { "Content-Type": "text/html; charset=utf-8" });
        response.end(bytes);
      } else {
        response.writeHead(404);
        response.end();
      }
    });
    await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
    try {
      const url = `http://127.0.0.1:${server.address().port}/trenvik.html`;
      const { page, problems } = await open(browser, null, url);
      await expectWaitingWith(page, banner + prompts[0]);
      await typeLine(page, "1 30 0 128 700 q");
      await expectEnded(page, 0);
      assert.equal(await screenText(page), screenOf([["1 30 0 128 700 q"]], bitrateLine(933)));
      assert.deepEqual(served, ["/trenvik.html"]);
      return { page, problems };
    } finally {
      server.close();
    }
  },

  async "run again, on a phone-sized screen"(browser) {
    const { page, problems } = await open(browser, { width: 360, height: 640 });
    const field = await page.evaluate(() => {
      const a = document.getElementById("answer");
      return {
        autocapitalize: a.getAttribute("autocapitalize"),
        autocorrect: a.getAttribute("autocorrect"),
        spellcheck: a.getAttribute("spellcheck"),
        height: a.getBoundingClientRect().height,
        viewport: document.querySelector('meta[name="viewport"]')?.content,
      };
    });
    assert.equal(field.autocapitalize, "off");
    assert.equal(field.autocorrect, "off");
    assert.equal(field.spellcheck, "false");
    assert.ok(field.height >= 44, `the answer field is ${field.height} px high`);
    assert.match(field.viewport, /width=device-width/);

    await answerPromptByPrompt(page, ["10", "0", "0", "192", "650"]);
    await typeLine(page, "q");
    await expectEnded(page, 0);
    assert.equal(await screenText(page),
      screenOf([["10"], ["0"], ["0"], ["192"], ["650"], ["q"]], bitrateLine(-44)));
    const width = await page.evaluate(() => document.documentElement.scrollWidth);
    assert.ok(width <= 360, `the page is ${width} px wide at 360`);

    await page.keyboard.press("Enter");
    await expectWaitingWith(page, banner + prompts[0]);
    assert.equal(await page.evaluate(() => document.activeElement?.id), "answer");
    assert.equal(await page.evaluate(() => document.body.dataset.exitStatus), undefined);
    await answerPromptByPrompt(page, ["1", "30", "0", "128", "700"]);
    await typeLine(page, "q");
    await expectEnded(page, 0);
    assert.equal(await screenText(page),
      screenOf([["1"], ["30"], ["0"], ["128"], ["700"], ["q"]], bitrateLine(933)));
    return { page, problems };
  },
};

async function main() {
  const browser = await launch();
  let failed = 0;
  try {
    for (const [name, run] of Object.entries(cases)) {
      if (args.case && args.case !== name) {
        continue;
      }
      try {
        const { page, problems } = await run(browser);
        const violations = await page.evaluate(() => window.trenvikViolations);
        problems.push(...violations.map((v) => `CSP violation: ${v}`));
        await page.close();
        assert.deepEqual(problems, [], "errors, violations or requests");
        console.log(`ok - ${args.browser}: ${name}`);
      } catch (e) {
        failed += 1;
        console.log(`not ok - ${args.browser}: ${name}\n${String(e.stack || e).slice(0, 4000)}`);
      }
    }
  } finally {
    await browser.close();
  }
  process.exitCode = failed ? 1 : 0;
}

main().catch((e) => {
  console.error(e);
  process.exitCode = 1;
});
