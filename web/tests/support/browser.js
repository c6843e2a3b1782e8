// What every script that drives the page in a browser shares: the page
// suite (page_test.js), the screen-reader test and the page benchmark. It
// starts Debian's Chromium or Firefox ESR through puppeteer-core, with
// the flags and preferences that keep them off the network, and makes a
// real paste: the clipboard filled by a copy handler in the page, then
// Ctrl+V, which the page cannot tell from a user's.
"use strict";
const { execFileSync } = require("node:child_process");
const puppeteer = require("puppeteer-core");

// How long one step may take: only a hang takes this long, even on a busy
// machine of two cores. Nothing here times the page; bench/web.sh does.
const step = 120_000;
const pause = (ms) => new Promise((r) => setTimeout(r, ms));

// `--name value` pairs from the command line, as { name: value }.
function commandLine(argv = process.argv.slice(2)) {
  const args = {};
  for (let i = 0; i + 1 < argv.length; i += 2) {
    args[argv[i].replace(/^--/, "")] = argv[i + 1];
  }
  return args;
}

// The flags Chromium runs with. Without the background-networking ones it
// tries to reach Google's hosts at every start, which a closed network
// refuses. As root it does not start with its sandbox; users are not
// root, so the sandbox goes only then.
function chromiumFlags() {
  const flags = ["--disable-gpu", "--disable-quic", "--no-first-run",
    "--disable-background-networking", "--disable-component-update", "--disable-sync"];
  if (process.getuid?.() === 0) {
    flags.push("--no-sandbox");
  }
  return flags;
}

// The browser's program: TRENVIK_CHROMIUM or TRENVIK_FIREFOX, or else the
// first of Debian's names on PATH.
function findBrowser(name) {
  const named = process.env[`TRENVIK_${name.toUpperCase()}`];
  if (named) {
    return named;
  }
  for (const program of name === "firefox" ? ["firefox-esr", "firefox"] : ["chromium", "chromium-browser"]) {
    try {
      return execFileSync("sh", ["-c", `command -v ${program}`]).toString().trim();
    } catch {
      // not on PATH: the next name
    }
  }
  throw new Error(`no ${name} on PATH`);
}

// Starts `name` (chromium or firefox), headless unless told otherwise.
// `prefs` are Firefox's preferences at its start, `args` the browser's
// command line after the flags above; the rest goes to puppeteer as it
// is. Puppeteer's own limits (30 s for a start or a load, 180 s for one
// call into the page) are speed limits: on a busy machine of two cores a
// fresh Firefox profile alone can take most of 30 s to start, so they are
// raised to catch only a hang.
function launch(name, { executable = findBrowser(name), prefs = {}, args = [], ...options } = {}) {
  const common = { executablePath: executable, headless: true, timeout: step, protocolTimeout: 3 * step, ...options };
  if (name === "firefox") {
    return puppeteer.launch({
      ...common,
      browser: "firefox",
      args,
      extraPrefsFirefox: { "network.captive-portal-service.enabled": false, ...prefs },
    });
  }
  if (name !== "chromium") {
    throw new Error(`no browser named ${name}`);
  }
  return puppeteer.launch({ ...common, args: [...chromiumFlags(), ...args] });
}

async function pressCtrl(page, key) {
  await page.keyboard.down("Control");
  await page.keyboard.press(key);
  await page.keyboard.up("Control");
}

const waitForState = (page, state) => page.waitForFunction((s) => document.body.dataset.state === s,
  { timeout: step, polling: 20 }, state);

// Fills the clipboard with `n` zeros, then `tail`: a copy handler hands it
// over at Ctrl+C, rather than a textarea as the source, which would turn
// CR and CRLF into LF. The zeros are made in the page, so a long answer
// is not sent there; once copied, the page holds no copy of its own, so
// that a measure of the page's heap counts only what the page keeps.
// Ctrl+V then pastes it.
async function fillClipboard(page, n, tail) {
  await page.evaluate((count, end) => {
    let text = "0".repeat(count) + end;
    window.addEventListener("copy", (e) => {
      e.stopImmediatePropagation();
      e.preventDefault();
      e.clipboardData.setData("text/plain", text);
      text = null;
    }, { capture: true, once: true });
  }, n, tail);
  await pressCtrl(page, "KeyC");
}

// A real paste of `n` zeros, then `tail`.
async function pasteZeros(page, n, tail) {
  await fillClipboard(page, n, tail);
  await pressCtrl(page, "KeyV");
}

// A real paste of `text`.
const paste = (page, text) => pasteZeros(page, 0, text);

module.exports = { step, pause, commandLine, chromiumFlags, findBrowser, launch, pressCtrl, waitForState,
  fillClipboard, pasteZeros, paste };
