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
      this.line = null; // the bytes of the entry being read
      this.offset = 0;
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
      if (entry === null || entry === undefined) {
        return null;
      }
      this.line = encoder.encode(entry);
      this.offset = 0;
      return entry;
    }

    // The next piece of the entry being read, at most `capacity` bytes.
    chunk(capacity) {
      const n = Math.min(capacity, this.line.length - this.offset);
      const piece = this.line.subarray(this.offset, this.offset + n);
      this.offset += n;
      if (this.offset === this.line.length) {
        this.line = null;
      }
      return piece;
    }

    // Lines still queued when the program ends are nobody's: a terminal
    // hands them to whatever comes next, and nothing comes next here.
    drop() {
      this.queue.length = 0;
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
    const lines = (before + text).split(/\r\n|\r|\n/);
    const rest = lines.pop();
    return { lines, rest };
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
  // as in a Windows console; Ctrl+U, as in a terminal), or null.
  function lineKey(key) {
    if (key.isComposing) {
      return null;
    }
    if (isCtrlLetter(key, "d")) {
      return "end";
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
    if (field && field.value !== "" && !(field.start === 0 && field.end === field.value.length)) {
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

  // The field is named after the question asked now: the last prompt on the
  // last line that is not empty, without its colon. Several prompts share a
  // line when one line answered several questions ("Minutes: Seconds: "),
  // and the last of them is the one asked. The end of what the program
  // wrote is enough for that; the echoes are left out, since a line handed
  // over without a line end stands after the prompt it answers.
  const tailLength = 400;
  function tail(before, text) {
    return (before + text.slice(-tailLength)).slice(-tailLength);
  }
  function label(screenTail) {
    const lines = screenTail.split("\n").map((l) => l.trim()).filter((l) => l !== "");
    const last = (lines.length ? lines[lines.length - 1] : "").replace(/:$/, "");
    return last.slice(last.lastIndexOf(": ") + 1).trim() || "Answer";
  }

  // An echo is shown in pieces: the browser lays out a very long one only
  // where it is seen.
  const pieceLength = 16384;
  function pieces(text) {
    const out = [];
    for (let at = 0; at < text.length; at += pieceLength) {
      out.push(text.slice(at, at + pieceLength));
    }
    return out;
  }

  // How many lines a full piece takes at `columns` characters a line: the
  // size the browser assumes for a piece it has not laid out.
  function pieceLines(columns) {
    return Math.ceil(pieceLength / Math.max(1, Math.floor(columns)));
  }

  // The height of a full piece in a console `width` wide, from one
  // character's width and a line's height as measured on the page; null
  // while nothing can be measured (a page not shown). A line holds as many
  // whole characters as fit: a width that is a whole number of them, give
  // or take the rounding of the measure, holds that many.
  function blockHeight(width, charWidth, lineHeight) {
    if (!(charWidth > 0 && lineHeight > 0 && width > 0)) {
      return null;
    }
    return pieceLines(width / charWidth + 1e-3) * lineHeight;
  }

  // A long echo is announced by its length rather than read out. Returns
  // null for one short enough to be read.
  const spokenLength = 4000;
  function spoken(entry) {
    const text = entry.endsWith("\n") ? entry.slice(0, -1) : entry;
    if (text.length <= spokenLength) {
      return null;
    }
    const pairs = text.match(/[\uD800-\uDBFF][\uDC00-\uDFFF]/g);
    const count = String(text.length - (pairs ? pairs.length : 0));
    return `answer of ${count.replace(/\B(?=(\d{3})+$)/g, ",")} characters`;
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

  return { Input, ctrlD, paste, lineKey, selectAll, belongsInField, tail, label, pieces, pieceLength,
    pieceLines, blockHeight, spoken, copyText };
})();

if (typeof module === "object") {
  module.exports = TrenvikConsole;
}
