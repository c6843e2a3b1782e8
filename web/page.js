// The page's side of the console: a screen that shows what the program
// writes, and an answer field, where a terminal's cursor would stand, whose
// lines the program reads. The console's rules (console_logic.js) decide
// what a key, a paste and a copy do; this file ties them to the page and to
// the program. When the program ends its run stays on the page; Run again
// starts a new one below it.
//
// The build inlines this file, after console_logic.js, into the page (see
// seal_page.js), where the Content-Security-Policy allows it by its hash.
/* global createTrenvik, TrenvikConsole */
"use strict";
(() => {
  const logic = TrenvikConsole;
  const body = document.body;
  const runs = document.getElementById("runs");
  const current = document.getElementById("current");
  const screen = document.getElementById("screen");
  const held = document.getElementById("held");
  const form = document.getElementById("prompt");
  const answer = document.getElementById("answer");
  const label = document.getElementById("answer-label");
  const hint = document.getElementById("hint");
  const spoken = document.getElementById("spoken");
  const ended = document.getElementById("ended");
  const endedMessage = document.getElementById("ended-message");
  const again = document.getElementById("again");
  const failed = document.getElementById("failed");

  let run = null;  // the state of the run on the screen

  function newRun() {
    return {
      input: new logic.Input(),
      waiting: null,       // resolves the program's wait for a line
      decoders: new Map(), // per channel, for characters split across writes
      lastYield: performance.now(),
      yields: 0,
      tail: "",            // the end of what the program wrote
      sinceRead: "",       // what the program wrote since it last took a line
      written: [],         // the screen's parts of it
      batch: null,         // where the screen's text of this task goes
      held: "",            // the start of the line being typed, kept out of the field
      over: false,         // the program has ended
    };
  }

  // An echo, or the held start of a line, as pieces: each may break
  // anywhere, so that a long answer starts on its prompt's line, and those
  // between the first and the last are blocks that the browser lays out
  // only when they scroll into view; laid out at once, megabytes would
  // freeze the page. The last one is inline, so that what follows a line
  // without a line end, the field among it, stays on its line.
  //
  function screenPart(text, className) {
    const span = document.createElement("span");
    if (className) {
      span.className = className;
    }
    span.textContent = text;
    return span;
  }

  // What the screen gets in one task (an echo and the prompt after it) goes
  // in one element that is an object of its own in the accessibility tree
  // (code, the program's text; a span is not): Chromium merges the text of
  // plain spans and text nodes into one, and reports each new line as the
  // whole log taken out and put back, which a screen reader reads again
  // from the top. As an object of its own, only the new text is announced,
  // in one piece and in order.
  function addToScreen(thisRun, node) {
    if (thisRun.batch === null) {
      thisRun.batch = document.createElement("code");
      screen.append(thisRun.batch);
      setTimeout(() => { thisRun.batch = null; }, 0);
    }
    thisRun.batch.append(node);
  }
  function echoPieces(text) {
    const pieces = document.createDocumentFragment();
    const all = logic.pieces(text);
    all.forEach((piece, i) => {
      pieces.append(screenPart(piece, i === 0 || i === all.length - 1 ? "echo" : "echo long"));
    });
    // A long one is announced by its length, not read out.
    const short = logic.spoken(text);
    if (short !== null) {
      for (const piece of pieces.children) {
        piece.setAttribute("aria-hidden", "true");
      }
    }
    return { pieces, short };
  }

  // Shows text at the end of the screen. A long echo is announced by its
  // length, not read out.
  function show(text, echo) {
    if (text === "") {
      return;
    }
    if (!echo) {
      const part = screenPart(text);
      addToScreen(run, part);
      run.sinceRead += text;
      run.written.push(part);
      // The label is named from what the program wrote: an echo is the
      // user's, and one handed over without a line end (Ctrl+D) would
      // stand after the prompt it answers.
      run.tail = logic.tail(run.tail, text);
    } else {
      const { pieces, short } = echoPieces(text);
      if (short !== null) {
        spoken.textContent = short;
      }
      addToScreen(run, pieces);
      run.sinceRead = "";
      run.written = [];
    }
  }

  // The start of the line being typed that is too long for the field: shown
  // before it, as the echo will be, and summarised as a long echo is.
  function setHeld(text) {
    run.held = text;
    const { pieces, short } = echoPieces(text);
    held.replaceChildren(pieces);
    if (short !== null) {
      spoken.textContent = short;
    }
  }
  function dropLastHeld() {
    const chars = [...run.held.slice(-2)];
    const drop = chars[chars.length - 1].length;
    run.held = run.held.slice(0, -drop);
    const last = held.lastElementChild;
    last.textContent = last.textContent.slice(0, -drop);
    if (last.textContent === "") {
      last.remove();
      held.lastElementChild?.classList.remove("long");
    }
  }

  // The long echo's blocks get the height of their lines at the console's
  // width, so the page's height stays about right while they are not laid
  // out.
  function sizeBlocks() {
    const probe = document.createElement("span");
    probe.className = "echo";
    probe.textContent = "0".repeat(64);
    screen.append(probe);
    const width = probe.getBoundingClientRect().width / 64;
    probe.remove();
    if (width > 0) {
      current.parentElement.style.setProperty("--echo-block-lines",
        String(logic.pieceLines(current.clientWidth / width)));
    }
  }

  function labelForWait() {
    label.textContent = logic.label(run.tail);
  }

  function setState() {
    if (run.over) {
      return;
    }
    body.dataset.state = run.waiting && run.input.pending === 0 ? "waiting" : "running";
  }

  // A long answer arrives in many chunks; between them the page gets the
  // event loop back now and then, so it stays responsive. The body's
  // data-yields counts, in this run, the returns that came while a line was
  // still being read, for the tests and for anyone who wonders why a long
  // paste takes the time it takes.
  async function breathe(thisRun) {
    if (performance.now() - thisRun.lastYield > 8) {
      await new Promise((resolve) => setTimeout(() => {
        if (thisRun.input.reading) {
          thisRun.yields += 1;
          body.dataset.yields = String(thisRun.yields);
        }
        resolve();
      }, 0));
      thisRun.lastYield = performance.now();
    }
  }

  const nothing = new Uint8Array(0);  // the end of input

  function keepFieldInView() {
    answer.scrollIntoView({ block: "nearest" });
  }

  function page(thisRun) {
    return {
      async readChunk(capacity) {
        if (thisRun.over) {
          return nothing;
        }
        if (!thisRun.input.reading) {
          if (thisRun.input.pending === 0) {
            labelForWait();
            await new Promise((resolve) => {
              thisRun.waiting = resolve;
              setState();
              keepFieldInView();
            });
            thisRun.waiting = null;
            if (thisRun.over) {
              return nothing;
            }
          }
          const entry = thisRun.input.take();
          if (entry === null) {
            setState();
            return nothing;
          }
          show(entry, true);
          setState();
        } else {
          await breathe(thisRun);
        }
        return thisRun.input.chunk(capacity);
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
        run.over = true;
        run.input.drop();
        body.dataset.state = "ended";
        body.dataset.exitStatus = String(status);
        form.hidden = true;
        setHeld("");
        ended.hidden = false;
        const message = status === 0
          ? "The program has ended."
          : "The program has ended with exit status " + status + ".";
        // A run that ends without a last read (a failed read, the end of
        // input) wrote the rest of its screen at once: prompts never asked,
        // the closing banner. A screen reader hears only why it ended, the
        // result block's words, then the message. Those parts came in this
        // same task, so they leave the accessibility tree before any of it
        // was announced; they stay on the screen and in a copy.
        const reason = logic.endReason(run.sinceRead);
        if (reason !== "") {
          for (const part of run.written) {
            part.setAttribute("aria-hidden", "true");
          }
          spoken.textContent = reason + " " + message;
        }
        // The message is named by itself alone (Firefox ignores an element's
        // reference to itself in aria-labelledby). The focus goes to it,
        // where a stray Enter does nothing; Run again is a deliberate click,
        // or Tab and Enter.
        endedMessage.textContent = message;
        endedMessage.setAttribute("aria-label", message);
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

  // A start that fails says why on the page, and leaves no field to type in
  // and no hint about keys.
  function fail(reason) {
    if (run) {
      run.over = true;
    }
    const noWasm = typeof WebAssembly !== "object" ||
      (reason instanceof Error && reason.name === "CompileError");
    body.dataset.state = "failed";
    form.hidden = true;
    hint.hidden = true;
    // Only the reason: no field's label, no empty console.
    label.hidden = true;
    current.hidden = true;
    failed.hidden = false;
    failed.textContent = (noWasm
      ? "The calculator needs WebAssembly, which this browser does not run or does not allow here."
      : "The calculator could not start.") + (reason ? " " + String(reason) : "");
  }

  function enter(entry) {
    if (run.over) {
      return;
    }
    run.input.enter(entry);
    if (run.waiting) {
      run.waiting();
    }
    setState();
  }

  // The line being typed: the held start, then the field.
  function typedLine() {
    return run.held + answer.value;
  }
  function clearLine() {
    setHeld("");
    answer.value = "";
  }

  form.addEventListener("submit", (event) => {
    event.preventDefault();
    const entry = typedLine() + "\n";
    clearLine();
    enter(entry);
  });

  // Every paste is typed by the page (see console_logic.js). What stays
  // unentered goes in the field when it is short; a longer one is held
  // before the field, since a field of megabytes freezes the page.
  const fieldLength = 1000;
  function typePaste(text) {
    const caret = answer.selectionStart ?? answer.value.length;
    const after = answer.value.slice(answer.selectionEnd ?? answer.value.length);
    const { lines, rest } = logic.paste(run.held + answer.value.slice(0, caret), text);
    if (rest.length + after.length <= fieldLength) {
      setHeld("");
      answer.value = rest + after;
      answer.setSelectionRange(rest.length, rest.length);
    } else {
      setHeld(rest);
      answer.value = after;
      answer.setSelectionRange(0, 0);
    }
    for (const line of lines) {
      enter(line + "\n");
    }
    keepFieldInView();
  }
  document.addEventListener("paste", (event) => {
    if (form.hidden) {
      return;
    }
    event.preventDefault();
    if (event.target !== answer) {
      answer.focus({ preventScroll: true });
      answer.setSelectionRange(answer.value.length, answer.value.length);
    }
    typePaste(event.clipboardData?.getData("text/plain") ?? "");
  });

  // The line keys, in the field: Ctrl+D, Esc and Ctrl+U; Backspace at the
  // field's start takes back the held text's last character.
  answer.addEventListener("keydown", (event) => {
    const what = logic.lineKey(event);
    if (what === "clear") {
      event.preventDefault();
      clearLine();
    } else if (event.key === "Backspace" && run.held !== "" && !event.ctrlKey && !event.altKey &&
               answer.selectionStart === 0 && answer.selectionEnd === 0) {
      event.preventDefault();
      dropLastHeld();
    }
  });

  // Ctrl+D is the page's while the program runs, wherever the focus is, and
  // never the browser's own (a bookmark); after the end it is the
  // browser's again.
  window.addEventListener("keydown", (event) => {
    if (logic.lineKey(event) !== "end" || !run || run.over) {
      return;
    }
    event.preventDefault();
    if (!form.hidden) {
      const entry = logic.ctrlD(typedLine());
      clearLine();
      enter(entry);
    }
  }, { capture: true });

  // The keyboard stays with the program: a key meant for the field, pressed
  // with the focus elsewhere on the page (after a click on the text, or a
  // copy), goes to the field. Focusing it during the keydown is enough for
  // the key to land there.
  document.addEventListener("keydown", (event) => {
    if (form.hidden || event.target === answer || event.defaultPrevented ||
        event.target.closest?.("button, input, a, [contenteditable]") ||
        !logic.belongsInField(event)) {
      return;
    }
    answer.focus({ preventScroll: true });
  });

  // A click or tap anywhere but on a control gives the field the keyboard
  // back, unless it selected text, which stays selected for copying. A
  // click inside a selection clears it only after the click's own
  // handlers, so the check waits for that.
  document.addEventListener("click", (event) => {
    if (event.target.closest?.("button, input, a, label")) {
      return;
    }
    setTimeout(() => {
      if (!form.hidden && window.getSelection().isCollapsed) {
        answer.focus({ preventScroll: true });
      }
    }, 0);
  });

  // A copy is exactly the text written and typed: the screens, the held
  // line and the end messages, in order, and nothing else. The blocks of a
  // long echo would otherwise add line ends that were never typed.
  function copyPieces() {
    const pieces = [];
    for (const earlier of runs.children) {
      pieces.push([earlier.querySelector("pre"), true], [earlier.querySelector("p"), true]);
    }
    pieces.push([screen, true], [held, false], [endedMessage, true]);
    return pieces;
  }
  document.addEventListener("copy", (event) => {
    const selection = window.getSelection();
    if (selection.rangeCount === 0 || selection.isCollapsed) {
      return;
    }
    const selected = [];
    for (let i = 0; i < selection.rangeCount; ++i) {
      const range = selection.getRangeAt(i);
      for (const [element, block] of copyPieces()) {
        if (!range.intersectsNode(element)) {
          continue;
        }
        const part = document.createRange();
        part.selectNodeContents(element);
        if (range.compareBoundaryPoints(Range.START_TO_START, part) > 0) {
          part.setStart(range.startContainer, range.startOffset);
        }
        if (range.compareBoundaryPoints(Range.END_TO_END, part) < 0) {
          part.setEnd(range.endContainer, range.endOffset);
        }
        selected.push({ text: part.toString(), block });
      }
    }
    if (selected.length === 0) {
      return;
    }
    event.preventDefault();
    event.clipboardData.setData("text/plain", logic.copyText(selected));
  });

  // Keeps the run that has ended above the new one, as plain text: its
  // screen and its end message, with no button.
  function keepEarlierRun() {
    const earlier = document.createElement("div");
    earlier.className = "run";
    const text = document.createElement("pre");
    text.className = "screen";
    text.append(...screen.childNodes);
    // Out of the live log, what was kept from a screen reader at the end is
    // text to read like the rest.
    for (const part of run.written) {
      part.removeAttribute("aria-hidden");
    }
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
    held.replaceChildren();
    delete body.dataset.exitStatus;
    delete body.dataset.yields;
    body.dataset.state = "running";
    ended.hidden = true;
    endedMessage.textContent = "";
    endedMessage.removeAttribute("aria-label");
    spoken.textContent = "";
    form.hidden = false;
    label.hidden = false;
    current.hidden = false;
    label.textContent = "Answer";
    answer.value = "";
    current.scrollIntoView({ block: "start" });
    answer.focus({ preventScroll: true });
    if (typeof WebAssembly !== "object") {
      fail("");
      return;
    }
    hint.hidden = false;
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
  window.addEventListener("resize", sizeBlocks);
  // The console is shown once the script runs (start), so that where the
  // page cannot start no empty console is there; then it is measured.
  start();
  sizeBlocks();
})();
