// The console's rules, apart from the page that shows them: what a key
// does, where a paste goes, how the lines entered wait and are handed to
// the program in pieces, what the field is named after, and what a copy
// holds. Nothing here touches the DOM, so node's test runner checks it in
// milliseconds (web/tests/console_logic_test.js); page.js wires it to the
// page. The build puts this file before page.js in the page's one inline
// script (see seal_page.js), where it defines TrenvikConsole.
"use strict";
const TrenvikConsole = (() => {
  const encoder = new TextEncoder();

  // The lines entered and not yet taken, and the one the program reads.
  // An entry is the text handed over: a line with its line end, a line
  // ended by Ctrl+D without one, or null, the end of input.
  class Input {
    constructor() {
      this.queue = [];
      this.line = null; // the entry being read
      this.offset = 0; // how much of it was handed over, in UTF-16 code units
    }

    enter(entry) {
      // An empty entry would read as the end of input; there is none to
      // hand over.
      if (entry !== "") {
        this.queue.push(entry);
      }
    }

    get pending() {
      return this.queue.length;
    }

    get reading() {
      return this.line !== null;
    }

    // Takes the next entry: returns its text, to be echoed, or null at the
    // end of input.
    take() {
      const entry = this.queue.shift();
      // Stryker disable next-line ConditionalExpression: the end of input (null) taken as a line leaves the line null and returns null, the same
      if (entry === null || entry === undefined) {
        return null;
      }
      this.line = entry;
      this.offset = 0;
      return entry;
    }

    // The next piece of the entry being read: its UTF-8 bytes, at most
    // `capacity` of them, and never part of a character. Each piece is
    // encoded only when it is asked for, so a line of megabytes is not
    // held a second time as bytes, and taking it costs nothing.
    chunk(capacity) {
      // No more text than would fill the piece if every code unit took one
      // byte (some engines copy all the text they are given). A pair cut
      // off at the text's end is left for the next piece: what comes before
      // it leaves at most one byte of room, and encodeInto writes only
      // whole characters, so never U+FFFD for a half it could not fit.
      // Stryker disable next-line MethodExpression: a bound on the work only; encodeInto fills no more than the piece from a longer text
      const end = Math.min(this.offset + capacity, this.line.length);
      const piece = new Uint8Array(capacity);
      const { read, written } = encoder.encodeInto(this.line.substring(this.offset, end), piece);
      if (read === 0) {
        // Stryker disable next-line StringLiteral: words for a developer; the program's input always holds a character
        throw new RangeError(`a piece of ${capacity} bytes cannot hold the next character`);
      }
      this.offset += read;
      if (this.offset === this.line.length) {
        this.line = null;
      }
      return piece.subarray(0, written);
    }

    // Lines still queued when the program ends are nobody's: a terminal
    // hands them to whatever comes next, and nothing comes next here.
    drop() {
      this.queue.length = 0;
    }
  }

  // The program, as the page drives it (web/page_driver.hpp): one function
  // of the module, trenvik_page(), is handed the bytes of a line entered,
  // or of a piece of a long one, at most `capacity` of them, and returns
  // where it keeps its state, as 32-bit words in the module's memory. Each
  // call's state says what the screen gets from it, how many bytes it read,
  // which question the run waits on and its name, and the result block's
  // line and the exit status once they are known.
  const decoder = new TextDecoder();
  class Program {
    constructor(module) {
      this.module = module;
      this.state = this.call(0); // the banner and the first prompt
    }

    get capacity() {
      return this.state.capacity;
    }

    // Feeds `bytes`, at most `capacity` of them.
    feed(bytes) {
      this.module.HEAPU8.set(bytes, this.state.input);
      return this.call(bytes.length);
    }

    // Says that the input has ended.
    finish() {
      return this.call(-1);
    }

    call(size) {
      // Stryker disable next-line BitwiseOperator: the page's memory is 256 KB, so no address has its top bit set
      const at = this.module._trenvik_page(size) >>> 2;
      const words = this.module.HEAPU32;
      const signed = (i) => words[at + i] | 0;
      // Most calls of a long line write nothing and end nothing.
      // Stryker disable next-line ConditionalExpression: a quick way only; an empty text decodes to the same ""
      const text = (i) => (words[at + i + 1] === 0 ? ""
        : decoder.decode(this.module.HEAPU8.subarray(words[at + i], words[at + i] + words[at + i + 1])));
      this.state = {
        input: words[at],
        capacity: words[at + 1],
        screen: text(2),
        consumed: words[at + 4],
        over: signed(5) < 0,
        name: text(6),
        result: text(8),
        status: signed(11),
      };
      return this.state;
    }
  }

  // Ctrl+D hands over the line typed so far without a line end, as a
  // terminal does; on an empty line it ends the input. Spaces are text.
  function ctrlD(line) {
    return line === "" ? null : line;
  }

  // A paste is typed: the text goes in at the caret, then each complete
  // line, the text before the caret included, is entered in order. What
  // follows the last line end is the line being typed, before the text that
  // was after the caret. LF, CRLF and CR all end a line.
  function paste(before, text) {
    const { entries, rest } = pasteEntries(before, text);
    return { lines: entries.map((entry) => entry.slice(0, -1)), rest };
  }

  // The same, as the entries handed over, each with its line end. A line
  // that ends with LF is a part of the pasted text as it is, which costs
  // no copy of a line of megabytes; one that ends otherwise gets an LF.
  function pasteEntries(before, text) {
    const whole = before + text;
    const entries = [];
    const end = /\r\n|\r|\n/g;
    let from = 0;
    for (let found = end.exec(whole); found !== null; found = end.exec(whole)) {
      // Stryker disable next-line ConditionalExpression,StringLiteral: the same text either way, only a copy more or less
      entries.push(found[0] === "\n" ? whole.slice(from, end.lastIndex) : whole.slice(from, found.index) + "\n");
      from = end.lastIndex;
    }
    return { entries, rest: whole.slice(from) };
  }

  // What the line keeps of its history: enough steps for any slip, and a
  // bound on what old lines of megabytes can hold on to.
  const historyLength = 100;

  // A paste that leaves more than this in the field holds the start of the
  // line before it instead: a field of megabytes freezes the page.
  const fieldLength = 1000;

  // The length of the character that ends at `at` in `text`: 2 for a
  // surrogate pair (a character outside the BMP, an emoji), else 1. Before
  // the text's start or past its end a code unit is NaN, no surrogate.
  function charBefore(text, at) {
    const low = text.charCodeAt(at - 1);
    const high = text.charCodeAt(at - 2);
    return low >= 0xdc00 && low <= 0xdfff && high >= 0xd800 && high <= 0xdbff ? 2 : 1;
  }

  // The line being typed, as a terminal's line discipline keeps it: the
  // held start (a long paste's text, kept out of the field), the field's
  // text, its caret or selection, and the history that undo walks. The page
  // shows it and tells it what the browser did to the field; everything
  // else happens here.
  class Line {
    constructor() {
      this.held = "";
      this.field = "";
      this.start = 0; // the field's selection; start === end is the caret
      this.end = 0;
      this.undos = [];
      this.redos = [];
      this.typing = false; // the last step is typing that may go on
    }

    // The whole line: what Enter would hand over, without its line end.
    get text() {
      return this.held + this.field;
    }

    snapshot() {
      return { held: this.held, field: this.field, start: this.start, end: this.end };
    }

    restore(state) {
      ({ held: this.held, field: this.field, start: this.start, end: this.end } = state);
    }

    // Keeps the line as it is now as one step to undo. Typing goes on in
    // the step it began until the caret moves or another kind of step
    // comes.
    step(kind) {
      if (kind === "typing" && this.typing) {
        return;
      }
      this.undos.push(this.snapshot());
      if (this.undos.length > historyLength) {
        this.undos.shift();
      }
      this.redos.length = 0;
      this.typing = kind === "typing";
    }

    // The caret or the selection as the field has it now. A move (a click,
    // an arrow key) ends the typing step.
    select(start, end) {
      if (start !== this.start || end !== this.end) {
        this.typing = false;
      }
      this.start = start;
      this.end = end;
    }

    // The field as the browser left it after editing it itself: typing,
    // its own Backspace and Delete, a cut, an input method.
    // Unchanged text is only a move of the caret.
    edited(field, start, end) {
      if (field === this.field) {
        this.select(start, end);
      } else {
        this.change(field, start, end);
      }
    }

    change(field, start, end) {
      this.step("typing");
      this.field = field;
      this.start = start;
      this.end = end;
    }

    // Types text at the caret, over the selection, as the browser does.
    type(text) {
      const field = this.field.slice(0, this.start) + text + this.field.slice(this.end);
      const at = this.start + text.length;
      this.change(field, at, at);
    }

    // Whether Backspace is the line's to take rather than the field's: at
    // the field's start, with nothing selected, it takes the held text's
    // last character.
    get backspaceTakesHeld() {
      return this.held !== "" && this.end === 0 &&
        // Stryker disable next-line ConditionalExpression: a selection never starts past its end, so an end at 0 is a start at 0
        this.start === 0;
    }

    // Backspace: the selection, or the whole character before the caret,
    // or at the field's start the held text's last one. A selection is
    // the field's alone, so the held text stays.
    backspace() {
      if (this.start !== this.end) {
        this.change(this.field.slice(0, this.start) + this.field.slice(this.end), this.start, this.start);
      } else if (this.start > 0) {
        const at = this.start - charBefore(this.field, this.start);
        this.change(this.field.slice(0, at) + this.field.slice(this.start), at, at);
      } else if (this.held !== "") {
        this.step("typing");
        this.held = this.held.slice(0, this.held.length - charBefore(this.held, this.held.length));
      }
    }

    // Esc or Ctrl+U: the whole line goes, as one step to undo.
    clear() {
      if (this.text === "") {
        return;
      }
      // Stryker disable next-line StringLiteral: a step's kind only tells typing from the rest, so any other name is the same step
      this.step("clear");
      this.held = "";
      this.field = "";
      this.start = 0;
      this.end = 0;
    }

    // A paste is typed: see paste() below. Returns the entries it enters,
    // each with its line end. What was entered is the program's: only what
    // follows the last line end is one step to undo.
    paste(text) {
      const { entries, rest } = pasteEntries(this.held + this.field.slice(0, this.start), text);
      const after = this.field.slice(this.end);
      if (entries.length > 0) {
        this.forget();
        this.restore({ held: "", field: after, start: 0, end: 0 });
      }
      if (rest !== this.held + this.field.slice(0, this.start) || after !== this.field.slice(this.start)) {
        // Stryker disable next-line StringLiteral: a step's kind only tells typing from the rest, so any other name is the same step
        this.step("paste");
      }
      this.typing = false;
      if (rest.length + after.length <= fieldLength) {
        this.restore({ held: "", field: rest + after, start: rest.length, end: rest.length });
      } else {
        this.restore({ held: rest, field: after, start: 0, end: 0 });
      }
      return entries;
    }

    // Enter: the line with its line end, handed over; the history goes
    // with it, since the program may have read it already.
    enter() {
      const entry = this.text + "\n";
      this.reset();
      return entry;
    }

    // Ctrl+D: see ctrlD() below.
    ctrlD() {
      const entry = ctrlD(this.text);
      this.reset();
      return entry;
    }

    reset() {
      this.restore({ held: "", field: "", start: 0, end: 0 });
      this.forget();
    }

    forget() {
      this.undos.length = 0;
      this.redos.length = 0;
      this.typing = false;
    }

    // Undo and redo: each returns whether there was a step to take.
    undo() {
      return this.walk(this.undos, this.redos);
    }

    redo() {
      return this.walk(this.redos, this.undos);
    }

    walk(from, to) {
      const state = from.pop();
      if (state === undefined) {
        return false;
      }
      to.push(this.snapshot());
      this.restore(state);
      this.typing = false;
      return true;
    }
  }

  // Ctrl with the layout's letter, whatever the case (Caps Lock); only a
  // layout without Latin letters falls back to the key where the letter is
  // on a US keyboard. AltGr comes as Ctrl+Alt, so Alt (and Meta) are not it.
  function isCtrlLetter(key, letter) {
    if (!key.ctrlKey || key.altKey || key.metaKey) {
      return false;
    }
    if (/^[a-z]$/i.test(key.key)) {
      return key.key.toLowerCase() === letter;
    }
    return key.code === "Key" + letter.toUpperCase();
  }

  // What a key does to the line being typed: "end" (Ctrl+D), "clear" (Esc,
  // as in a Windows console; Ctrl+U, as in a terminal), "undo" (Ctrl+Z),
  // "redo" (Ctrl+Shift+Z or Ctrl+Y), or null.
  function lineKey(key) {
    if (key.isComposing) {
      return null;
    }
    if (isCtrlLetter(key, "d")) {
      return "end";
    }
    if (isCtrlLetter(key, "z")) {
      return key.shiftKey ? "redo" : "undo";
    }
    if (isCtrlLetter(key, "y")) {
      return "redo";
    }
    if (isCtrlLetter(key, "u") ||
        (key.key === "Escape" && !key.ctrlKey && !key.altKey && !key.metaKey && !key.shiftKey)) {
      return "clear";
    }
    return null;
  }

  // What Ctrl+A selects: "console", the whole console, or "field", the
  // field's own text, which the browser selects; null for any other key.
  // `field` is the field's text and selection when the key is pressed in
  // it, else null. In a field with text not all selected it is the field's
  // text; in an empty field, or with all of it already selected, the
  // console, so that Ctrl+A twice selects the console from anywhere.
  function selectAll(key, field) {
    if (key.isComposing || key.shiftKey || !isCtrlLetter(key, "a")) {
      return null;
    }
    if (field && !(field.start === 0 && field.end === field.value.length)) {
      return "field";
    }
    return "console";
  }

  // A key pressed outside the field that belongs in it: a character, Enter
  // or Backspace. Shortcuts (Ctrl, Alt, Meta) keep their meaning, Tab
  // moves between the controls, and an IME's composition or a dead key is
  // left to the browser.
  function belongsInField(key) {
    if (key.ctrlKey || key.altKey || key.metaKey || key.isComposing) {
      return false;
    }
    if (key.key === "Enter" || key.key === "Backspace") {
      return true;
    }
    return typeof key.key === "string" && [...key.key].length === 1;
  }

  // An echo is shown in pieces: the browser lays out a very long one only
  // where it is seen. One no longer than a piece is one inline piece.
  const pieceLength = 16384;

  // The whole characters a row of the console holds, `width` wide, from
  // one character's width as measured on the page; null while nothing can
  // be measured (a page not shown). A width that is a whole number of
  // characters, give or take the rounding of the measure, holds that many.
  function columns(width, charWidth) {
    if (!(charWidth > 0 && width > 0)) {
      return null;
    }
    return Math.max(1, Math.floor(width / charWidth + 1e-3));
  }

  // How many rows a block takes at `columns` characters a row: as many
  // whole rows as a piece holds, at least one. A block is that many rows
  // exactly, so that it ends where a row ends, as the text would flow.
  function pieceLines(columns) {
    const row = Math.max(1, Math.floor(columns));
    return Math.max(1, Math.floor(pieceLength / row));
  }

  // The height of a block in a console `width` wide, from one character's
  // width and a row's height as measured on the page; null while nothing
  // can be measured.
  function blockHeight(width, charWidth, lineHeight) {
    const row = columns(width, charWidth);
    if (row === null || !(lineHeight > 0)) {
      return null;
    }
    return pieceLines(row) * lineHeight;
  }

  // The rows the page may give its long echoes together: a share of the
  // height the browser can lay out (`limit`, as measured on the page), so
  // that what follows them, the field among it, stays within the page; the
  // rest is room for the prompts, the banners and the runs. Null while
  // nothing can be measured.
  const echoShare = 0.75;
  function rowBudget(limit, lineHeight) {
    if (!(limit > 0 && lineHeight > 0)) {
      return null;
    }
    return Math.floor(limit * echoShare / lineHeight);
  }

  // The rows each long echo may take, from the rows each needs and those
  // the page has for them all: every one whole where all fit (Infinity);
  // else the shorter ones whole and the rest an equal share of what is
  // left, as water fills a row of glasses.
  function shares(needs, total) {
    const caps = needs.map(() => Infinity);
    const order = needs.map((_, i) => i).sort((a, b) => needs[a] - needs[b]);
    let left = total;
    order.forEach((i, k) => {
      const even = left / (order.length - k);
      if (needs[i] > even) {
        caps[i] = Math.floor(even);
      }
      left -= Math.min(needs[i], even);
    });
    return caps;
  }

  // An echo's parts as the screen shows it, each a range of the text
  // ({ from, to, kind }): "inline" pieces that flow with the text around
  // them, "block" pieces that the browser lays out only when seen, and, for
  // an echo longer than the rows it may take, one "left-out" range that a
  // line saying so stands for, between its start and its end. `at` is
  // { columns, column, rows }: the characters a row holds, the column the
  // echo starts at, and the rows it may take (Infinity for all). Every
  // block is whole rows and starts a row, so the text breaks its rows where
  // one continuous line would: the first piece, inline, fills the row the
  // echo starts on and the rows that do not make a whole block; the last,
  // inline, is the last row, so that what follows the echo stays on that
  // row, and the last block is next to it. An echo no longer than a piece
  // is one inline piece. No part ends between the halves of a surrogate
  // pair, which would show as two broken characters.
  function pieces(text, at) {
    const n = text.length;
    const row = Math.max(1, Math.floor(at.columns));
    // The rest of the row the echo starts on.
    const first = (row - at.column % row) % row;
    if (n <= pieceLength || n <= first + row) {
      return n === 0 ? [] : [{ from: 0, to: n, kind: "inline" }];
    }
    const lines = pieceLines(row);
    const block = lines * row;
    const last = (n - first - 1) % row + 1;
    // The whole rows between the first and the last.
    const full = (n - first - last) / row;
    const whole = (end) => (charBefore(text, end + 1) === 2 ? end + 1 : end);
    const parts = [];
    let from = 0;
    const part = (to, kind) => {
      const end = whole(to);
      if (end > from) {
        parts.push({ from, to: end, kind });
        from = end;
      }
    };
    const blocks = (count) => {
      for (let i = 0; i < count; ++i) {
        part(from + block, "block");
      }
    };
    // Shortened, it keeps as many blocks at each end as its rows allow,
    // with its first row, its last and the line between them; at least
    // one block each.
    const each = Math.max(1, Math.floor((at.rows - 3) / 2 / lines));
    // Past its rows, the blocks kept leave something out, unless there are
    // too few rows for one block each.
    // Stryker disable next-line ArithmeticOperator: unless raised to one, each block kept takes rows that the echo has more of, so a smaller product leaves something out as well
    if (1 + full + 1 > at.rows && 2 * each * lines < full) {
      part(first, "inline");
      blocks(each);
      parts.push({ from, to: whole(n - last - each * block), kind: "left-out" });
      from = parts[parts.length - 1].to;
    } else {
      part(first + (full % lines) * row, "inline");
    }
    blocks(Math.floor((n - last - from) / block));
    part(n, "inline");
    return parts;
  }

  // A number as the page writes it: 12,345,678.
  const grouped = (n) => String(n).replace(/\B(?=(\d{3})+$)/g, ",");

  // The line that stands for the part of an echo left out, `count`
  // characters (as a reader counts them): how many, and that a copy still
  // holds them.
  function leftOutLine(count) {
    return `[${grouped(count)} characters not shown; a copy holds them all]`;
  }

  // Characters as a reader counts them: user-perceived characters (extended
  // grapheme clusters), so "e" with a combining accent, a flag or an emoji
  // family is one. Intl.Segmenter counts them exactly but takes seconds for
  // a long paste, and so does a regular expression of marks over
  // megabytes. So: text below U+0300 (no marks, no pairs) is counted by its
  // length; text with none of the rarer joining characters (ZWJ, emoji,
  // regional indicators, Hangul jamo, CR) by a loop that counts code points
  // and leaves out marks, from a table; and the rest by one regular
  // expression that matches a cluster the way Unicode's rules do for those
  // cases. Indic conjuncts (Unicode 15.1) count as their parts.
  // Stryker disable next-line Regex: a quick way only; a text it leaves is counted to the same count below
  const simpleText = /^[^\r\u0300-\uffff]*$/;  // eslint-disable-line no-misleading-character-class -- a range of code points, not a combined character
  // Stryker disable next-line Regex: a text it takes needlessly is counted by the cluster pattern, which counts any text exactly
  const rareText = /\u200d|[\r\u1100-\u11ff\ua960-\ua97f\ud7b0-\ud7ff]|\p{RI}|\p{Extended_Pictographic}/u;
  const markPattern = "\\p{M}|\\u200c|\\uff9e|\\uff9f|[\\u{e0020}-\\u{e007f}]|\\p{Emoji_Modifier}";
  const mark = new RegExp(`^(?:${markPattern})$`, "u");
  const extend = `(?:${markPattern})`;
  const cluster = new RegExp("(?:\\r\\n|\\p{RI}{2}" +
    `|\\p{Extended_Pictographic}${extend}*(?:\\u200d\\p{Extended_Pictographic}${extend}*)*` +
    "|[\\u1100-\\u115f\\ua960-\\ua97f]*[\\uac00-\\ud7a3]?[\\u1160-\\u11ff\\ud7b0-\\ud7ff]+" +
    `|[\\u1100-\\u115f\\ua960-\\ua97f]+[\\uac00-\\ud7a3]?|[\\s\\S])(?:${extend}|\\u200d)*`, "gu");
  let bmpMarks = null;  // 1 for each BMP mark; made when first needed
  function readerLength(text) {
    // Stryker disable next-line ConditionalExpression,BlockStatement: a quick way only; the loop below counts such a text the same
    if (simpleText.test(text)) {
      return text.length;
    }
    // Stryker disable next-line ConditionalExpression: the cluster pattern counts any text exactly, only slower
    if (rareText.test(text)) {
      return text.replace(cluster, ".").length;
    }
    // Stryker disable next-line ConditionalExpression: the table made again is the same table
    if (bmpMarks === null) {
      bmpMarks = new Uint8Array(0x10000);
      // Stryker disable next-line EqualityOperator: U+D800 is a surrogate, no mark
      for (let c = 0x300; c < 0xd800; ++c) {
        bmpMarks[c] = mark.test(String.fromCharCode(c)) ? 1 : 0;
      }
      // Stryker disable next-line EqualityOperator: a typed array ignores a write past its end
      for (let c = 0xe000; c < 0x10000; ++c) {
        bmpMarks[c] = mark.test(String.fromCharCode(c)) ? 1 : 0;
      }
    }
    let count = 0;
    for (let i = 0; i < text.length; ++i) {
      const c = text.charCodeAt(i);
      let isMark = bmpMarks[c] === 1;
      const next = text.charCodeAt(i + 1);  // NaN past the end: no surrogate
      if (c >= 0xd800 && c <= 0xdbff && next >= 0xdc00 && next <= 0xdfff) {
        isMark = mark.test(String.fromCodePoint(text.codePointAt(i)));
        ++i;
      }
      // A mark at the start stands alone.
      if (!isMark || count === 0) {
        ++count;
      }
    }
    return count;
  }

  // A long echo, or a long held line, is announced by its length rather
  // than read out. Returns null for one short enough to be read.
  const spokenLength = 4000;
  function spoken(entry) {
    const text = entry.endsWith("\n") ? entry.slice(0, -1) : entry;
    // A cluster is at least one code unit: no shorter text can be long.
    // Stryker disable next-line ConditionalExpression,EqualityOperator,BlockStatement: a quick way only; such a text has at most that many characters, as the count below finds
    if (text.length <= spokenLength) {
      return null;
    }
    const length = readerLength(text);
    if (length <= spokenLength) {
      return null;
    }
    return `answer of ${grouped(length)} characters`;
  }

  // Why a run ended, as a screen reader hears it before the end message:
  // the result block's line, when the program wrote the block after it took
  // the last line (a read that failed, the end of input, or a closing answer
  // on the same line as the last one), since then the user has not seen it
  // announced yet. Empty when the block came before the last line taken.
  // `before` is the program's state when it took that line, `state` its
  // last.
  function endReason(before, state) {
    return state.result !== before.result ? state.result : "";
  }

  // What a copy holds: the selected text of each piece of the console, in
  // order. A piece that starts a block (a screen, an end message) starts a
  // line; the rest continue the text before them.
  function copyText(selected) {
    let out = "";
    for (const { text, block } of selected) {
      if (text === "") {
        continue;
      }
      if (block && out !== "" && !out.endsWith("\n")) {
        out += "\n";
      }
      out += text;
    }
    return out;
  }

  return { Input, Program, Line, fieldLength, historyLength, ctrlD, paste, lineKey, selectAll, belongsInField,
    pieces, pieceLength, pieceLines, columns, blockHeight, rowBudget, shares, leftOutLine, readerLength, spoken,
    endReason, copyText };
})();

// Stryker disable next-line ConditionalExpression: Stryker's mutants are switched on through node's process, which the test that loads this as the page does (a script in a context without module) cannot give; the hand list's page-logic-module-assumed tries it
if (typeof module === "object") {
  module.exports = TrenvikConsole;
}
