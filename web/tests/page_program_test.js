// The page's rules against the console program, at random. Each run is a
// random session at the keyboard: typing, pastes (LF, CRLF and CR, with and
// without a last line end, long ones held before the field), Backspace,
// Esc, Ctrl+U, Ctrl+D, Enter, moves of the caret, selections, undo and
// redo, with answers of every kind. The line being typed is the page's own
// model of it (console_logic.js), and beside it a plain reference: one
// string and a selection, each paste typed character by character. After
// every step both must hold the same line.
//
// The entries the model hands over go to the program taken from the built
// page, run under node's vm and driven through the page's Program as
// page.js drives it; the reference's bytes, up to the first end of input,
// are piped to the native program. The page's output without its echoes
// must equal the native program's output, its echoes those bytes, and the
// exit statuses must match; the field's name at each line taken and the
// reason spoken at the end, from the program's state, must be what the
// screen shows.
//
// Usage: TRENVIK_WEB_PAGE=<trenvik.html> TRENVIK_NATIVE_PROGRAM=<trenvik>
//        node --test web/tests/page_program_test.js
// TRENVIK_PROPERTY_RUNS sets the number of random runs (default 2000);
// TRENVIK_PROPERTY_SEED replays one. A failing run prints its seed.
// The runs' seeds follow on from TRENVIK_PROPERTY_BASE, by default the same
// in every run, so that the same tree always gets the same verdict (CI and
// the mutation judges run it so); TRENVIK_PROPERTY_BASE=random takes a new
// start, for more runs by hand, and prints it.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const os = require("node:os");
const vm = require("node:vm");
const { fork, spawn } = require("node:child_process");
const logic = require("../console_logic.js");

const pagePath = process.env.TRENVIK_WEB_PAGE;
const nativePath = process.env.TRENVIK_NATIVE_PROGRAM;
if (!pagePath || !nativePath) {
  throw new Error("TRENVIK_WEB_PAGE and TRENVIK_NATIVE_PROGRAM must name the page and the native program");
}
const runs = Number(process.env.TRENVIK_PROPERTY_RUNS || 2000);
const baseSetting = process.env.TRENVIK_PROPERTY_BASE || "1000000";
const base = baseSetting === "random" ? Math.floor(Math.random() * 2 ** 31) : Number(baseSetting);
if (!Number.isInteger(base) || base < 0 || base >= 2 ** 32) {
  throw new Error(`TRENVIK_PROPERTY_BASE must be a seed (a whole number below 2^32) or "random": ${baseSetting}`);
}
// Only a hang takes this long, even on a busy machine of two cores.
const deadline = 60_000;

// --- the program of the page, under vm
// The page's first inline script is Emscripten's: it defines createTrenvik,
// with the wasm inside it. Compiled once, instantiated once per run.
let context = null;
function loadProgram() {
  const html = fs.readFileSync(pagePath, "utf8");
  const programScript = html.match(/<script>([\s\S]*?)<\/script>/)[1];
  context = vm.createContext({ atob, TextDecoder, TextEncoder, setTimeout, clearTimeout, console });
  vm.runInContext(programScript, context, { filename: "trenvik.html" });
  vm.runInContext(`{
    const instantiate = WebAssembly.instantiate;
    let compiled = null;
    WebAssembly.instantiate = async (bytes, imports) => {
      compiled ??= await WebAssembly.compile(bytes);
      return { instance: await instantiate(compiled, imports), module: compiled };
    };
  }`, context);
}

// Runs the page's program on `entries` (each a text handed over, or null for
// the end of input), driven as page.js drives it: an entry is echoed when
// the program takes it, and handed over in pieces of at most the capacity
// of the program's input. Resolves to the screen, the echoes, the name the
// field has at each line taken (with the screen up to there), whether the
// program met the end of input, its status and the reason spoken at the
// end (with what it wrote after the last line it took).
async function runPage(entries) {
  const module = await new Promise((resolve, reject) => {
    context.createTrenvik({ trenvikPage: { failed: reject } }).then(resolve, reject);
  });
  const program = new logic.Program(module);
  const input = new logic.Input();
  for (const entry of entries) {
    input.enter(entry);
  }
  const result = { screen: "", echoes: [], names: [], metEnd: false, status: null, reason: "", sinceLine: "" };
  let state = program.state;
  let tookLine = state;
  for (;;) {
    result.screen += state.screen;
    result.sinceLine += state.screen;
    if (state.over) {
      result.status = state.status;
      result.reason = logic.endReason(tookLine, state);
      return result;
    }
    if (!input.reading) {
      if (result.metEnd) {
        throw new Error("the program reads on after the end of input");
      }
      result.names.push({ name: state.name, screen: result.screen });
      const entry = input.take();
      if (entry === null) {
        result.metEnd = true;
        state = program.finish();
        continue;
      }
      tookLine = state;
      result.sinceLine = "";
      result.echoes.push(entry);
    }
    const piece = input.chunk(program.capacity);
    state = program.feed(piece);
    // The program reads every byte it is handed while the run goes on, and
    // at most those once it has ended.
    if (state.over ? state.consumed > piece.length : state.consumed !== piece.length) {
      throw new Error(`the program says it read ${state.consumed} of ${piece.length} bytes`);
    }
  }
}

// What the page once read off the screen, kept here as a reference for the
// program's own state: the field's name was the last prompt on the last line
// that is not empty, without its colon; the reason of the end the lines of
// the last block framed by rules in what the program wrote after it took
// its last line.
function promptOnScreen(screen) {
  const lines = screen.split("\n").map((l) => l.trim()).filter((l) => l !== "");
  const last = (lines.length ? lines[lines.length - 1] : "").replace(/:$/, "");
  return last.slice(last.lastIndexOf(": ") + 1).trim();
}
function framedOnScreen(written) {
  const lines = written.split("\n").map((l) => l.trim());
  const rules = [];
  lines.forEach((l, i) => {
    if (/^([^\p{L}\p{N}\s])\1{2,}$/u.test(l)) {
      rules.push(i);
    }
  });
  if (rules.length < 2) {
    return "";
  }
  const [from, to] = rules.slice(-2);
  return lines.slice(from + 1, to).filter(Boolean).join(" ");
}

// The native program on `bytes`, its input closed after them.
function spawnNative(bytes) {
  return new Promise((resolve, reject) => {
    const child = spawn(nativePath, [], { stdio: ["pipe", "pipe", "pipe"], timeout: deadline });
    const out = [];
    const err = [];
    child.stdout.on("data", (d) => out.push(d));
    child.stderr.on("data", (d) => err.push(d));
    child.on("error", reject);
    child.on("close", (status, signal) => resolve({
      screen: Buffer.concat(out).toString("utf8"),
      errors: Buffer.concat(err).toString("utf8"),
      status: signal ? signal : status,
    }));
    // The program may end before it has read everything.
    child.stdin.on("error", () => {});
    child.stdin.end(Buffer.from(bytes, "utf8"));
  });
}

// Starting a process copies the memory map of the one that starts it, and
// a process that has run many wasm instances has a large one: the native
// programs are started by a small helper process, asked over IPC.
let helper = null;
const asked = new Map();
function startHelper() {
  helper = fork(__filename, [], { env: { ...process.env, TRENVIK_PROPERTY_ROLE: "native" } });
  helper.on("message", ({ id, result, error }) => {
    const { resolve, reject } = asked.get(id);
    asked.delete(id);
    if (error) {
      reject(new Error(error));
    } else {
      resolve(result);
    }
  });
}
let lastId = 0;
function runNative(bytes) {
  return new Promise((resolve, reject) => {
    const id = ++lastId;
    asked.set(id, { resolve, reject });
    helper.send({ id, bytes });
  });
}

// --- the reference: the line as one string and a selection in it
class Reference {
  constructor() {
    this.text = "";
    this.lo = 0;
    this.hi = 0;
    this.undos = [];
    this.redos = [];
    this.typing = false;
    this.entries = [];
  }

  save(kind) {
    if (kind === "typing" && this.typing) {
      return;
    }
    this.undos.push([this.text, this.lo, this.hi]);
    this.undos = this.undos.slice(-logic.historyLength);
    this.redos = [];
    this.typing = kind === "typing";
  }

  forget() {
    this.undos = [];
    this.redos = [];
    this.typing = false;
  }

  set(text, lo, hi = lo) {
    [this.text, this.lo, this.hi] = [text, lo, hi];
  }

  type(s) {
    this.save("typing");
    this.set(this.text.slice(0, this.lo) + s + this.text.slice(this.hi), this.lo + s.length);
  }

  backspace() {
    if (this.lo !== this.hi) {
      this.save("typing");
      this.set(this.text.slice(0, this.lo) + this.text.slice(this.hi), this.lo);
    } else if (this.lo > 0) {
      // The whole character: both halves of a surrogate pair.
      const before = [...this.text.slice(0, this.lo)];
      const kept = before.slice(0, -1).join("");
      this.save("typing");
      this.set(kept + this.text.slice(this.lo), kept.length);
    }
  }

  clear() {
    if (this.text !== "") {
      this.save("clear");
      this.set("", 0);
    }
  }

  // Typed character by character: a line end enters what was typed before
  // it; the text that was after the selection stays after the caret.
  paste(s) {
    let line = this.text.slice(0, this.lo);
    const after = this.text.slice(this.hi);
    let entered = false;
    for (let i = 0; i < s.length; ++i) {
      if (s[i] === "\r" || s[i] === "\n") {
        if (s[i] === "\r" && s[i + 1] === "\n") {
          ++i;
        }
        this.entries.push(line + "\n");
        line = "";
        entered = true;
      } else {
        line += s[i];
      }
    }
    if (entered) {
      this.forget();
      this.set(after, 0);
    }
    if (line + after !== this.text || this.lo !== this.hi) {
      this.save("paste");
    }
    this.typing = false;
    this.set(line + after, line.length);
  }

  enter() {
    this.entries.push(this.text + "\n");
    this.set("", 0);
    this.forget();
  }

  end() {
    this.entries.push(this.text === "" ? null : this.text);
    this.set("", 0);
    this.forget();
  }

  // A selection where there was one already is no move.
  move(lo, hi) {
    if (lo !== this.lo || hi !== this.hi) {
      this.typing = false;
    }
    this.set(this.text, lo, hi);
  }

  walk(from, to) {
    const state = from.pop();
    if (state) {
      to.push([this.text, this.lo, this.hi]);
      this.set(...state);
      this.typing = false;
    }
  }
}

// --- random runs
function random(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

// Answers of every kind: numbers, several on a line, signs, letters,
// fractions, values beyond 32 bits, blanks, and characters that are not
// ASCII (one outside the BMP, and a letter with a combining accent).
const answers = ["1", "30", "0", "128", "700", "1 30", "0 128 700", "1 30 0 128 700", "q", "x", "-5", "+7",
  "-", "+", "12.5", "0.5", "2147483647", "-2147483648", "2147483648", "-2147483649", "99999999999",
  "123456789012345678901234567890", " ", "   ", "007", "1e3", "é", "😀", "e\u0301", "7😀"];
const lineEnds = ["\n", "\r\n", "\r"];

function makeRun(seed) {
  const r = random(seed);
  const pick = (list) => list[Math.floor(r() * list.length)];
  const ops = [];
  const count = 1 + Math.floor(r() * 40);
  for (let i = 0; i < count; ++i) {
    const x = r();
    if (x < 0.3) {
      ops.push({ op: "type", text: pick(answers) });
    } else if (x < 0.42) {
      ops.push({ op: "enter" });
    } else if (x < 0.57) {
      // Pastes of one to four lines, with mixed line ends; some of them
      // long enough to be held before the field.
      const parts = [];
      const n = 1 + Math.floor(r() * 4);
      for (let j = 0; j < n; ++j) {
        parts.push(r() < 0.15 ? "0".repeat(logic.fieldLength - 20 + Math.floor(r() * 1500)) + pick(answers)
          : pick(answers));
      }
      let text = parts.map((p, j) => (j === 0 ? p : pick(lineEnds) + p)).join("");
      if (r() < 0.4) {
        text += pick(lineEnds);
      }
      ops.push({ op: "paste", text });
    } else if (x < 0.67) {
      ops.push({ op: "key", key: { key: "Backspace" } });
    } else if (x < 0.71) {
      ops.push({ op: "key", key: { key: "Escape", code: "Escape" } });
    } else if (x < 0.75) {
      ops.push({ op: "key", key: { key: "u", code: "KeyU", ctrlKey: true } });
    } else if (x < 0.8) {
      ops.push({ op: "key", key: { key: pick(["d", "D"]), code: "KeyD", ctrlKey: true } });
    } else if (x < 0.87) {
      ops.push({ op: "key", key: pick([{ key: "z", code: "KeyZ", ctrlKey: true },
        { key: "Z", code: "KeyZ", ctrlKey: true, shiftKey: true }, { key: "y", code: "KeyY", ctrlKey: true }]) });
    } else {
      // A move of the caret, or a selection, within the field.
      ops.push({ op: "select", a: r(), b: r() < 0.6 ? null : r() });
    }
  }
  // Ctrl+D twice: the line typed, if any, then the end of input.
  const ctrlD = { op: "key", key: { key: "d", code: "KeyD", ctrlKey: true } };
  ops.push(ctrlD, ctrlD);
  return ops;
}

const keyEvent = (init) => ({ key: "", code: "", ctrlKey: false, altKey: false, metaKey: false,
  shiftKey: false, isComposing: false, ...init });

// Applies the run to the page's model and to the reference, checking that
// they hold the same line after each step. Returns the model's entries and
// the reference's.
function play(ops) {
  const line = new logic.Line();
  const ref = new Reference();
  const entries = [];
  ops.forEach((o, step) => {
    if (o.op === "type") {
      line.type(o.text);
      ref.type(o.text);
    } else if (o.op === "enter") {
      entries.push(line.enter());
      ref.enter();
    } else if (o.op === "paste") {
      entries.push(...line.paste(o.text));
      ref.paste(o.text);
    } else if (o.op === "select") {
      const at = (f) => Math.floor(f * (line.field.length + 1));
      const [a, b] = [at(o.a), o.b === null ? at(o.a) : at(o.b)].sort((p, q) => p - q);
      line.select(a, b);
      ref.move(line.held.length + a, line.held.length + b);
    } else {
      // The keys as the page reads them.
      const what = logic.lineKey(keyEvent(o.key));
      if (o.key.key === "Backspace") {
        line.backspace();
        ref.backspace();
      } else if (what === "clear") {
        line.clear();
        ref.clear();
      } else if (what === "end") {
        entries.push(line.ctrlD());
        ref.end();
      } else if (what === "undo") {
        line.undo();
        ref.walk(ref.undos, ref.redos);
      } else if (what === "redo") {
        line.redo();
        ref.walk(ref.redos, ref.undos);
      } else {
        throw new Error(`no line key: ${JSON.stringify(o.key)}`);
      }
    }
    const shown = [line.text, line.held.length + line.start, line.held.length + line.end];
    assert.deepEqual(shown, [ref.text, ref.lo, ref.hi], `the line after step ${step} (${JSON.stringify(o)})`);
  });
  return { entries, bytes: ref.entries };
}

// Short, for a failure's message: long pastes are shown by their length.
const describe = (ops) => JSON.stringify(ops, (k, v) =>
  (typeof v === "string" && v.length > 60 ? `${v.slice(0, 20)}…(${v.length} characters)` : v));

async function check(seed) {
  const ops = makeRun(seed);
  try {
    const { entries, bytes } = play(ops);
    const end = bytes.indexOf(null);
    const piped = (end < 0 ? bytes : bytes.slice(0, end)).join("");
    const [page, native] = await Promise.all([runPage(entries), runNative(piped)]);
    assert.equal(page.screen, native.screen, "the page's output, without the echoes");
    assert.equal(native.errors, "", "the native program's error stream (the page has none)");
    assert.equal(page.status, native.status, "the exit status");
    for (const { name, screen } of page.names) {
      assert.equal(name, promptOnScreen(screen), "the field's name at a line taken");
    }
    assert.equal(page.reason, framedOnScreen(page.sinceLine), "the reason spoken at the end");
    const echoed = page.echoes.join("");
    if (page.metEnd) {
      assert.equal(echoed, piped, "the echoes: every byte handed over");
    } else {
      // The program ended before the end of input: the echoes are the
      // entries it took, in order.
      assert.deepEqual(page.echoes, bytes.slice(0, page.echoes.length), "the echoes: the entries taken");
    }
  } catch (e) {
    throw new Error(`seed ${seed} (TRENVIK_PROPERTY_SEED=${seed} replays it): ${e.message}\n` +
      `the run: ${describe(ops)}`, { cause: e });
  }
}

// Runs `seeds`, a few at a time: each run waits on the native program most
// of the time.
async function checkSeeds(seeds) {
  let next = 0;
  const worker = async () => {
    while (next < seeds.length) {
      await check(seeds[next++]);
    }
  };
  await Promise.all(Array.from({ length: 4 }, worker));
}

// The runs are shared among processes, one per core up to four, each with
// its helper. Rejects with the first failure's message.
async function checkAll(seeds) {
  const cores = os.availableParallelism?.() ?? os.cpus().length;
  const count = Math.max(1, Math.min(4, cores, seeds.length));
  const shares = Array.from({ length: count }, (_, t) => seeds.filter((_, i) => i % count === t));
  const failures = await Promise.all(shares.map((share) => new Promise((resolve, reject) => {
    const child = fork(__filename, [], { env: { ...process.env, TRENVIK_PROPERTY_ROLE: "share" } });
    let answer;
    child.once("message", (m) => { answer = m; });
    child.once("error", reject);
    child.once("exit", (code) => (answer === undefined
      ? reject(new Error(`a share of the runs exited with ${code} and no answer`)) : resolve(answer.failure)));
    child.send(share);
  })));
  const failure = failures.find((f) => f !== null);
  if (failure) {
    throw new Error(failure);
  }
}

// Kept seeds, each a run that once showed a fault of its own.
const fixedSeeds = [1, 2, 3, 28, 1000, 4242, 1444265415];

const role = process.env.TRENVIK_PROPERTY_ROLE;
if (role === "native") {
  process.on("message", ({ id, bytes }) => {
    spawnNative(bytes).then((result) => process.send({ id, result }),
      (e) => process.send({ id, error: String(e.stack || e) }));
  });
  process.on("disconnect", () => process.exit(0));
} else if (role === "share") {
  process.once("message", (seeds) => {
    startHelper();
    loadProgram();
    checkSeeds(seeds).then(() => null, (e) => String(e.stack || e)).then((failure) => {
      process.send({ failure }, () => {
        helper.disconnect();
        process.disconnect();
      });
    });
  });
} else if (process.env.TRENVIK_PROPERTY_SEED) {
  const seed = Number(process.env.TRENVIK_PROPERTY_SEED);
  test(`the run of seed ${seed}`, () => checkAll([seed]));
} else {
  // The field's name at each line taken and the reason spoken at the end,
  // as the program's state gives them, for runs of each kind.
  test("the field's name and the end's reason come from the program", async () => {
    loadProgram();
    const bitrate = "DivX Video bitrate should be set to 933 kbps, but cut it some slack!";
    const cases = [
      [[null], ["Hours"], "No bitrate: the input ended before every question was answered."],
      [["1 30\n", null], ["Hours", "Seconds"], "No bitrate: the input ended before every question was answered."],
      [["\n", "\n", "   \n", null], ["Hours", "Hours", "Hours", "Hours"],
        "No bitrate: the input ended before every question was answered."],
      [["1\n", "30\n", "0\n", null], ["Hours", "Minutes", "Seconds", "Bitrate (MP3)"],
        "No bitrate: the input ended before every question was answered."],
      [["1 30 0 128\n", null], ["Hours", "Megabytes you want to make the rip for"],
        "No bitrate: the input ended before every question was answered."],
      // The end of input at the closing wait: the result is heard at the end.
      [["1 30 0 128 700\n", null], ["Hours", "Q to quit."], bitrate],
      // A long answer, its digits in many pieces.
      [["0".repeat(1e6) + "\n", null], ["Hours", "Minutes"],
        "No bitrate: the input ended before every question was answered."],
      // White space up to a piece's last byte, and the answers in the next
      // (the program's input holds 4096 bytes): a byte lost or read twice
      // where the pieces meet changes them.
      [[" ".repeat(4095) + "1 30 0 128 700\n", null], ["Hours", "Q to quit."], bitrate],
      [[" ".repeat(2 * 4096 - 2) + "1 30 0 128 700\n", null], ["Hours", "Q to quit."], bitrate],
      // An answer to the closing wait after the result: nothing more to hear.
      [["1 30 0 128 700\n", "q\n"], ["Hours", "Q to quit."], ""],
      [["1\n", "x\n"], ["Hours", "Minutes"], "No bitrate: an answer was not a whole number. Run again with numbers."],
      // The closing answer on the result's own line.
      [["1 30 0 128 700 q\n"], ["Hours"], bitrate],
      [["99999999999\n"], ["Hours"],
        "No bitrate: an answer does not fit in 32 bits. Run again with numbers from -2147483648 to 2147483647."],
      [["0 0 0 128 700\n", null], ["Hours", "Q to quit."],
        "No bitrate: the running time is 0 seconds. Enter the film's length."],
    ];
    for (const [entries, names, reason] of cases) {
      const page = await runPage(entries);
      const what = describe(entries);
      assert.deepEqual(page.names.map((n) => n.name), names, `the names at each line taken: ${what}`);
      for (const { name, screen } of page.names) {
        assert.equal(name, promptOnScreen(screen), `the name against the screen: ${what}`);
      }
      assert.equal(page.reason, reason, `the reason: ${what}`);
      assert.equal(page.reason, framedOnScreen(page.sinceLine), `the reason against the screen: ${what}`);
      assert.equal(page.status, 0);
    }
  });
  test("fixed seeds", () => checkAll(fixedSeeds));
  test(`${runs} random runs from seed ${base} (TRENVIK_PROPERTY_BASE=${base} runs them again)`, (t) => {
    t.diagnostic(`seeds ${base} to ${(base + runs - 1) >>> 0}`);
    return checkAll(Array.from({ length: runs }, (_, i) => (base + i) >>> 0));
  });
}
