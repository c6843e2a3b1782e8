// What a screen-reader user hears from the page: Debian's Orca, on a
// display, a session bus and an accessibility bus of this run's own, with
// Chromium and Firefox shown on that display with their accessibility on.
// Orca runs inside orca_recorder.py, which records each utterance where
// Orca hands it to speech, so no synthesizer is needed. Each answer typed
// must be heard with its echo before the next prompt, once, and never the
// transcript again; the result line once; a failed read's reason, then the
// end; a normal run's end; and a 10 MB answer by its short form.
//
// Usage: node screen_reader_test.js --page <trenvik.html>
//          [--chromium <path>] [--firefox <path>] [--keep <folder>]
// Each browser named is tested in turn. --keep leaves each run's
// utterances, Orca's output and the browser's in that folder.
/* global document */
"use strict";
const assert = require("node:assert/strict");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { execFileSync, spawn } = require("node:child_process");
const { pathToFileURL } = require("node:url");
// How long one step may take (`step`): only a hang takes this long.
// Nothing here is timed; each wait is for an expected utterance or state.
const { step, pause, commandLine, launch: launchBrowser, pressCtrl, waitForState, pasteZeros } =
  require("./support/browser");

const args = commandLine();
const pageUrl = args.page ? pathToFileURL(path.resolve(args.page)).href : null;

// --- the session: a display, a session bus, an accessibility bus, Orca
// Each starts as a child of this process, in a process group of its own,
// which ends with the session (SIGKILL: Orca does not act on SIGTERM while
// it waits), the processes it started too (the accessibility bus's
// dbus-daemon and registry); and each gets a HOME and XDG folders in this
// run's own temporary folder, so nothing of a user's session is touched,
// and runs side by side do not meet.
const sessions = new Set();
class Session {
  constructor(name) {
    this.name = name;
    this.dir = fs.mkdtempSync(path.join(os.tmpdir(), "trenvik-sr-"));
    this.children = [];
    const home = (d) => {
      const p = path.join(this.dir, d);
      fs.mkdirSync(p, { recursive: true, mode: 0o700 });
      return p;
    };
    this.env = {
      PATH: process.env.PATH,
      LANG: "C.UTF-8",
      HOME: home("home"),
      XDG_CONFIG_HOME: home("config"),
      XDG_DATA_HOME: home("data"),
      XDG_CACHE_HOME: home("cache"),
      XDG_RUNTIME_DIR: home("runtime"),
      TMPDIR: home("tmp"),
      GSETTINGS_BACKEND: "memory",
      GNOME_ACCESSIBILITY: "1",
      NO_AT_BRIDGE: "0",
    };
    if (args.keep) {
      this.env.TRENVIK_ORCA_DEBUG = path.join(this.dir, "orca-debug.log");
    }
    this.utterances = path.join(this.dir, "utterances.jsonl");
  }

  // Starts a child; `firstLine` resolves with the first line it prints.
  start(command, argv, { firstLine = false, log } = {}) {
    const out = fs.openSync(path.join(this.dir, log ?? path.basename(command) + ".log"), "a");
    const child = spawn(command, argv, {
      env: this.env,
      stdio: ["ignore", firstLine ? "pipe" : out, out],
      detached: true,
    });
    this.children.push(child);
    if (!firstLine) {
      return child;
    }
    return new Promise((resolve, reject) => {
      let text = "";
      const timer = setTimeout(() => reject(new Error(`${command} printed nothing`)), step);
      child.on("exit", (code) => reject(new Error(`${command} ended with ${code}`)));
      child.stdout.on("data", (d) => {
        text += d;
        if (text.includes("\n")) {
          clearTimeout(timer);
          resolve(text.split("\n")[0].trim());
        }
      });
    });
  }

  async open() {
    sessions.add(this);
    // Xvfb takes a free display and says which.
    this.env.DISPLAY = ":" + await this.start("Xvfb", ["-displayfd", "1", "-nolisten", "tcp",
      "-screen", "0", "1280x1024x24"], { firstLine: true });
    this.env.DBUS_SESSION_BUS_ADDRESS = await this.start("dbus-daemon",
      ["--session", "--nofork", "--print-address=1"], { firstLine: true });
    this.start("/usr/libexec/at-spi-bus-launcher", ["--launch-immediately"]);
    // Debian's own python3, whichever one is first on PATH.
    this.start("/usr/bin/python3", [path.join(__dirname, "orca_recorder.py"), this.utterances],
      { log: "orca.log" });
    this.heard = new Heard(this.utterances);
    await this.heard.waitFor((u) => u === "Screen reader on.", "Orca's start");
  }

  // Ends every process of the session, at once.
  kill() {
    for (const child of this.children.reverse()) {
      try {
        process.kill(-child.pid, "SIGKILL");
      } catch {
        // The group has ended already.
      }
    }
    this.children = [];
  }

  close() {
    sessions.delete(this);
    this.kill();
    if (args.keep) {
      const keep = path.join(args.keep, this.name);
      fs.rmSync(keep, { recursive: true, force: true });
      fs.mkdirSync(keep, { recursive: true });
      for (const f of fs.readdirSync(this.dir)) {
        if (f.endsWith(".log") || f.endsWith(".jsonl")) {
          fs.copyFileSync(path.join(this.dir, f), path.join(keep, f));
        }
      }
    }
    fs.rmSync(this.dir, { recursive: true, force: true });
  }
}

// What Orca said, in order, read from the recorder's file as it grows.
class Heard {
  constructor(file) {
    this.file = file;
    this.all = [];
    this.from = 0;  // the first utterance the next check looks at
  }

  read() {
    const text = fs.existsSync(this.file) ? fs.readFileSync(this.file, "utf8") : "";
    const lines = text.split("\n");
    lines.pop();  // a line not yet whole
    this.all = lines.map((l) => JSON.parse(l)).filter((u) => u.kind === "speak").map((u) => u.text);
  }

  // Moves past all heard so far; returns what was heard since the last
  // check.
  skip() {
    this.read();
    const more = this.all.slice(this.from);
    this.from = this.all.length;
    return more;
  }

  // Waits until an utterance from `this.from` on satisfies `test`; returns
  // the utterances from `this.from` up to it, and moves on past it. Past
  // `within` milliseconds (a step, unless told) it throws.
  async waitFor(test, what, within = step) {
    const deadline = Date.now() + within;
    for (;;) {
      this.read();
      const at = this.all.slice(this.from).findIndex(test);
      if (at >= 0) {
        const said = this.all.slice(this.from, this.from + at + 1);
        this.from += at + 1;
        return said;
      }
      if (Date.now() > deadline) {
        throw new Error(`not heard: ${what}; heard since the last check: ` +
          JSON.stringify(this.all.slice(this.from)));
      }
      await pause(50);
    }
  }
}

// --- the browser, on the session's display, with its accessibility on
async function launch(session, browserName, executable) {
  const common = { executable, headless: false, env: session.env, defaultViewport: null };
  // The page is opened at the start, as a command-line argument: opened
  // later (goto), Firefox would keep its focus in the address bar.
  if (browserName === "firefox") {
    return launchBrowser("firefox", {
      ...common,
      args: ["--width", "1200", "--height", "900", pageUrl],
      prefs: { "accessibility.force_disabled": -1, "browser.shell.checkDefaultBrowser": false },
    });
  }
  return launchBrowser("chromium", {
    ...common,
    args: ["--force-renderer-accessibility", "--window-size=1200,900",
      "--user-data-dir=" + path.join(session.dir, "chromium"), pageUrl],
  });
}

async function thePage(browser) {
  const deadline = Date.now() + step;
  for (;;) {
    const page = (await browser.pages()).find((p) => p.url() === pageUrl);
    if (page) {
      page.setDefaultTimeout(step);
      return page;
    }
    if (Date.now() > deadline) {
      throw new Error("the page did not open");
    }
    await pause(50);
  }
}

async function typeLine(page, text) {
  await page.keyboard.type(text);
  await page.keyboard.press("Enter");
}

// Keys as a user's keyboard sends them: X events on the session's display
// (xdotool), which Orca hears as it hears a keyboard, unlike the browser's
// own input events. With no window manager, the test gives the browser's
// window the focus itself; the page is then loaded again, since Firefox
// keeps its focus out of the page when its window takes the focus later.
class Keyboard {
  constructor(session) {
    this.env = session.env;
  }

  xdotool(...argv) {
    return execFileSync("xdotool", argv, { env: this.env, timeout: step }).toString().trim();
  }

  // The browser's window, once it is shown with the page's title (xdotool
  // search fails while there is none).
  async findWindow() {
    const deadline = Date.now() + step;
    for (;;) {
      try {
        return this.xdotool("search", "--onlyvisible", "--name", "Trenvik").split("\n").pop();
      } catch (e) {
        if (Date.now() > deadline) {
          throw e;
        }
      }
      await pause(100);
    }
  }

  async focusWindow(page) {
    this.xdotool("windowfocus", "--sync", await this.findWindow());
    await page.reload({ waitUntil: "load" });
  }

  // Presses keys by their X names ("Tab", "Return", "ctrl+Home").
  press(...keys) {
    for (const key of keys) {
      this.xdotool("key", "--clearmodifiers", key);
    }
  }

  type(text) {
    this.xdotool("type", "--delay", "20", text);
  }
}

module.exports = { Session, launch, thePage, waitForState, typeLine, Keyboard };

// --- the cases
// What was said, as one text: each live region's announcement may start
// with the region's name ("Console"), which is left out.
const flat = (said) => said.map((u) => u.replace(/^Console\s+/, "")).join(" ").replace(/\s+/g, " ").trim();
// The run's start, which must not be heard again.
const transcript = /Welcome to Trenvik|Hours:|PLEASE NOTE/;

// Types `answer` and waits for the utterance that matches `next`: returns
// what was said in between, as one text.
// With `late`, what was said before the last utterance that matches it is
// left out: how the browser presents the page as it opens, which may come
// only after the first answer is typed.
async function answerAndHear(page, heard, answer, next, { state = "waiting", late } = {}) {
  heard.skip();
  await typeLine(page, answer);
  await waitForState(page, state);
  let said = await heard.waitFor((u) => next.test(flat([u])), `${next} after ${answer.slice(0, 20)}`);
  if (late) {
    said = said.slice(said.findLastIndex((u) => late.test(flat([u]))));
  }
  return flat(said);
}

// The README's example: each answer is heard with its echo and the next
// prompt, the result once, and the end.
async function workedExample(page, heard) {
  await waitForState(page, "waiting");
  // From here on, what is heard is this run's; how each browser presents
  // the page as it opens varies, up to the field, named after the first
  // question.
  await heard.waitFor((u) => /Hours/.test(u), "the first question");
  const steps = [["1", "Minutes:"], ["30", "Seconds:"], ["0", "Audio info Bitrate (MP3):"],
    ["128", "Megabytes you want to make the rip for:"]];
  for (const [answer, next] of steps) {
    const said = await answerAndHear(page, heard, answer, new RegExp(next.replace(/[()]/g, "\\$&") + "$"),
      { late: answer === "1" ? /^1 / : undefined });
    // Exactly the echo and what the program wrote after it, once.
    assert.equal(said, `${answer} ${next}`, `the echo ${answer}, then the next prompt`);
  }
  const said = await answerAndHear(page, heard, "700", /Q to quit/);
  assert.match(said, /^700 \*+ DivX Video bitrate should be set to 933 kbps, but cut it some slack! \*+ .*Q to quit\.$/,
    "the echo, the result once, and the rest up to the prompt");
  assert.doesNotMatch(said, transcript, "the transcript again after 700");
  const end = await answerAndHear(page, heard, "q", /The program has ended\./, { state: "ended" });
  assert.doesNotMatch(end, transcript, "the transcript at the end");
  assert.doesNotMatch(end, /933 kbps|Q to quit/, "the result again at the end");
  assert.equal(withoutModes(end), "q The program has ended.", "the last echo, then the end once");
  await expectNothingMore(heard, /ended|clickable|statusbar/, "after the end");
}

// Orca's words for its own modes, which come as the focus moves, and for
// a change of the text selected (Chromium may report one as the field
// goes, now and then).
const withoutModes = (said) => said.replace(/\b(Browse|Focus) mode\b|^selected\.(?= )/g, "")
  .replace(/\s+/g, " ").trim();

// Once a browser has said what it says, nothing more that matches `what`
// follows, while another utterance is awaited: the end message once
// only. The page is given a moment to say more (a few frames' worth), and
// what it said is read; no time is asserted.
async function expectNothingMore(heard, what, when) {
  await pause(1500);
  const more = heard.skip();
  assert.ok(!more.some((u) => what.test(u)), `${when}, again: ${JSON.stringify(more)}`);
}

// A failed read: its reason, then the end, and nothing else of the screen.
async function failedRead(page, heard) {
  await page.click("#again");
  await waitForState(page, "waiting");
  await heard.waitFor((u) => /Hours/.test(u), "the first question of the new run");
  const said = await answerAndHear(page, heard, "abc", /No bitrate.*The program has ended\./,
    { state: "ended", late: /^abc/ });
  const reason = "No bitrate: an answer was not a whole number. Run again with numbers.";
  assert.equal(said.split(reason).length, 2, `the reason once: ${said}`);
  assert.ok(said.endsWith("The program has ended.") && said.indexOf(reason) < said.lastIndexOf("The program has ended."),
    `the reason, then the end: ${said}`);
  assert.doesNotMatch(said, /Minutes:|Seconds:|Audio info|Thanks for using|Q to quit|Version/,
    `the rest of the screen at the end: ${said}`);
  // The last echo, then the reason, then the message, once each.
  assert.equal(withoutModes(said), `abc ${reason} The program has ended.`, "the echo, the reason, the end");
  await expectNothingMore(heard, /ended|clickable|statusbar/, "after the reason and the end");
}

// Run again by the keyboard, as a screen-reader user reaches it: Tab to it,
// Enter. The field is then announced, as at the page's start, and the keys
// typed reach it, not Orca's own navigation.
async function runAgainByKeys(page, heard, keyboard) {
  heard.skip();
  keyboard.press("Tab");
  await heard.waitFor((u) => /Run again/.test(u), "Run again, after Tab");
  keyboard.press("Return");
  await heard.waitFor((u) => /\bentry\b/.test(u), "the field, after Run again");
  for (const answer of ["2", "0", "0", "64", "1000", "q"]) {
    await waitForState(page, "waiting");
    keyboard.type(answer);
    keyboard.press("Return");
    await page.waitForFunction((a) => document.getElementById("screen").textContent.includes(a + "\n") &&
      document.body.dataset.state !== "running", { timeout: step, polling: 20 }, answer);
  }
  await waitForState(page, "ended");
  const screen = await page.$eval("#screen", (e) => e.textContent);
  assert.match(screen, /Hours: 2\nMinutes: 0\nSeconds: 0\n[\s\S]*Bitrate \(MP3\): 64\n[\s\S]*for: 1000\n[\s\S]*1073 kbps/,
    "every key typed after Run again reached the field");
}

// After the end, reading from the top line by line: the hint, then the
// banner, with no label of the field that has gone between them.
async function readFromTheTop(page, heard, keyboard) {
  heard.skip();
  // From Run again, where Orca reads the page itself (its browse mode).
  keyboard.press("Tab");
  await heard.waitFor((u) => /Run again/.test(u), "Run again, after Tab");
  // Orca leaves its focus mode at this first key, and says "Browse mode"
  // before it reads the heading. Now and then, on a busy machine, it says
  // only that, and a user would press the key again, as the test does
  // once Orca has been silent for a while.
  const heading = (u) => /Trenvik heading/.test(u);
  keyboard.press("ctrl+Home");
  const first = await heard.waitFor((u) => heading(u) || u === "Browse mode", "the heading, after Ctrl+Home");
  if (!first.some(heading) && await heard.waitFor(heading, "the heading", 5000).catch(() => null) === null) {
    keyboard.press("ctrl+Home");
    await heard.waitFor(heading, "the heading, after Ctrl+Home again");
  }
  keyboard.press("Down");
  await heard.waitFor((u) => /Enter enters a line/.test(u), "the hint, after Down");
  keyboard.press("Down");
  const said = await heard.waitFor((u) => /Welcome to Trenvik/.test(u), "the banner, after Down");
  assert.equal(said.filter((u) => u !== "Console").length, 1, `between the hint and the banner: ${JSON.stringify(said)}`);
  // Then the worked example's run, line by line as the screen shows it:
  // each answer on its prompt's line, apart from the next prompt.
  const screen = await page.$eval("#runs .screen", (e) => e.textContent);
  const lines = screen.slice(screen.indexOf("Video info"), screen.lastIndexOf("q\n") + 1).split("\n");
  do {
    keyboard.press("Down");
  } while (!(await heardLine(heard)).startsWith("Video info"));
  for (const line of lines.slice(1)) {
    keyboard.press("Down");
    assert.equal(await heardLine(heard), words(line), `reading back, the line ${JSON.stringify(line)}`);
  }
}

// What Orca says for one line read in browse mode, as words: its
// utterances up to the one that holds a line end (or says the line is
// blank), without punctuation or Orca's names for it.
async function heardLine(heard) {
  const said = await heard.waitFor((u) => u.includes("\n") || u === "blank.", "a line");
  return words(said.join(" ").replace(/^blank\.$/, "")
    .replace(/\b(colon|comma|dot|exclaim|star|dash|left paren|right paren)\b/g, " "));
}
const words = (text) => text.replace(/[^\p{L}\p{N}]+/gu, " ").trim();

// Two long answers of the same length are each announced; so is a held
// line's new length after Backspace, and after an undo.
async function longAnswersAgain(page, heard) {
  await typeLine(page, "q");
  await waitForState(page, "ended");
  await page.click("#again");
  await waitForState(page, "waiting");
  await heard.waitFor((u) => /Hours/.test(u), "the first question of the new run");
  await typeLine(page, "1 30 0");
  for (const end of ["128\n", "700\n"]) {
    await waitForState(page, "waiting");
    heard.skip();
    await pasteZeros(page, 6000 - end.length + 1, end);
    await heard.waitFor((u) => /answer of 6,000 characters/.test(u), `the answer ending ${end.trim()}`);
  }
  await waitForState(page, "waiting");
  await pasteZeros(page, 9999, "1");
  await heard.waitFor((u) => /answer of 10,000 characters/.test(u), "the held line");
  await page.keyboard.press("Backspace");
  await heard.waitFor((u) => /answer of 9,999 characters/.test(u), "the held line after Backspace");
  await pressCtrl(page, "KeyZ");
  await heard.waitFor((u) => /answer of 10,000 characters/.test(u), "the held line after Ctrl+Z");
}

// A 10 MB answer is heard by its length.
async function longAnswer(page, heard) {
  await page.click("#again");
  await waitForState(page, "waiting");
  await heard.waitFor((u) => /Hours/.test(u), "the first question of the new run");
  await typeLine(page, "1 30 0 128");
  await waitForState(page, "waiting");
  heard.skip();
  await pasteZeros(page, 10 * 1024 * 1024, "700\n");
  let said = flat(await heard.waitFor((u) => /Q to quit/.test(u), "the result after the long answer"));
  // On a busy machine Chromium may hand Orca the result block's text before
  // the announcement, which came a moment earlier from another region: the
  // announcement must still come, once.
  const length = /answer of 10,485,763 characters/;
  if (!length.test(said)) {
    said += " " + flat(await heard.waitFor((u) => length.test(u), "the long answer's length"));
  }
  assert.equal(said.match(/answer of 10,485,763 characters/g).length, 1, said);
  assert.doesNotMatch(said, /0000/, "the zeros read out");
}

async function main() {
  const browsers = ["chromium", "firefox"].filter((b) => args[b]);
  let failed = 0;
  for (const name of browsers) {
    const session = new Session(name);
    let browser = null;
    try {
      await session.open();
      browser = await launch(session, name, args[name]);
      const page = await thePage(browser);
      const keyboard = new Keyboard(session);
      await keyboard.focusWindow(page);
      for (const [what, check] of [["the worked example", workedExample], ["a failed read", failedRead],
        ["Run again by the keyboard", runAgainByKeys], ["reading from the top after the end", readFromTheTop],
        ["a 10 MB answer", longAnswer], ["long answers of one length, a held line edited", longAnswersAgain]]) {
        await check(page, session.heard, keyboard);
        console.log(`ok - ${name}: ${what}`);
      }
    } catch (e) {
      failed += 1;
      console.log(`not ok - ${name}\n${String(e.stack || e).slice(0, 6000)}`);
    } finally {
      if (browser) {
        await browser.close().catch(() => {});
      }
      session.close();
    }
  }
  process.exitCode = failed ? 1 : 0;
}

if (require.main === module) {
  // A run stopped from outside (ctest's timeout, Ctrl+C) ends its sessions.
  process.on("exit", () => [...sessions].forEach((s) => s.close()));
  for (const signal of ["SIGINT", "SIGTERM"]) {
    process.on(signal, () => process.exit(1));
  }
  main().catch((e) => {
    console.error(e);
    process.exitCode = 1;
  });
}
