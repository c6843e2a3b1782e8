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
  // A range of code points, not a combined character:
  // eslint-disable-next-line no-misleading-character-class
  const simpleText = /^[^\r\u0300-\uffff]*$/;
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
    if (simpleText.test(text)) {
      return text.length;
    }
    if (rareText.test(text)) {
      return text.replace(cluster, ".").length;
    }
    if (bmpMarks === null) {
      bmpMarks = new Uint8Array(0x10000);
      for (let c = 0x300; c < 0xd800; ++c) {
        bmpMarks[c] = mark.test(String.fromCharCode(c)) ? 1 : 0;
      }
      for (let c = 0xe000; c < 0x10000; ++c) {
        bmpMarks[c] = mark.test(String.fromCharCode(c)) ? 1 : 0;
      }
    }
    let count = 0;
    for (let i = 0; i < text.length; ++i) {
      const c = text.charCodeAt(i);
      let isMark = bmpMarks[c] === 1;
      const next = i + 1 < text.length ? text.charCodeAt(i + 1) : 0;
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
    if (text.length <= spokenLength) {
      return null;
    }
    const length = readerLength(text);
    if (length <= spokenLength) {
      return null;
    }
    return `answer of ${String(length).replace(/\B(?=(\d{3})+$)/g, ",")} characters`;
  }

  // Why a run ended early, in the program's own words: the lines of the
  // last block framed by rules (a line of one character repeated, as
  // "****") in what it wrote after its last read. Empty when there is no
  // such block, so nothing else of the screen is read out instead.
  function endReason(written) {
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

  return { Input, ctrlD, paste, lineKey, belongsInField, tail, label, pieces, pieceLength,
    pieceLines, readerLength, spoken, endReason, copyText };
})();

if (typeof module === "object") {
  module.exports = TrenvikConsole;
}
