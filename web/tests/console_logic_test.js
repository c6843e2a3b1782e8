// The console's rules (web/console_logic.js) under node's test runner:
// the keys, the pastes, the input's queue and pieces, the end's reason, the
// echo's pieces and its spoken form, and the copy text. The page's wiring of them
// is tried in real browsers (page_test.js).
// Usage: node --test web/tests/console_logic_test.js
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const logic = require("../console_logic.js");
const fs = require("node:fs");
const path = require("node:path");
const vm = require("node:vm");

const key = (init) => ({ key: "", code: "", ctrlKey: false, altKey: false, metaKey: false,
  shiftKey: false, isComposing: false, ...init });

test("line keys: Ctrl+D by the layout's D, Esc and Ctrl+U clear", () => {
  const cases = [
    [{ key: "d", code: "KeyD", ctrlKey: true }, "end"],
    [{ key: "D", code: "KeyD", ctrlKey: true, shiftKey: true }, "end"],
    // Dvorak: D is on the US H key, whatever Caps Lock says.
    [{ key: "d", code: "KeyH", ctrlKey: true }, "end"],
    [{ key: "D", code: "KeyH", ctrlKey: true }, "end"],
    // Dvorak's E on the US D key is not D.
    [{ key: "e", code: "KeyD", ctrlKey: true }, null],
    [{ key: "E", code: "KeyD", ctrlKey: true }, null],
    // No Latin letters: the US D key.
    [{ key: "в", code: "KeyD", ctrlKey: true }, "end"],
    [{ key: "в", code: "KeyH", ctrlKey: true }, null],
    // A key the browser cannot name is no letter either: the key it is on.
    [{ key: "Unidentified", code: "KeyD", ctrlKey: true }, "end"],
    [{ key: "Dead", code: "KeyD", ctrlKey: true }, "end"],
    // AltGr (Ctrl+Alt), Meta, or no Ctrl at all.
    [{ key: "d", code: "KeyD", ctrlKey: true, altKey: true }, null],
    [{ key: "d", code: "KeyD", ctrlKey: true, metaKey: true }, null],
    [{ key: "d", code: "KeyD" }, null],
    [{ key: "Escape", code: "Escape" }, "clear"],
    [{ key: "Escape", code: "Escape", shiftKey: true }, null],
    [{ key: "Escape", code: "Escape", ctrlKey: true }, null],
    // Esc while an IME composes cancels the composition, not the line.
    [{ key: "Escape", code: "Escape", isComposing: true }, null],
    [{ key: "u", code: "KeyU", ctrlKey: true }, "clear"],
    [{ key: "U", code: "KeyU", ctrlKey: true }, "clear"],
    [{ key: "г", code: "KeyU", ctrlKey: true }, "clear"],
    [{ key: "u", code: "KeyU" }, null],
    [{ key: "u", code: "KeyU", ctrlKey: true, altKey: true }, null],
    [{ key: "c", code: "KeyC", ctrlKey: true }, null],
    [{ key: "Enter", code: "Enter" }, null],
    // Undo and redo, by the layout's letter too: Dvorak's Z is on the US
    // slash key, the German Z where the US Y is.
    [{ key: "z", code: "KeyZ", ctrlKey: true }, "undo"],
    [{ key: "Z", code: "KeyZ", ctrlKey: true }, "undo"],
    [{ key: "Z", code: "KeyZ", ctrlKey: true, shiftKey: true }, "redo"],
    [{ key: "z", code: "Slash", ctrlKey: true }, "undo"],
    [{ key: "z", code: "KeyY", ctrlKey: true }, "undo"],
    [{ key: "y", code: "KeyZ", ctrlKey: true }, "redo"],
    [{ key: "y", code: "KeyY", ctrlKey: true }, "redo"],
    [{ key: "я", code: "KeyZ", ctrlKey: true }, "undo"],
    [{ key: "н", code: "KeyY", ctrlKey: true }, "redo"],
    [{ key: "z", code: "KeyZ" }, null],
    [{ key: "z", code: "KeyZ", ctrlKey: true, altKey: true }, null],
    [{ key: "z", code: "KeyZ", ctrlKey: true, isComposing: true }, null],
  ];
  for (const [init, expected] of cases) {
    assert.equal(logic.lineKey(key(init)), expected, JSON.stringify(init));
  }
});

test("keys outside the field: characters, Enter and Backspace go to it; shortcuts, Tab and IMEs do not", () => {
  const cases = [
    [{ key: "5" }, true],
    [{ key: "q" }, true],
    [{ key: " " }, true],
    [{ key: "é" }, true],
    [{ key: "😀" }, true],
    [{ key: "Enter" }, true],
    [{ key: "Backspace" }, true],
    [{ key: "Tab" }, false],
    [{ key: "Tab", shiftKey: true }, false],
    [{ key: "c", ctrlKey: true }, false],
    [{ key: "a", ctrlKey: true }, false],
    [{ key: "x", altKey: true }, false],
    [{ key: "v", metaKey: true }, false],
    [{ key: "Process" }, false],
    [{ key: "Dead" }, false],
    [{ key: "a", isComposing: true }, false],
    [{ key: "Shift" }, false],
    [{ key: "ArrowUp" }, false],
    [{ key: "F5" }, false],
    [{ key: "Escape" }, false],
    // An event without a key's name (some synthetic ones) types nothing.
    [{ key: undefined }, false],
  ];
  for (const [init, expected] of cases) {
    assert.equal(logic.belongsInField(key(init)), expected, JSON.stringify(init));
  }
});

test("Ctrl+D hands over the text without a line end; on an empty line it ends the input", () => {
  assert.equal(logic.ctrlD("12"), "12");
  assert.equal(logic.ctrlD("   "), "   ");
  assert.equal(logic.ctrlD(""), null);
});

test("a paste: complete lines entered, the rest the line being typed", () => {
  const cases = [
    // [before the caret, pasted, lines entered, the rest]
    ["", "30", [], "30"],
    ["1", "2", [], "12"],
    ["", "1\n30", ["1"], "30"],
    ["", "1\r\n30", ["1"], "30"],
    ["", "1\r30", ["1"], "30"],
    ["", "1\n\n2\n", ["1", "", "2"], ""],
    ["", "1\r\n\r\n2\r\n", ["1", "", "2"], ""],
    ["", "1\n\r2", ["1", ""], "2"],
    ["12", "3\n45", ["123"], "45"],
    ["", "\n", [""], ""],
    ["7", "", [], "7"],
  ];
  for (const [before, text, lines, rest] of cases) {
    assert.deepEqual(logic.paste(before, text), { lines, rest }, JSON.stringify([before, text]));
  }
  const long = "0".repeat(10 * 1024 * 1024) + "700";
  assert.deepEqual(logic.paste("", long), { lines: [], rest: long });
});

test("the input: entries in order, handed over in pieces, the end of input, and nothing past the end", () => {
  const input = new logic.Input();
  assert.equal(input.pending, 0);
  assert.equal(input.reading, false);
  input.enter("12\n");
  input.enter("");  // nothing to hand over
  input.enter("é\n");
  input.enter("34");
  input.enter(null);
  input.enter("5\n");
  assert.equal(input.pending, 5);
  const bytes = (entry) => {
    const out = [];
    while (input.reading) {
      out.push(...input.chunk(2));
    }
    return [entry, Buffer.from(out).toString("utf8")];
  };
  assert.deepEqual(bytes(input.take()), ["12\n", "12\n"]);
  // A character split between pieces arrives whole.
  assert.deepEqual(bytes(input.take()), ["é\n", "é\n"]);
  assert.deepEqual(bytes(input.take()), ["34", "34"]);
  assert.equal(input.take(), null);
  assert.equal(input.reading, false);
  assert.equal(input.pending, 1);
  input.drop();
  assert.equal(input.pending, 0);
  assert.equal(input.take(), null);
});

test("the input hands a piece of at most the capacity, and the last piece ends the line", () => {
  const input = new logic.Input();
  input.enter("abcdefgh\n");
  input.take();
  const sizes = [];
  for (const capacity of [4, 1, 100]) {
    sizes.push(input.chunk(capacity).length);
  }
  assert.deepEqual(sizes, [4, 1, 4]);
  assert.equal(input.reading, false);
});

test("the input's pieces hold whole characters, exactly the entry's bytes", () => {
  const entry = "aé😀b\u0301€😀😀x\n";
  for (const capacity of [4, 5, 6, 7, 100]) {
    const input = new logic.Input();
    input.enter(entry);
    input.take();
    const pieces = [];
    while (input.reading) {
      pieces.push(input.chunk(capacity));
    }
    for (const piece of pieces) {
      assert.ok(piece.length > 0 && piece.length <= capacity, `a piece of ${piece.length} bytes at ${capacity}`);
      new TextDecoder("utf-8", { fatal: true }).decode(piece);
    }
    assert.deepEqual(Buffer.concat(pieces), Buffer.from(entry, "utf8"), `at ${capacity}`);
  }
  // A pair where a piece's text is cut: it goes whole in the next piece.
  const edge = new logic.Input();
  edge.enter("aaa😀b");
  edge.take();
  assert.deepEqual([edge.chunk(4), edge.chunk(4), edge.chunk(4)].map((p) => Buffer.from(p).toString()),
    ["aaa", "😀", "b"]);
  // A lone half of a surrogate pair goes as U+FFFD, as in any encoding.
  const lone = new logic.Input();
  lone.enter("x\ud800");
  lone.take();
  assert.deepEqual(Buffer.from(lone.chunk(100)), Buffer.from("x\ufffd", "utf8"));
  // A piece too small for the next character is refused, not handed empty.
  const small = new logic.Input();
  small.enter("😀");
  small.take();
  assert.throws(() => small.chunk(3), RangeError);
  assert.throws(() => small.chunk(1), RangeError);
});

// The text of an echo's parts, the left-out ones as their range.
const partsText = (text, parts) => parts.map((p) => (p.kind === "left-out" ? `[${p.from},${p.to}]` : text.slice(p.from, p.to)));

test("an echo's pieces hold its text exactly: blocks of whole rows, an inline start and last row", () => {
  const n = logic.pieceLength;
  const whole = Infinity;
  const cases = [
    // [text, columns, the column it starts at]
    ["", 80, 7],
    ["1\n", 80, 7],
    ["x".repeat(n), 80, 7],
    ["y".repeat(n + 1), 80, 7],
    ["z".repeat(3 * n - 1) + "\n", 79, 40],
    ["z".repeat(3 * n - 1) + "\n", 80, 0],
    ["z".repeat(3 * n), 34, 0],
    // Starting at the last column, or past it (a mark at a full row's end).
    ["w".repeat(2 * n + 5), 33, 32],
    ["w".repeat(2 * n + 5), 33, 33],
    // Narrower than a character, and wider than a piece.
    ["v".repeat(2 * n + 1), 1, 0],
    ["u".repeat(4 * n), n + 3, 2],
    // Wider than the whole echo: one row; the rest of the first row and
    // one more, exactly: one piece still.
    ["t".repeat(n + 1), n + 10, 3],
    ["s".repeat(2 * n + 17), n + 10, 3],
  ];
  for (const [text, columns, column] of cases) {
    const where = `${text.length} at ${columns} columns from ${column}`;
    const parts = logic.pieces(text, { columns, column, rows: whole });
    assert.equal(parts.map((p) => text.slice(p.from, p.to)).join(""), text, where);
    assert.ok(parts.every((p, i) => p.to > p.from && p.from === (i === 0 ? 0 : parts[i - 1].to)), where);
    assert.equal(parts.length === 0 ? 0 : parts[parts.length - 1].to, text.length, where);
    const row = Math.max(1, columns);
    const first = (row - column % row) % row;
    if (text.length <= n || text.length <= first + row) {
      assert.deepEqual(parts.map((p) => p.kind), text === "" ? [] : ["inline"], where);
      continue;
    }
    // The last row inline; before it whole blocks; before them, inline,
    // the rest of the first row and the rows that make no whole block.
    const lines = logic.pieceLines(row);
    const last = (text.length - first - 1) % row + 1;
    const full = (text.length - first - last) / row;
    const start = first + (full % lines) * row;
    const kinds = [...(start > 0 ? ["inline"] : []), ...Array(Math.floor(full / lines)).fill("block"), "inline"];
    assert.deepEqual(parts.map((p) => p.kind), kinds, where);
    assert.equal(parts[0].kind === "inline" ? parts[0].to : 0, start, where);
    assert.ok(parts.filter((p) => p.kind === "block").every((p) => p.to - p.from === lines * row), where);
    assert.ok(lines * row <= Math.max(n, row), where);
    assert.equal(parts[parts.length - 1].from, text.length - last, where);
  }
});

test("an echo longer than its rows: its start and its end, the rest left out between them", () => {
  const n = logic.pieceLength;
  const text = "a".repeat(10 * n) + "b".repeat(10 * n) + "\n";
  const lines = logic.pieceLines(80);
  const block = lines * 80;
  // From column 7: the rest of the first row, then whole rows, then the
  // last row.
  const last = (text.length - 73 - 1) % 80 + 1;
  const full = (text.length - 73 - last) / 80;
  const cases = [
    // [the rows it may take, the blocks kept at each end]
    [Infinity, null],
    // Its own rows exactly: whole.
    [full + 2, null],
    [full + 1, 10],
    [2 * lines + 3, 1],
    [4 * lines + 2, 1],
    [4 * lines + 3, 2],
    // Too few for one block each: one each all the same.
    [0, 1],
    [5, 1],
  ];
  for (const [rows, each] of cases) {
    const parts = logic.pieces(text, { columns: 80, column: 7, rows });
    const kinds = parts.map((p) => p.kind);
    if (each === null) {
      assert.ok(!kinds.includes("left-out"), `${rows}: ${kinds}`);
      continue;
    }
    const head = 73 + each * block;
    const tail = text.length - last - each * block;
    assert.deepEqual(parts.filter((p) => p.kind === "left-out"), [{ from: head, to: tail, kind: "left-out" }], `${rows}`);
    assert.deepEqual(kinds, ["inline", ...Array(each).fill("block"), "left-out", ...Array(each).fill("block"), "inline"],
      `${rows}`);
    assert.equal(partsText(text, parts).join("").length, head + (text.length - tail) + `[${head},${tail}]`.length);
    // What is shown fits the rows: the first, the blocks, the line between
    // them, the last.
    assert.ok(rows < 2 * lines + 3 || 2 * each * lines + 3 <= rows, `${rows}`);
  }
  // A text the kept ends would cover is shown whole, past its rows, with
  // nothing left out between them.
  const short = "c".repeat(n + 100);
  assert.deepEqual(logic.pieces(short, { columns: 80, column: 0, rows: 3 }).map((p) => p.kind), ["inline", "block", "inline"]);
  const two = "d".repeat(2 * block + 1);
  assert.deepEqual(logic.pieces(two, { columns: 80, column: 0, rows: 2 * lines + 1 }).map((p) => p.kind),
    ["block", "block", "inline"]);
});

test("a block's rows at a width: as many whole rows as a piece holds", () => {
  const n = logic.pieceLength;
  assert.equal(logic.pieceLines(77), Math.floor(n / 77));
  assert.equal(logic.pieceLines(77.9), Math.floor(n / 77));
  assert.equal(logic.pieceLines(n), 1);
  assert.equal(logic.pieceLines(n + 1), 1);
  assert.equal(logic.pieceLines(0), n);
});

test("a row's characters at a width", () => {
  const cases = [
    [336, 9.63, 34],
    // A width of exactly 80 characters holds 80, though the measure of one
    // is a hair over its eightieth.
    [768, 9.6000001, 80],
    [768, 9.6, 80],
    [767.9, 9.6, 79],
    // Narrower than a character: one a row.
    [5, 9.6, 1],
    [336, 0, null],
    [0, 9.6, null],
    [336, NaN, null],
  ];
  for (const [width, charWidth, expected] of cases) {
    assert.equal(logic.columns(width, charWidth), expected, `${width}, ${charWidth}`);
  }
});

test("the rows for the long echoes: three quarters of the height the browser lays out", () => {
  // Firefox's height, and Chromium's, at 22.4 px a row.
  assert.equal(logic.rowBudget(17_895_698, 22.4), Math.floor(17_895_698 * 0.75 / 22.4));
  assert.equal(logic.rowBudget(33_554_428, 22.4), Math.floor(33_554_428 * 0.75 / 22.4));
  assert.equal(logic.rowBudget(100, 25), 3);
  for (const [limit, line] of [[0, 22.4], [17e6, 0], [NaN, 22.4], [17e6, NaN]]) {
    assert.equal(logic.rowBudget(limit, line), null, `${limit}, ${line}`);
  }
});

test("the echoes' shares of the rows: all whole where they fit, else the shorter whole and the rest even", () => {
  const cases = [
    [[], 10, []],
    [[5, 5], 10, [Infinity, Infinity]],
    [[5, 6], 10, [Infinity, 5]],
    [[11], 10, [10]],
    // In any order: the short ones whole, the long ones share the rest.
    [[100, 10, 100], 150, [70, Infinity, 70]],
    [[100, 100, 10], 151, [70, 70, Infinity]],
    [[10, 40, 40, 100], 100, [Infinity, 30, 30, 30]],
    [[10, 20, 100], 100, [Infinity, Infinity, 70]],
    [[7, 7, 7], 10, [3, 3, 3]],
  ];
  for (const [needs, total, expected] of cases) {
    assert.deepEqual(logic.shares(needs, total), expected, `${needs} in ${total}`);
  }
});

test("the line for what is left out says how many characters, grouped", () => {
  assert.equal(logic.leftOutLine(52_674_347), "[52,674,347 characters not shown; a copy holds them all]");
  assert.equal(logic.leftOutLine(999), "[999 characters not shown; a copy holds them all]");
  assert.equal(logic.leftOutLine(1000), "[1,000 characters not shown; a copy holds them all]");
});

test("a block's height: its rows at the console's width, from a character's width", () => {
  const n = logic.pieceLength;
  const cases = [
    // [the console's width, a character's width, a line's height, the height]
    // A phone: 336 px of 9.63 px characters hold 34 a line.
    [336, 9.63, 22.4, Math.floor(n / 34) * 22.4],
    // A width of exactly 80 characters holds 80, though the measure of one
    // is a hair over its eightieth.
    [768, 9.6000001, 22, Math.floor(n / 80) * 22],
    [768, 9.6, 22, Math.floor(n / 80) * 22],
    // Narrower than a character: one a line.
    [5, 9.6, 20, n * 20],
    // Nothing measured yet (the page is not shown).
    [336, 0, 22.4, null],
    [336, 9.6, 0, null],
    [0, 9.6, 22.4, null],
    [336, NaN, 22.4, null],
  ];
  for (const [width, charWidth, lineHeight, expected] of cases) {
    const got = logic.blockHeight(width, charWidth, lineHeight);
    if (expected === null) {
      assert.equal(got, null, `${width}, ${charWidth}, ${lineHeight}`);
    } else {
      assert.ok(Math.abs(got - expected) < 1e-6, `${width}, ${charWidth}, ${lineHeight}: ${got} for ${expected}`);
    }
  }
});

test("Ctrl+A: the field's text first, then the whole console", () => {
  const ctrlA = key({ key: "a", code: "KeyA", ctrlKey: true });
  const field = (value, start, end) => ({ value, start, end });
  const cases = [
    // [the key, the field (null: the focus elsewhere), what is selected]
    [ctrlA, null, "console"],
    [ctrlA, field("", 0, 0), "console"],
    [ctrlA, field("45", 2, 2), "field"],
    [ctrlA, field("45", 0, 1), "field"],
    [ctrlA, field("45", 1, 2), "field"],
    [ctrlA, field("45", 0, 2), "console"],
    // By the layout's letter, with Caps Lock, and on a layout without
    // Latin letters by the US A key.
    [key({ key: "A", code: "KeyA", ctrlKey: true }), null, "console"],
    [key({ key: "a", code: "KeyQ", ctrlKey: true }), field("", 0, 0), "console"],
    [key({ key: "ф", code: "KeyA", ctrlKey: true }), null, "console"],
    [key({ key: "q", code: "KeyA", ctrlKey: true }), null, null],
    // Not Ctrl+A: AltGr, Meta, Shift, no Ctrl, an IME's composition.
    [key({ key: "a", code: "KeyA", ctrlKey: true, altKey: true }), null, null],
    [key({ key: "a", code: "KeyA", ctrlKey: true, metaKey: true }), null, null],
    [key({ key: "A", code: "KeyA", ctrlKey: true, shiftKey: true }), null, null],
    [key({ key: "a", code: "KeyA" }), field("", 0, 0), null],
    [key({ key: "a", code: "KeyA", ctrlKey: true, isComposing: true }), field("", 0, 0), null],
  ];
  for (const [k, f, expected] of cases) {
    assert.equal(logic.selectAll(k, f), expected, `${JSON.stringify(k)} in ${JSON.stringify(f)}`);
  }
});

test("a long echo is announced by its length", () => {
  const cases = [
    ["1\n", null],
    ["x".repeat(4000) + "\n", null],
    ["x".repeat(4001), "answer of 4,001 characters"],
    ["0".repeat(10 * 1024 * 1024) + "700\n", "answer of 10,485,763 characters"],
    ["😀".repeat(3000) + "\n", null],
    ["😀".repeat(4001) + "\n", "answer of 4,001 characters"],
    ["1".repeat(1234567), "answer of 1,234,567 characters"],
    // Counted as a reader sees them, the threshold too: 2,500 accented e
    // (e and a combining accent) are 2,500 characters, not 5,000.
    ["e\u0301".repeat(2500) + "\n", null],
    ["e\u0301".repeat(4001), "answer of 4,001 characters"],
    ["x".repeat(3998) + "\u{1f468}\u200d\u{1f469}\u200d\u{1f467}".repeat(2), null],
    ["\u{1f1eb}\u{1f1ee}".repeat(4001), "answer of 4,001 characters"],
    ["\u0915\u093f".repeat(5000), "answer of 5,000 characters"],
  ];
  for (const [entry, expected] of cases) {
    assert.equal(logic.spoken(entry), expected, entry.slice(0, 10));
  }
});

test("characters are counted as a reader sees them: grapheme clusters", () => {
  // Each against Intl.Segmenter, which counts them exactly (and slowly).
  const clusters = new Intl.Segmenter("en", { granularity: "grapheme" });
  const cases = ["", "abc", "e\u0301", "\u0301x", "ё\u0301", "a\u0308\u0323b",
    "\u{1f468}\u200d\u{1f469}\u200d\u{1f467}", "\u{1f3f3}\ufe0f\u200d\u{1f308}", "\u{1f44d}\u{1f3fd}",
    "\u{1f1eb}\u{1f1ee}\u{1f1f8}\u{1f1ea}", "\u{1f1eb}\u{1f1ee}\u{1f1f8}", "\u{1f600}\u{1f600}",
    "\ud55c\uad6d\uc5b4", "\u1100\u1161\u11a8", "a\r\nb", "x\u200dy", "a\u200cb", "\uff8a\uff9f",
    "a\u{1d165}", "\u{1d4b3}\u{1d4b4}", "\u00e9\u00a9", "\u0915\u093f\u0928\u094d",
    "\ud800x", "x\udc00",
    // The surrogates' bounds: each pair's first and last of its halves, and
    // lone halves just past them, outside the plane of emoji.
    "\u{10000}\u{103ff}\u{10fc00}\u{10ffff}", "\udc00\udc00", "\ud800\ue000", "\udbff\udc00x",
    "\u{1f3ff}", "\u{1f400}"];
  for (const text of cases) {
    assert.equal(logic.readerLength(text), [...clusters.segment(text)].length, JSON.stringify(text));
  }
  // Long texts, counted without a segmenter: marks left out, pairs as one.
  assert.equal(logic.readerLength("e\u0301".repeat(1e6)), 1e6);
  assert.equal(logic.readerLength("\u{1f600}".repeat(1e6) + "0".repeat(1e6)), 2e6);
});

test("why a run ended: the result block's line, when it came after the last line taken", () => {
  const bitrate = "DivX Video bitrate should be set to 933 kbps, but cut it some slack!";
  const notANumber = "No bitrate: an answer was not a whole number. Run again with numbers.";
  const cases = [
    // A read that failed, the end of input before the result, or the end
    // of input at the closing wait: the block came after the line.
    [{ result: "" }, { result: notANumber }, notANumber],
    [{ result: "" }, { result: bitrate }, bitrate],
    // The closing answer, taken after the block was written: it was heard.
    [{ result: bitrate }, { result: bitrate }, ""],
    [{ result: "" }, { result: "" }, ""],
  ];
  for (const [before, state, expected] of cases) {
    assert.equal(logic.endReason(before, state), expected, JSON.stringify([before, state]));
  }
});

test("a copy: the pieces' text in order, a block on a line of its own", () => {
  const cases = [
    [[], ""],
    [[{ text: "Hours: 1\nq\n", block: true }, { text: "The program has ended.", block: true }],
      "Hours: 1\nq\nThe program has ended."],
    [[{ text: "The program has ended.", block: true }, { text: "Welcome\n", block: true }],
      "The program has ended.\nWelcome\n"],
    // The held start of a line continues the screen's last line.
    [[{ text: "rip for: ", block: true }, { text: "0000", block: false }], "rip for: 0000"],
    [[{ text: "", block: true }, { text: "ended.", block: true }], "ended."],
    [[{ text: "a", block: true }, { text: "", block: true }, { text: "b", block: true }], "a\nb"],
    // A selection that ends where a block starts holds none of it.
    [[{ text: "Hours: 1\n", block: true }, { text: "", block: true }], "Hours: 1\n"],
    [[{ text: "rip for: 0000", block: true }, { text: "", block: true }], "rip for: 0000"],
  ];
  for (const [selected, expected] of cases) {
    assert.equal(logic.copyText(selected), expected, JSON.stringify(selected));
  }
  const long = "0".repeat(10 * 1024 * 1024);
  assert.equal(logic.copyText([{ text: "for: ", block: true }, { text: long, block: true }]),
    "for: \n" + long);
});

// A line as a test sets it up: held start, field, selection.
function lineOf(held, field, start = field.length, end = start) {
  const line = new logic.Line();
  line.restore({ held, field, start, end });
  return line;
}
const state = (line) => [line.held, line.field, line.start, line.end];
const long = (n, end = "") => "0".repeat(n) + end;

test("the line: a paste holds a long rest before the field, and the caret stands after the pasted text", () => {
  const n = logic.fieldLength;
  const cases = [
    // [held, field, selection, pasted, entries, the line after]
    ["", "", [0, 0], "12", [], ["", "12", 2, 2]],
    ["", "1234", [2, 2], "x", [], ["", "12x34", 3, 3]],
    ["", "1234", [1, 3], "x", [], ["", "1x4", 2, 2]],
    ["", "12", [2, 2], "3\r\n45", ["123\n"], ["", "45", 2, 2]],
    // Long: the rest is held, the field keeps what followed the caret, the
    // caret at its start.
    ["", "1234", [2, 2], long(n), [], ["12" + long(n), "34", 0, 0]],
    ["", "", [0, 0], long(n - 1), [], ["", long(n - 1), n - 1, n - 1]],
    ["", "5", [0, 0], long(n - 1), [], ["", long(n - 1) + "5", n - 1, n - 1]],
    ["", "56", [0, 0], long(n - 1), [], [long(n - 1), "56", 0, 0]],
    // A second paste continues the held line.
    [long(n), "", [0, 0], "7", [], [long(n, "7"), "", 0, 0]],
    [long(n), "", [0, 0], long(n), [], [long(2 * n), "", 0, 0]],
    [long(n), "", [0, 0], "7\n8", [long(n) + "7\n"], ["", "8", 1, 1]],
  ];
  for (const [held, field, [start, end], text, entries, after] of cases) {
    const line = lineOf(held, field, start, end);
    assert.deepEqual(line.paste(text), entries, JSON.stringify([held.length, field, text.length]));
    assert.deepEqual(state(line), after, JSON.stringify([held.length, field, text.length]));
  }
});

test("the line: Backspace takes a whole character, a selection before the held text, and the held text at the field's start", () => {
  const cases = [
    // [held, field, selection, whether the line takes it, the line after]
    ["", "12", [2, 2], false, ["", "1", 1, 1]],
    ["", "1😀", [3, 3], false, ["", "1", 1, 1]],
    ["", "😀2", [2, 2], false, ["", "2", 0, 0]],
    ["", "12", [0, 2], false, ["", "", 0, 0]],
    ["", "", [0, 0], false, ["", "", 0, 0]],
    [long(5, "😀"), "", [0, 0], true, [long(5), "", 0, 0]],
    [long(5, "\uDC00"), "", [0, 0], true, [long(5), "", 0, 0]],
    [long(5), "12", [0, 0], true, [long(4), "12", 0, 0]],
    // Each end of the surrogates' ranges, in the field and held.
    ...["\u{10000}", "\u{103ff}", "\u{10fc00}", "\u{10ffff}", "\u{1f400}", "\u{1f3ff}"].flatMap((c) => [
      ["", "1" + c, [3, 3], false, ["", "1", 1, 1]],
      [long(5, c), "", [0, 0], true, [long(5), "", 0, 0]],
    ]),
    // Lone halves are a character each.
    [long(5, "\udc00\udc00"), "", [0, 0], true, [long(5, "\udc00"), "", 0, 0]],
    ["", "\ud800\ue000", [2, 2], false, ["", "\ud800", 1, 1]],
    // A selection is the field's: the held text stays.
    [long(5), "12", [0, 2], false, [long(5), "", 0, 0]],
    [long(5), "12", [0, 1], false, [long(5), "2", 0, 0]],
    [long(5), "12", [1, 1], false, [long(5), "2", 0, 0]],
  ];
  for (const [held, field, [start, end], takes, after] of cases) {
    const line = lineOf(held, field, start, end);
    assert.equal(line.backspaceTakesHeld, takes, JSON.stringify([held, field, start, end]));
    line.backspace();
    assert.deepEqual(state(line), after, JSON.stringify([held, field, start, end]));
  }
});

test("the line: Enter and Ctrl+D hand over the held start with the field", () => {
  let line = lineOf(long(2000), "5", 1);
  assert.equal(line.ctrlD(), long(2000, "5"));
  assert.deepEqual(state(line), ["", "", 0, 0]);
  assert.equal(line.ctrlD(), null);
  line = lineOf(long(2000), "5", 0);
  assert.equal(line.enter(), long(2000, "5\n"));
  assert.equal(line.text, "");
  line = lineOf("", "", 0);
  assert.equal(line.enter(), "\n");
});

test("undo and redo: a paste, a clear, a run of typing each one step; entering a line empties the history", () => {
  const line = new logic.Line();
  line.type("1");
  line.type("2");
  line.paste("345");
  line.select(2, 2);
  line.type("x");
  line.type("y");
  line.backspace();
  assert.equal(line.text, "12x345");
  line.clear();
  assert.equal(line.text, "");
  const back = [];
  while (line.undo()) {
    back.push(line.text);
  }
  assert.deepEqual(back, ["12x345", "12345", "12", ""]);
  const forth = [];
  while (line.redo()) {
    forth.push(line.text);
  }
  assert.deepEqual(forth, ["12", "12345", "12x345", ""]);
  // Undone, then new typing: what was undone is gone for redo.
  line.undo();
  line.undo();
  // The caret where it was before the step undone.
  line.type("9");
  assert.equal(line.redo(), false);
  assert.equal(line.text, "129345");

  // A paste with a line end: what was entered stays entered; undo takes
  // back only its rest, a long held rest too.
  line.reset();
  line.type("77");
  assert.deepEqual(line.paste("1\n" + long(2000)), ["771\n"]);
  assert.equal(line.held, long(2000));
  assert.equal(line.undo(), true);
  assert.deepEqual(state(line), ["", "", 0, 0]);
  assert.equal(line.undo(), false);
  assert.equal(line.redo(), true);
  assert.deepEqual(state(line), [long(2000), "", 0, 0]);

  // Enter and Ctrl+D forget the history.
  for (const hand of [() => line.enter(), () => line.ctrlD()]) {
    line.type("5");
    hand();
    assert.equal(line.undo(), false);
    assert.equal(line.text, "");
  }
  // Nothing to clear is no step.
  line.clear();
  assert.equal(line.undo(), false);
});

test("undo: typing is one step until the caret moves", () => {
  const cases = [
    // [the moves between "1" and "2", the line after one undo]
    // The caret where it was: no move.
    [(line) => line.select(1, 1), ""],
    [(line) => line.select(0, 0), "1"],
    [(line) => line.select(0, 1), "1"],
    [() => {}, ""],
  ];
  for (const [move, expected] of cases) {
    const line = new logic.Line();
    line.type("1");
    move(line);
    line.select(1, 1);
    line.type("2");
    line.undo();
    assert.equal(line.text, expected, move.toString());
  }
});

test("undo: the history keeps its last steps only", () => {
  const line = new logic.Line();
  for (let i = 0; i < logic.historyLength + 10; ++i) {
    line.paste("x");
  }
  let steps = 0;
  while (line.undo()) {
    ++steps;
  }
  assert.equal(steps, logic.historyLength);
  assert.equal(line.text, "x".repeat(10));
});

// An echo's pieces as text, at a piece's characters a row from the first
// column: blocks of a whole piece.
const cut = (text, at = { columns: logic.pieceLength, column: 0, rows: Infinity }) =>
  partsText(text, logic.pieces(text, at));

test("an echo's pieces never split a surrogate pair", () => {
  const n = logic.pieceLength;
  const text = "0".repeat(n - 1) + "😀" + "1";
  assert.deepEqual(cut(text), ["0".repeat(n - 1) + "😀", "1"]);
  // Nor the rest of the first row, nor either end of what is left out.
  const first = "😀" + "0".repeat(3 * n);
  assert.deepEqual(cut(first, { columns: n, column: n - 1, rows: Infinity })[0], "😀");
  const long = "0".repeat(n - 1) + "😀" + "0".repeat(6 * n - 2) + "😀" + "0".repeat(n) + "\n";
  assert.deepEqual(cut(long, { columns: n, column: 0, rows: 5 }),
    ["0".repeat(n - 1) + "😀", `[${n + 1},${7 * n + 1}]`, "0".repeat(n) + "\n"]);
});

test("an echo's pieces end after a whole character, at each end of the surrogates' ranges", () => {
  const n = logic.pieceLength;
  for (const c of ["\u{10000}", "\u{103ff}", "\u{10fc00}", "\u{10ffff}", "\u{1f400}", "\u{1f3ff}"]) {
    assert.deepEqual(cut("0".repeat(n - 1) + c + "1"), ["0".repeat(n - 1) + c, "1"], c);
  }
  // A lone half at the mark is a character of its own.
  assert.deepEqual(cut("0".repeat(n - 1) + "\udc00\udc00"), ["0".repeat(n - 1) + "\udc00", "\udc00"]);
});

test("a long answer outside the BMP is announced by its characters, not its code units", () => {
  for (const c of ["\u{10000}", "\u{103ff}", "\u{10fc00}", "\u{10ffff}"]) {
    assert.equal(logic.spoken(c.repeat(2500)), null, c);
    assert.equal(logic.spoken(c.repeat(4001) + "\n"), "answer of 4,001 characters", c);
  }
});

test("the field as the browser edits it: new text is a typing step, the same text a move of the caret", () => {
  const line = new logic.Line();
  line.edited("1", 1, 1);
  // The same text with the caret where it was changes nothing: the typing
  // goes on in its step.
  line.edited("1", 1, 1);
  line.edited("12", 2, 2);
  assert.deepEqual(state(line), ["", "12", 2, 2]);
  // The caret moved: that ends the run of typing.
  line.edited("12", 0, 0);
  assert.deepEqual(state(line), ["", "12", 0, 0]);
  line.edited("x12", 1, 1);
  assert.deepEqual(state(line), ["", "x12", 1, 1]);
  assert.equal(line.undo(), true);
  assert.deepEqual(state(line), ["", "12", 0, 0]);
  assert.equal(line.undo(), true);
  assert.equal(line.text, "");
  assert.equal(line.undo(), false);
  assert.equal(line.redo(), true);
  assert.equal(line.text, "12");
  assert.equal(line.redo(), true);
  assert.equal(line.text, "x12");
  assert.equal(line.redo(), false);
});

test("undo steps: a selection grown from the caret ends a run of typing; Backspace into held text is one step", () => {
  // Typing, then Shift+Right from the caret, then typing over the selection.
  let line = new logic.Line();
  line.type("12");
  line.select(0, 0);
  line.type("x");
  line.select(1, 2);
  line.type("y");
  assert.equal(line.text, "xy2");
  line.undo();
  assert.equal(line.text, "x12");
  // Backspace, key after key, into the held start: one step.
  line = lineOf(long(1500), "", 0);
  line.backspace();
  line.backspace();
  assert.equal(line.held, long(1498));
  assert.equal(line.undo(), true);
  assert.equal(line.held, long(1500));
  assert.equal(line.undo(), false);
});

test("an empty paste: nothing to undo and redo kept; over a selection it deletes it, as a step", () => {
  let line = new logic.Line();
  line.type("1");
  line.undo();
  assert.deepEqual(line.paste(""), []);
  assert.equal(line.redo(), true);
  assert.equal(line.text, "1");
  // The caret inside the text, nothing selected.
  line = lineOf("", "12", 1);
  line.type("x");
  line.undo();
  line.paste("");
  assert.equal(line.redo(), true);
  assert.equal(line.text, "1x2");
  line = lineOf("", "123", 0, 3);
  assert.deepEqual(line.paste(""), []);
  assert.deepEqual(state(line), ["", "", 0, 0]);
  assert.equal(line.undo(), true);
  assert.deepEqual(state(line), ["", "123", 0, 3]);
  line = lineOf("", "123", 1, 2);
  line.paste("");
  assert.deepEqual(state(line), ["", "13", 1, 1]);
  assert.equal(line.undo(), true);
  assert.equal(line.text, "123");
});

test("the rules load as the page loads them: a script, with no module of node's", () => {
  // The browser APIs it uses at its start.
  const context = vm.createContext({ TextEncoder, TextDecoder });
  vm.runInContext(fs.readFileSync(path.join(__dirname, "../console_logic.js"), "utf8"), context);
  assert.equal(vm.runInContext("typeof TrenvikConsole.lineKey", context), "function");
});
