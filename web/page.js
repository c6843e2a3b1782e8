// The page's side of the console: a screen that shows what the program
// writes, and an answer field, where a terminal's cursor would stand, whose
// lines the program reads. Lines entered before the program asks wait in
// order, as typed-ahead input does in a terminal; each is echoed, with its
// line end, when the program takes it. When the program ends its run stays
// on the page; Run again starts a new one below it.
//
// The build inlines this file into the page (see seal_page.js), where the
// Content-Security-Policy allows it by its hash.
/* global createTrenvik */
"use strict";
(() => {
  const body = document.body;
  const runs = document.getElementById("runs");
  const current = document.getElementById("current");
  const screen = document.getElementById("screen");
  const form = document.getElementById("prompt");
  const answer = document.getElementById("answer");
  const label = document.getElementById("answer-label");
  const ended = document.getElementById("ended");
  const endedMessage = document.getElementById("ended-message");
  const again = document.getElementById("again");
  const failed = document.getElementById("failed");
  const encoder = new TextEncoder();

  let run = null;  // the state of the run on the screen

  function newRun() {
    return {
      queue: [],           // lines entered and not yet taken; null: end of input
      line: null,          // the bytes of the line being read
      offset: 0,
      waiting: null,       // resolves the program's wait for a line
      decoders: new Map(), // per channel, for characters split across writes
      lastYield: performance.now(),
      yields: 0,
      tail: "",            // the end of what the screen shows
      over: false,         // the program has ended
    };
  }

  // Shows text at the end of the screen. An echo goes in its own span, which
  // may break anywhere, so that a long answer starts on its prompt's line. A
  // very long echo (a pasted answer of megabytes) puts all but its start in
  // blocks that the browser lays out only when they scroll into view; laid
  // out at once it would freeze the page for a second. Its lines may then
  // also break at the blocks' edges; a copy never has those breaks (see the
  // copy handler).
  const longText = 16384;
  function show(text, echo) {
    if (text === "") {
      return;
    }
    if (!echo) {
      screen.append(document.createTextNode(text));
    } else {
      const start = document.createElement("span");
      start.className = "echo";
      start.textContent = text.slice(0, longText);
      const pieces = document.createDocumentFragment();
      pieces.append(start);
      for (let at = longText; at < text.length; at += longText) {
        const block = document.createElement("span");
        block.className = "echo long";
        block.textContent = text.slice(at, at + longText);
        pieces.append(block);
      }
      screen.append(pieces);
    }
    run.tail = (run.tail + text.slice(-tailLength)).slice(-tailLength);
  }

  // The field is named after the question asked now: the last prompt on the
  // last line that is not empty, without its colon. Several prompts share a
  // line when one line answered several questions ("Minutes: Seconds: "),
  // and the last of them is the one asked. The end of the screen is enough
  // for that, however long an echoed answer was.
  const tailLength = 400;
  function labelForWait() {
    const lines = run.tail.split("\n").map((l) => l.trim()).filter((l) => l !== "");
    const last = (lines.length ? lines[lines.length - 1] : "").replace(/:$/, "");
    label.textContent = last.slice(last.lastIndexOf(": ") + 1).trim() || "Answer";
  }

  function setState() {
    if (run.over) {
      return;
    }
    body.dataset.state = run.waiting && run.queue.length === 0 ? "waiting" : "running";
  }

  // Takes the next entered line: echoes it and makes it the one read.
  function takeLine() {
    const entry = run.queue.shift();
    if (entry === null) {
      return false;
    }
    show(entry + "\n", true);
    run.line = encoder.encode(entry + "\n");
    run.offset = 0;
    return true;
  }

  // The next piece of the line being read, at most `capacity` bytes.
  function nextChunk(capacity) {
    const n = Math.min(capacity, run.line.length - run.offset);
    const chunk = run.line.subarray(run.offset, run.offset + n);
    run.offset += n;
    if (run.offset === run.line.length) {
      run.line = null;
    }
    return chunk;
  }

  // A long answer arrives in many chunks; between them the page gets the
  // event loop back now and then, so it stays responsive. The body's
  // data-yields counts, in this run, the returns that came while a line was
  // still being read, for the tests and for anyone who wonders why a long
  // paste takes the time it takes.
  async function breathe() {
    if (performance.now() - run.lastYield > 8) {
      const thisRun = run;
      await new Promise((resolve) => setTimeout(() => {
        if (thisRun.line !== null) {
          thisRun.yields += 1;
          body.dataset.yields = String(thisRun.yields);
        }
        resolve();
      }, 0));
      run.lastYield = performance.now();
    }
  }

  const nothing = new Uint8Array(0);  // the end of input

  function keepFieldInView() {
    answer.scrollIntoView({ block: "nearest" });
  }

  function page(thisRun) {
    return {
      async readChunk(capacity) {
        if (thisRun !== run || run.over) {
          return nothing;
        }
        if (run.line === null) {
          if (run.queue.length === 0) {
            labelForWait();
            await new Promise((resolve) => {
              run.waiting = resolve;
              setState();
              keepFieldInView();
            });
            run.waiting = null;
          }
          if (!takeLine()) {
            setState();
            return nothing;
          }
          setState();
        } else {
          await breathe();
        }
        return nextChunk(capacity);
      },
      write(channel, bytes) {
        if (thisRun !== run) {
          return;
        }
        if (!run.decoders.has(channel)) {
          run.decoders.set(channel, new TextDecoder());
        }
        show(run.decoders.get(channel).decode(bytes, { stream: true }), false);
        keepFieldInView();
      },
      ended(status) {
        if (thisRun !== run) {
          return;
        }
        // Lines still queued are not the program's any more: a terminal
        // hands them to whatever comes next, and nothing comes next here.
        run.over = true;
        run.queue.length = 0;
        body.dataset.state = "ended";
        body.dataset.exitStatus = String(status);
        form.hidden = true;
        ended.hidden = false;
        // Set once the region is shown, so that it is announced. The focus
        // goes to the message, where a stray Enter does nothing; Run again
        // is a deliberate click, or Tab and Enter.
        endedMessage.textContent = status === 0
          ? "The program has ended."
          : "The program has ended with exit status " + status + ".";
        endedMessage.focus({ preventScroll: true });
        ended.scrollIntoView({ block: "nearest" });
      },
      // The runtime's own troubles (pre.js hands it a failed start).
      failed(reason) {
        if (thisRun === run) {
          fail(reason);
        }
      },
    };
  }

  // A start that fails says why on the page, and leaves no field to type in.
  function fail(reason) {
    if (run) {
      run.over = true;
    }
    const noWasm = typeof WebAssembly !== "object" ||
      (reason instanceof Error && reason.name === "CompileError");
    body.dataset.state = "failed";
    form.hidden = true;
    failed.hidden = false;
    failed.textContent = (noWasm
      ? "The calculator needs WebAssembly, which this browser does not run or does not allow here."
      : "The calculator could not start.") + (reason ? " " + String(reason) : "");
  }

  function enter(entry) {
    if (run.over) {
      return;
    }
    run.queue.push(entry);
    if (run.waiting) {
      run.waiting();
    }
    setState();
  }

  form.addEventListener("submit", (event) => {
    event.preventDefault();
    const entry = answer.value;
    answer.value = "";
    enter(entry);
  });

  // A paste is typed: the text replaces the selection, then each complete
  // line, the field's text before the caret included, is entered in order.
  // What follows the last line end stays in the field, before the text that
  // was after the caret. LF, CRLF and CR all end a line.
  answer.addEventListener("paste", (event) => {
    const text = event.clipboardData?.getData("text/plain") ?? "";
    if (!/[\r\n]/.test(text)) {
      return;  // one line: the browser's own paste does the same
    }
    event.preventDefault();
    const value = answer.value;
    const after = value.slice(answer.selectionEnd);
    const lines = (value.slice(0, answer.selectionStart) + text).split(/\r\n|\r|\n/);
    const rest = lines.pop();
    answer.value = rest + after;
    answer.setSelectionRange(rest.length, rest.length);
    for (const line of lines) {
      enter(line);
    }
  });

  // Ctrl+D on an empty line ends the input, as in a terminal; on a line
  // with text it does nothing, and never the browser's own Ctrl+D. The key
  // is the layout's D, whatever the case; only a layout without Latin
  // letters falls back to the key where D is on a US keyboard. AltGr comes
  // as Ctrl+Alt, so Alt (and Meta) are not Ctrl+D.
  function isCtrlD(event) {
    if (!event.ctrlKey || event.altKey || event.metaKey) {
      return false;
    }
    if (/^[a-z]$/i.test(event.key)) {
      return event.key === "d" || event.key === "D";
    }
    return event.code === "KeyD";
  }
  answer.addEventListener("keydown", (event) => {
    if (isCtrlD(event)) {
      event.preventDefault();
      if (answer.value === "") {
        enter(null);
      }
    }
  });

  // A click or tap on the console gives the field the keyboard back, unless
  // it selected text, which stays selected for copying. A click inside a
  // selection clears it only after the click's own handlers, so the check
  // waits for that.
  document.getElementById("console").addEventListener("click", (event) => {
    if (event.target.closest("button, input")) {
      return;
    }
    setTimeout(() => {
      if (!form.hidden && window.getSelection().isCollapsed) {
        answer.focus({ preventScroll: true });
      }
    }, 0);
  });

  // A copy of a screen, or of part of one, is exactly its text: the blocks
  // of a long echo would otherwise add line ends that were never typed.
  document.addEventListener("copy", (event) => {
    const selection = window.getSelection();
    if (selection.rangeCount === 0 || selection.isCollapsed) {
      return;
    }
    const ranges = [];
    for (let i = 0; i < selection.rangeCount; ++i) {
      const range = selection.getRangeAt(i);
      const node = range.commonAncestorContainer;
      const element = node.nodeType === Node.ELEMENT_NODE ? node : node.parentElement;
      if (!element?.closest("#console pre")) {
        return;
      }
      ranges.push(range);
    }
    event.preventDefault();
    event.clipboardData.setData("text/plain", ranges.map((r) => r.toString()).join(""));
  });

  // Keeps the run that has ended above the new one, as plain text: its
  // screen and its end message, with no button.
  function keepEarlierRun() {
    const earlier = document.createElement("div");
    earlier.className = "run";
    const text = document.createElement("pre");
    text.className = "screen";
    text.append(...screen.childNodes);
    const message = document.createElement("p");
    message.textContent = endedMessage.textContent;
    earlier.append(text, message);
    runs.append(earlier);
  }

  function start() {
    if (run) {
      keepEarlierRun();
    }
    run = newRun();
    const thisRun = run;
    screen.replaceChildren();
    delete body.dataset.exitStatus;
    delete body.dataset.yields;
    body.dataset.state = "running";
    ended.hidden = true;
    endedMessage.textContent = "";
    form.hidden = false;
    label.textContent = "Answer";
    answer.value = "";
    current.scrollIntoView({ block: "start" });
    answer.focus({ preventScroll: true });
    if (typeof WebAssembly !== "object") {
      fail("");
      return;
    }
    try {
      createTrenvik({ trenvikPage: page(thisRun) }).catch((reason) => {
        if (thisRun === run) {
          fail(reason);
        }
      });
    } catch (reason) {
      fail(reason);
    }
  }

  again.addEventListener("click", start);
  start();
})();
