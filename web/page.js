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
  const consoleBox = document.getElementById("console");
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

  // The run on the screen, for the handlers of the keys, pastes and drops.
  // Everything else acts on the run it is given: a run that has ended (or
  // failed) is over, and what its program still does changes nothing.
  let run = null;

  // A selection makes a block that `content-visibility: auto` skips
  // relevant again, so a select-all would lay out every block of a long
  // echo at once; and Chromium still works through the text of a selected
  // block that `content-visibility: hidden` skips. So a block's text is not
  // shown at all (its block "far", the text in it not displayed, the block
  // at its measured height) until it comes within a screen of the view,
  // and again once it leaves. The text stays in the document, so a copy of
  // a selection holds it.
  const near = new IntersectionObserver((entries) => {
    for (const entry of entries) {
      entry.target.classList.toggle("far", !entry.isIntersecting);
    }
  }, { rootMargin: "100% 0px" });

  function newRun() {
    return {
      input: new logic.Input(),
      line: new logic.Line(), // the line being typed
      waiting: null,       // resolves the program's wait for a line
      lastYield: performance.now(),
      written: [],         // the screen's parts since the program took a line
      batch: null,         // where the screen's text of this task goes
      shownHeld: "",       // the held start of the line, as shown
      over: false,         // the program has ended
    };
  }

  // An echo, or the held start of a line, as pieces: each may break
  // anywhere, so that a long answer starts on its prompt's line, and those
  // between the first and the last are blocks that the browser lays out
  // only when they scroll into view; laid out at once, megabytes would
  // freeze the page. The last one is inline, so that what follows a line
  // without a line end, the field among it, stays on its line.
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
      if (i === 0 || i === all.length - 1) {
        pieces.append(screenPart(piece, "echo"));
      } else {
        const block = document.createElement("span");
        block.className = "echo long far";
        block.append(screenPart(piece, ""));
        near.observe(block);
        pieces.append(block);
      }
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
  function show(thisRun, text, echo) {
    if (text === "") {
      return;
    }
    if (!echo) {
      const part = screenPart(text);
      addToScreen(thisRun, part);
      thisRun.written.push(part);
    } else {
      const { pieces, short } = echoPieces(text);
      if (short !== null) {
        spoken.textContent = short;
      }
      addToScreen(thisRun, pieces);
      thisRun.written = [];
    }
  }

  // The start of the line being typed that is too long for the field: shown
  // before it, as the echo will be, and summarised as a long echo is.
  // Backspace takes one character at a
  // time off megabytes, so that end is trimmed in place; when it empties
  // the last piece, the one before becomes the inline last piece.
  function showHeld(thisRun) {
    const text = thisRun.line.held;
    const shown = thisRun.shownHeld;
    if (text === shown) {
      return;
    }
    let drop = shown.length - text.length;
    if (drop > 0 && drop <= 2 && shown.startsWith(text)) {
      while (drop > 0) {
        const last = held.lastElementChild;
        const n = Math.min(drop, last.textContent.length);
        last.textContent = last.textContent.slice(0, last.textContent.length - n);
        drop -= n;
        if (last.textContent === "") {
          last.remove();
          const before = held.lastElementChild;
          if (before) {
            // A block's text is in an element of its own; inline, it is not.
            near.unobserve(before);
            before.className = "echo";
            before.replaceChildren(before.textContent);
          }
        }
      }
    } else {
      for (const piece of held.children) {
        near.unobserve(piece);
      }
      const { pieces, short } = echoPieces(text);
      held.replaceChildren(pieces);
      if (short !== null) {
        spoken.textContent = short;
      }
    }
    thisRun.shownHeld = text;
  }

  // The line being typed as its model has it: the held start, the field's
  // text and its caret or selection.
  function showLine(thisRun) {
    const line = thisRun.line;
    if (answer.value !== line.field) {
      answer.value = line.field;
    }
    answer.setSelectionRange(line.start, line.end);
    showHeld(thisRun);
  }

  // What the browser did to the field that the line does not know yet: a
  // move of the caret, or a value set by a script.
  function syncLine(thisRun) {
    const length = answer.value.length;
    thisRun.line.edited(answer.value, answer.selectionStart ?? length, answer.selectionEnd ?? length);
  }

  // The long echo's blocks, every run's, get the height of their lines at
  // the console's width, so the page's height stays right while they are
  // not laid out. A character's width is measured on a line that cannot
  // wrap: on a narrow screen one that wraps measures the screen instead.
  // Measured again whenever the width or the zoom changes.
  let sizedWidth = -1;
  function sizeBlocks() {
    const probe = document.createElement("span");
    probe.className = "probe";
    probe.setAttribute("aria-hidden", "true");
    probe.textContent = "0".repeat(64);
    current.append(probe);
    const box = probe.getBoundingClientRect();
    probe.remove();
    sizedWidth = current.getBoundingClientRect().width;
    const height = logic.blockHeight(sizedWidth, box.width / 64, box.height);
    if (height !== null) {
      consoleBox.style.setProperty("--echo-block-height", height + "px");
    }
  }

  function setState(thisRun) {
    if (thisRun.over) {
      return;
    }
    body.dataset.state = thisRun.waiting && thisRun.input.pending === 0 ? "waiting" : "running";
  }

  // A long answer arrives in many chunks; between them the page gets the
  // event loop back now and then, so it stays responsive.
  async function breathe(thisRun) {
    if (performance.now() - thisRun.lastYield > 8) {
      await new Promise((resolve) => setTimeout(resolve, 0));
      thisRun.lastYield = performance.now();
    }
  }

  function keepFieldInView() {
    answer.scrollIntoView({ block: "nearest" });
  }

  // The program's run. The page writes what each call of the program put
  // on the screen; while the run goes on, the program takes the next line
  // entered, waiting for one with the field named after the question the
  // program asks, and is handed it in pieces of at most what its input
  // holds. Between the pieces of a long line the page gets the event loop
  // back now and then. Once the run has ended (or failed), nothing of its
  // program is called again.
  async function drive(thisRun, program) {
    const thisPage = page(thisRun);
    let state = program.state;
    let tookLine = state; // the program's state when it took the last line
    for (;;) {
      thisPage.write(state.screen);
      if (state.over) {
        thisPage.ended(state.status, logic.endReason(tookLine, state));
        return;
      }
      if (!thisRun.input.reading) {
        if (thisRun.input.pending === 0) {
          label.textContent = state.name;
          await new Promise((resolve) => {
            thisRun.waiting = resolve;
            setState(thisRun);
            keepFieldInView();
          });
          thisRun.waiting = null;
          if (thisRun.over) {
            return;
          }
        }
        const entry = thisRun.input.take();
        if (entry === null) {
          setState(thisRun);
          state = program.finish();
          continue;
        }
        tookLine = state;
        show(thisRun, entry, true);
        setState(thisRun);
      } else {
        await breathe(thisRun);
        if (thisRun.over) {
          return;
        }
      }
      state = program.feed(thisRun.input.chunk(program.capacity));
    }
  }

  function page(thisRun) {
    return {
      write(text) {
        if (thisRun.over || text === "") {
          return;
        }
        show(thisRun, text, false);
        keepFieldInView();
      },
      ended(status, reason) {
        if (thisRun.over) {
          return;
        }
        thisRun.over = true;
        thisRun.input.drop();
        body.dataset.state = "ended";
        body.dataset.exitStatus = String(status);
        form.hidden = true;
        // What the program never read leaves the screen.
        thisRun.line.reset();
        showHeld(thisRun);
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
        if (reason !== "") {
          for (const part of thisRun.written) {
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
        fail(thisRun, reason);
      },
    };
  }

  // A start that fails says why on the page, and leaves no field to type in
  // and no hint about keys.
  function fail(thisRun, reason) {
    if (thisRun.over) {
      return;
    }
    thisRun.over = true;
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

  function enter(thisRun, entry) {
    if (thisRun.over) {
      return;
    }
    thisRun.input.enter(entry);
    if (thisRun.waiting) {
      thisRun.waiting();
    }
    setState(thisRun);
  }

  form.addEventListener("submit", (event) => {
    event.preventDefault();
    const thisRun = run;
    syncLine(thisRun);
    const entry = thisRun.line.enter();
    showLine(thisRun);
    enter(thisRun, entry);
  });

  // Every paste is typed by the page (see console_logic.js): the line's
  // model says what is entered, what stays in the field, and what is held
  // before it. One with the focus outside the field goes in at the end of
  // the field's text, where typing outside the field goes.
  function typePaste(thisRun, text, atEnd) {
    syncLine(thisRun);
    if (atEnd) {
      thisRun.line.select(answer.value.length, answer.value.length);
    }
    const lines = thisRun.line.paste(text);
    showLine(thisRun);
    for (const line of lines) {
      enter(thisRun, line);
    }
    keepFieldInView();
  }
  document.addEventListener("paste", (event) => {
    if (form.hidden) {
      return;
    }
    event.preventDefault();
    const outside = event.target !== answer;
    if (outside) {
      answer.focus({ preventScroll: true });
    }
    typePaste(run, event.clipboardData?.getData("text/plain") ?? "", outside);
  });

  // A drop is a paste: text dropped on the field or anywhere on the page is
  // typed. Anything else (a file, an image) is refused, and never opened
  // by the browser in the page's place.
  const droppedText = (event) => !form.hidden && (event.dataTransfer?.types ?? []).includes("text/plain");
  for (const name of ["dragenter", "dragover"]) {
    document.addEventListener(name, (event) => {
      event.preventDefault();
      if (event.dataTransfer) {
        event.dataTransfer.dropEffect = droppedText(event) ? "copy" : "none";
      }
    });
  }
  document.addEventListener("drop", (event) => {
    event.preventDefault();
    if (!droppedText(event)) {
      return;
    }
    const outside = event.target !== answer;
    answer.focus({ preventScroll: true });
    typePaste(run, event.dataTransfer.getData("text/plain"), outside);
  });

  // The line keys, in the field: Esc and Ctrl+U, undo and redo (the
  // browser's own history never saw the page's pastes); Backspace at the
  // field's start takes back the held text's last character. The line
  // learns first where the caret is: a move since the last edit ends a
  // step of typing.
  answer.addEventListener("keydown", (event) => {
    const thisRun = run;
    const what = logic.lineKey(event);
    syncLine(thisRun);
    if (what === "clear") {
      event.preventDefault();
      thisRun.line.clear();
      showLine(thisRun);
    } else if (what === "undo" || what === "redo") {
      event.preventDefault();
      thisRun.line[what]();
      showLine(thisRun);
    } else if (event.key === "Backspace" && thisRun.line.backspaceTakesHeld &&
               !event.ctrlKey && !event.altKey && !event.metaKey) {
      event.preventDefault();
      thisRun.line.backspace();
      showLine(thisRun);
    }
  });
  // The browser's own edits of the field: the line learns of each, and an
  // undo from its menu (or the Mac's Cmd+Z) walks the line's history.
  answer.addEventListener("beforeinput", (event) => {
    const thisRun = run;
    if (event.inputType === "historyUndo" || event.inputType === "historyRedo") {
      event.preventDefault();
      syncLine(thisRun);
      thisRun.line[event.inputType === "historyUndo" ? "undo" : "redo"]();
      showLine(thisRun);
      return;
    }
    syncLine(thisRun);
  });
  answer.addEventListener("input", () => {
    syncLine(run);
  });

  // Ctrl+D is the page's while the program runs, wherever the focus is, and
  // never the browser's own (a bookmark); after the end it is the
  // browser's again.
  window.addEventListener("keydown", (event) => {
    const thisRun = run;
    if (logic.lineKey(event) !== "end" || !thisRun || thisRun.over) {
      return;
    }
    event.preventDefault();
    if (!form.hidden) {
      syncLine(thisRun);
      const entry = thisRun.line.ctrlD();
      showLine(thisRun);
      enter(thisRun, entry);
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

  // Ctrl+A selects the whole console, as a terminal's select-all does:
  // every run's screen and end message, with the line being typed. In the
  // field, it first selects the field's text, as it always has; once all of
  // it is selected, or in an empty field, the console. The field then lets
  // go of the keyboard, so that Ctrl+C copies the console, not the field;
  // the next key typed brings it back.
  document.addEventListener("keydown", (event) => {
    const inField = event.target === answer;
    const what = logic.selectAll(event, inField
      ? { value: answer.value, start: answer.selectionStart, end: answer.selectionEnd }
      : null);
    if (what !== "console" || event.defaultPrevented) {
      return;
    }
    event.preventDefault();
    if (inField) {
      // Typing after the copy goes on at the end of the field's text,
      // not over it.
      answer.setSelectionRange(answer.value.length, answer.value.length);
      answer.blur();
    }
    const all = document.createRange();
    all.setStart(runs, 0);
    if (ended.hidden) {
      all.setEnd(current, current.childNodes.length);
    } else {
      all.setEnd(endedMessage, endedMessage.childNodes.length);
    }
    window.getSelection().removeAllRanges();
    window.getSelection().addRange(all);
  });

  // A copy is exactly the text written and typed: the screens, the line
  // being typed (its held start, then the field's text) and the end
  // messages, in order, and nothing else. The blocks of a long echo would
  // otherwise add line ends that were never typed, and the field's text,
  // which is no text of the page, would be left out.
  function copyPieces() {
    const pieces = [];
    for (const earlier of runs.children) {
      pieces.push([earlier.querySelector("pre"), true], [earlier.querySelector("p"), true]);
    }
    pieces.push([screen, true], [held, false], [answer, false], [endedMessage, true]);
    return pieces;
  }
  document.addEventListener("copy", (event) => {
    const selection = window.getSelection();
    // A selection within the field is the field's own, and collapsed here.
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
        if (element === answer) {
          // A range holds the field whole or not at all.
          selected.push({ text: form.hidden ? "" : answer.value, block });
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
  function keepEarlierRun(earlierRun) {
    const earlier = document.createElement("div");
    earlier.className = "run";
    const text = document.createElement("pre");
    text.className = "screen";
    text.append(...screen.childNodes);
    // Out of the live log, what was kept from a screen reader at the end is
    // text to read like the rest.
    for (const part of earlierRun.written) {
      part.removeAttribute("aria-hidden");
    }
    const message = document.createElement("p");
    message.textContent = endedMessage.textContent;
    earlier.append(text, message);
    runs.append(earlier);
  }

  function start() {
    if (run) {
      keepEarlierRun(run);
    }
    const thisRun = newRun();
    run = thisRun;
    screen.replaceChildren();
    held.replaceChildren();
    delete body.dataset.exitStatus;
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
      fail(thisRun, "");
      return;
    }
    hint.hidden = false;
    try {
      createTrenvik({ trenvikPage: page(thisRun) }).then(
        (module) => drive(thisRun, new logic.Program(module)), (reason) => fail(thisRun, reason));
    } catch (reason) {
      fail(thisRun, reason);
    }
  }

  again.addEventListener("click", start);
  // A zoom changes the width of a character even where the console's width
  // stays; a change of the console's width alone (a scroll bar that comes)
  // fires no resize.
  window.addEventListener("resize", sizeBlocks);
  new ResizeObserver((entries) => {
    if (entries[entries.length - 1].contentRect.width !== sizedWidth) {
      sizeBlocks();
    }
  }).observe(current);
  // The console is shown once the script runs (start), so that where the
  // page cannot start no empty console is there; then it is measured.
  start();
  sizeBlocks();
})();
