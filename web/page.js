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
  const news = document.getElementById("news");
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
  // echo at once. So a block far from the view (more than a screen away)
  // is hidden until found: skipped even when selected, at its measured
  // height, yet its text is still the page's for a find, which shows the
  // block it found the text in, and for a copy of a selection. A printout
  // shows every block (the styles' print rules).
  function setFar(block, far) {
    block.classList.toggle("far", far);
    if (far) {
      block.setAttribute("hidden", "until-found");
    } else {
      block.removeAttribute("hidden");
    }
  }
  const near = new IntersectionObserver((entries) => {
    for (const entry of entries) {
      setFar(entry.target, !entry.isIntersecting);
    }
  }, { rootMargin: "100% 0px" });
  // A find that matches text in a far block shows it, and brings it into
  // view (Firefox's window.find would leave it far, where the observer
  // hides it again); the observer hides it again once it is far.
  document.addEventListener("beforematch", (event) => {
    if (event.target.classList?.contains("far")) {
      event.target.classList.remove("far");
      event.target.scrollIntoView({ block: "nearest" });
    }
  }, { capture: true });

  // What the page tells a screen reader in words of its own: a long echo's
  // length, why a run ended. Each announcement goes to the other of two
  // live regions, the one used before emptied: Chromium tells of no change
  // where a region's new text is its old one, so a second answer of the
  // same length would go unheard. It is a new element there each time:
  // Orca drops a text that a region gains, as a duplicate, when it is the
  // last such text it was told, which a new element never is.
  const spokenLater = { timer: 0, next: 0 };
  function announce(text) {
    clearTimeout(spokenLater.timer);
    const regions = spoken.children;
    regions[1 - spokenLater.next].textContent = "";
    const said = document.createElement("p");
    said.textContent = text;
    regions[spokenLater.next].replaceChildren(said);
    spokenLater.next = 1 - spokenLater.next;
  }
  // The held line's new length after an edit, once the keys pause: a
  // held-down Backspace is heard once, at its end.
  function announceHeldLater(thisRun) {
    clearTimeout(spokenLater.timer);
    spokenLater.timer = setTimeout(() => {
      if (run === thisRun && !thisRun.over) {
        const short = logic.spoken(thisRun.line.held);
        if (short !== null) {
          announce(short);
        }
      }
    }, 400);
  }

  function newRun() {
    return {
      input: new logic.Input(),
      line: new logic.Line(), // the line being typed
      waiting: null,       // resolves the program's wait for a line
      lastYield: performance.now(),
      written: [],         // what was told of the screen since the program took a line
      batch: null,         // where the screen's text of this task goes
      shownHeld: "",       // the held start of the line, as shown
      heldEcho: null,      // the held start, when it is a long echo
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

  // What the screen gets in one task (an echo and what the program wrote
  // after it) goes in elements that are objects of their own in the
  // accessibility tree (code, the program's text; a span is not): Chromium
  // merges the text of plain spans and text nodes into one, and reports
  // each new line as the whole console taken out and put back. Each line
  // end also ends an element: Chromium gives a screen reader an object's
  // lines apart only where it starts a line, so one that starts after a
  // prompt and runs on past a line end is one line to Orca, the answer and
  // the next prompt together, and an object's first line, when empty, is
  // no line of its own.
  //
  // The screen announces nothing itself (aria-live off): Chromium reports
  // the elements of one task apart, and not in order. What a task put on
  // the screen is told, once and in order, by an entry of its own in a
  // live region (news), which only ever gains entries while they may still
  // be unheard: each leaves it long after a screen reader took its text,
  // so that reading the page back meets the screen's text only once. A
  // long echo is told by its length instead (announce).
  const newsKept = 10000;
  function batchOf(thisRun) {
    if (thisRun.batch === null) {
      const batch = { line: null, news: null };
      thisRun.batch = batch;
      setTimeout(() => {
        if (thisRun.batch === batch) {
          thisRun.batch = null;
        }
      }, 0);
    }
    return thisRun.batch;
  }
  // An input event starts a task of its own, which the browser may run
  // before the timer that ends the last one: what it puts on the screen is
  // a new batch, told by an entry of its own.
  function newTask(thisRun) {
    thisRun.batch = null;
  }
  // Adds `node`, whose text is `text`, to the screen's last line; a line
  // end in `text` may only be its last character.
  function addToScreen(thisRun, node, text) {
    const batch = batchOf(thisRun);
    if (batch.line === null) {
      batch.line = document.createElement("code");
      screen.append(batch.line);
    }
    batch.line.append(node);
    if (text.endsWith("\n")) {
      batch.line = null;
    }
  }
  // Tells `text`, what this task adds to the screen for a reader; returns
  // its node in the task's entry.
  function tell(thisRun, text) {
    const batch = batchOf(thisRun);
    if (batch.news === null) {
      const entry = document.createElement("p");
      batch.news = entry;
      news.append(entry);
      setTimeout(() => entry.remove(), newsKept);
    }
    const node = document.createTextNode(text);
    batch.news.append(node);
    return node;
  }
  // An echo longer than a piece is cut where the rows of the console end
  // (see logic.pieces), so it is cut again whenever they change: each one
  // on the page is kept here, in the order of the page, with its box (the
  // element its pieces are in), its length, and where its text comes from
  // when it is cut again: the entry the line's model handed over, until it
  // is first cut; then its pieces, and where the screen shows it
  // shortened, the part left out, kept here for a copy, as UTF-8 (a
  // browser may keep a pasted text at two bytes a character). The held
  // line's text is its model's.
  const echoes = [];
  const utf8 = new TextEncoder();
  const fromUtf8 = new TextDecoder();
  // The part of an echo left out, as a string.
  function leftOutText(echo, from, to) {
    if (echo.source !== null) {
      return echo.source().slice(from, to);
    }
    return typeof echo.kept === "string" ? echo.kept : fromUtf8.decode(echo.kept);
  }
  // What the echoes are cut for: the characters a row holds, a
  // character's width and the rows the page has for them all; until the
  // page is measured, a guess, and the echoes are cut again once it is.
  let shape = { columns: 80, charWidth: 0, rows: Infinity };
  // The part an echo's left-out line stands for, for a copy.
  const leftOut = new WeakMap();

  function echoPieces(text) {
    const pieces = document.createDocumentFragment();
    if (text !== "" && text.length <= logic.pieceLength) {
      pieces.append(screenPart(text, "echo"));
    }
    // A long one is announced by its length, not read out.
    const short = logic.spoken(text);
    if (short !== null) {
      for (const piece of pieces.children) {
        piece.setAttribute("aria-hidden", "true");
      }
    }
    return { pieces, short };
  }

  // A long echo in `box`, which its pieces will fill (cutEchoes), from
  // `text`, or from `source` (the held line, which its model keeps).
  function addEcho(box, text, source = null) {
    const echo = { box, length: text.length, text: source === null ? text : null, source, kept: null, key: "" };
    echoes.push(echo);
    return echo;
  }
  function dropEcho(echo) {
    const at = echoes.indexOf(echo);
    if (at >= 0) {
      echoes.splice(at, 1);
    }
    for (const block of echo.box.querySelectorAll(".echo.long")) {
      near.unobserve(block);
    }
  }

  // The column where an echo starts: where an empty mark at its start
  // stands, against the start of its rows. A mark at a full row's end
  // stands at its last column, so the echo starts the next row.
  function startColumn(echo) {
    let mark = echo.box.firstChild;
    if (!(mark instanceof HTMLElement && mark.classList.contains("echo-start"))) {
      mark = document.createElement("span");
      mark.className = "echo-start";
      mark.setAttribute("aria-hidden", "true");
      echo.box.prepend(mark);
    }
    if (!(shape.charWidth > 0)) {
      return 0;
    }
    const left = echo.box.closest(".run, #current").getBoundingClientRect().left;
    return Math.max(0, Math.round((mark.getBoundingClientRect().left - left) / shape.charWidth));
  }

  // Cuts the echo again for the rows it may take, where anything changed:
  // the console's columns, its start, its rows, its length.
  function cutEcho(echo, rows) {
    const at = { columns: shape.columns, column: startColumn(echo), rows };
    const key = `${at.columns} ${at.column} ${rows} ${echo.length}`;
    if (key === echo.key) {
      return;
    }
    const all = echo.text ?? (echo.source ? echo.source() : shownText(echo));
    const long = logic.spoken(all) !== null;
    const mark = echo.box.firstChild;
    for (const block of echo.box.querySelectorAll(".echo.long")) {
      near.unobserve(block);
    }
    const pieces = document.createDocumentFragment();
    for (const part of logic.pieces(all, at)) {
      const piece = all.slice(part.from, part.to);
      let node;
      if (part.kind === "inline") {
        node = screenPart(piece, "echo");
      } else if (part.kind === "block") {
        node = document.createElement("span");
        node.className = "echo long";
        setFar(node, true);
        node.append(screenPart(piece, ""));
        near.observe(node);
      } else {
        // The line that stands for what is left out is heard as read, the
        // rest of a long echo not.
        node = screenPart(logic.leftOutLine(logic.readerLength(piece)), "left-out");
        leftOut.set(node, { echo, from: part.from, to: part.to });
      }
      if (long && part.kind !== "left-out") {
        node.setAttribute("aria-hidden", "true");
      }
      pieces.append(node);
    }
    echo.box.replaceChildren(mark, pieces);
    // Only a shortened echo keeps a text apart from the screen's: the part
    // left out (a text with a lone half of a surrogate pair as it is,
    // which UTF-8 cannot hold).
    echo.text = null;
    echo.kept = null;
    const line = echo.box.querySelector(".left-out");
    if (line !== null && echo.source === null) {
      const { from, to } = leftOut.get(line);
      const part = all.slice(from, to);
      echo.kept = part.isWellFormed() ? utf8.encode(part) : part;
    }
    echo.key = key;
  }

  // An echo's whole text from its pieces and the part it leaves out.
  function shownText(echo) {
    const line = echo.box.querySelector(".left-out");
    if (line === null) {
      return echo.box.textContent;
    }
    const range = document.createRange();
    range.selectNodeContents(echo.box);
    range.setEndBefore(line);
    const head = range.toString();
    range.selectNodeContents(echo.box);
    range.setStartAfter(line);
    const { from, to } = leftOut.get(line);
    return head + leftOutText(echo, from, to) + range.toString();
  }

  // Cuts every long echo again for the page's shape, each for its share
  // of the rows the page has for them.
  function cutEchoes() {
    const rows = logic.shares(echoes.map((e) => Math.ceil(e.length / shape.columns) + 1), shape.rows);
    echoes.forEach((echo, i) => cutEcho(echo, rows[i]));
  }

  // Shows text at the end of the screen. A long echo is announced by its
  // length, not read out.
  function show(thisRun, text, echo) {
    if (text === "") {
      return;
    }
    if (!echo) {
      for (const line of text.split(/(?<=\n)/)) {
        addToScreen(thisRun, screenPart(line), line);
      }
      thisRun.written.push(tell(thisRun, text));
    } else {
      const { pieces, short } = echoPieces(text);
      if (short !== null) {
        announce(short);
      } else {
        tell(thisRun, text);
      }
      if (text.length > logic.pieceLength) {
        const box = document.createElement("span");
        box.className = "echoed";
        addToScreen(thisRun, box, text);
        addEcho(box, text);
        cutEchoes();
      } else {
        addToScreen(thisRun, pieces, text);
      }
      thisRun.written = [];
    }
    // The held line starts where the screen ends.
    if (thisRun.heldEcho !== null) {
      cutEchoes();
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
    const drop = shown.length - text.length;
    const last = held.lastElementChild;
    // Trimmed in place while the last piece keeps some of its text; else
    // shown again, a long one cut again.
    if (drop > 0 && drop <= 2 && shown.startsWith(text) && last !== null &&
        last.classList.contains("echo") && last.textContent.length > drop) {
      last.textContent = last.textContent.slice(0, last.textContent.length - drop);
      if (thisRun.heldEcho !== null) {
        thisRun.heldEcho.length = text.length;
      }
      announceHeldLater(thisRun);
    } else {
      if (thisRun.heldEcho !== null) {
        dropEcho(thisRun.heldEcho);
        thisRun.heldEcho = null;
      }
      const { pieces, short } = echoPieces(text);
      if (text.length > logic.pieceLength) {
        // Its pieces replace what was there at once: a page cut short
        // meanwhile would lose its place in the scroll.
        thisRun.heldEcho = addEcho(held, text, () => thisRun.line.held);
        cutEchoes();
      } else {
        held.replaceChildren(pieces);
      }
      // A new held line (a paste) is announced at once; an edit of one
      // (undo, redo) once the keys pause.
      if (short !== null && shown === "") {
        announce(short);
      } else if (text !== "") {
        announceHeldLater(thisRun);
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
  // wrap, a probe kept in the console for it: on a narrow screen one that
  // wraps measures the screen instead. Measured again whenever the width
  // changes, and whenever the probe's own size does: a zoom, or a change of
  // the font or the text's spacing (a user's style), which no resize tells.
  // The echoes are cut again whenever the characters a row holds change,
  // and shortened to the rows that the page can lay out.
  let sizedWidth = -1;
  const probe = document.createElement("span");
  probe.className = "probe";
  probe.setAttribute("aria-hidden", "true");
  probe.textContent = "0".repeat(64);
  // The height the browser can lay out: where a box placed far below the
  // page stops, in a box of no size that takes no room on the page (a
  // browser keeps a place as a number of a fixed size, and stops at its
  // largest).
  const reach = document.createElement("span");
  reach.className = "reach";
  reach.setAttribute("aria-hidden", "true");
  reach.append(document.createElement("span"));
  function sizeBlocks() {
    if (!probe.isConnected) {
      consoleBox.append(probe, reach);
    }
    const box = probe.getBoundingClientRect();
    sizedWidth = current.getBoundingClientRect().width;
    const charWidth = box.width / 64;
    const height = logic.blockHeight(sizedWidth, charWidth, box.height);
    if (height !== null) {
      consoleBox.style.setProperty("--echo-block-height", height + "px");
      const limit = reach.firstChild.getBoundingClientRect().top - reach.getBoundingClientRect().top;
      const next = { columns: logic.columns(sizedWidth, charWidth), charWidth,
        rows: logic.rowBudget(limit, box.height) ?? Infinity };
      if (next.columns !== shape.columns || next.rows !== shape.rows || next.charWidth !== shape.charWidth) {
        shape = next;
        cutEchoes();
      }
    }
  }

  // Runs `then` once the browser has drawn, and told a screen reader of,
  // what changed so far: after the next frame. A page out of sight draws
  // no frames, so there it waits for a task only.
  function afterFrame(then) {
    if (document.visibilityState !== "visible") {
      setTimeout(then, 0);
      return;
    }
    requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(then, 0)));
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
        // The field goes, and its focus with it, now rather than at the
        // browser's next look at the focus.
        if (document.activeElement === answer) {
          answer.blur();
        }
        form.hidden = true;
        label.hidden = true;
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
        // result block's words, then the message. Those parts were told in
        // this same task, so they leave the news before any of it was
        // announced; they stay on the screen, to read back, and in a copy.
        if (reason !== "") {
          for (const part of thisRun.written) {
            part.remove();
          }
        }
        // The message is named by itself alone (Firefox ignores an element's
        // reference to itself in aria-labelledby); it announces nothing
        // itself (aria-live off), the announcement below does.
        endedMessage.textContent = message;
        endedMessage.setAttribute("aria-label", message);
        ended.scrollIntoView({ block: "nearest" });
        // Then a screen reader hears, after the last echo, why it ended
        // where the program said so, and the message, once each, in that
        // order: announced after the echo's frame, so after the echo. The
        // focus stays where the field was, on none of them: a focus is
        // spoken at once, before anything announced, and Chromium would
        // call the message clickable. A stray Enter does nothing; Tab
        // leads to Run again.
        afterFrame(() => {
          if (run === thisRun) {
            announce((reason === "" ? "" : reason + " ") + message);
          }
        });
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
    newTask(thisRun);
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
    newTask(thisRun);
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
      newTask(thisRun);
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
    // Chromium works through the text of a selected block that it skips,
    // unless that text is not displayed at all: while the console is
    // selected whole, the far blocks' text is not (a find cannot find it
    // then, but there is nothing to find in a selection of everything).
    consoleBox.classList.add("selected-whole");
    selectedWhole = all;
    window.getSelection().removeAllRanges();
    window.getSelection().addRange(all);
  });
  let selectedWhole = null;
  document.addEventListener("selectionchange", () => {
    const selection = window.getSelection();
    const range = selection.rangeCount === 1 ? selection.getRangeAt(0) : null;
    if (selectedWhole !== null && !(range && range.compareBoundaryPoints(Range.START_TO_START, selectedWhole) === 0 &&
          range.compareBoundaryPoints(Range.END_TO_END, selectedWhole) === 0)) {
      selectedWhole = null;
      consoleBox.classList.remove("selected-whole");
    }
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
  // The text of `range`, within `element`: where it meets the line that
  // stands for the part of an echo left out, that part, whole, from the
  // text the echo keeps.
  function rangeText(element, range) {
    let out = "";
    const rest = range.cloneRange();
    for (const line of element.querySelectorAll(".left-out")) {
      if (!range.intersectsNode(line)) {
        continue;
      }
      const before = rest.cloneRange();
      before.setEndBefore(line);
      const { echo, from, to } = leftOut.get(line);
      out += before.toString() + leftOutText(echo, from, to);
      rest.setStartAfter(line);
    }
    return out + rest.toString();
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
        selected.push({ text: rangeText(element, part), block });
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
    const message = document.createElement("p");
    message.textContent = endedMessage.textContent;
    earlier.append(text, message);
    runs.append(earlier);
  }

  function start() {
    if (run) {
      keepEarlierRun();
    }
    const thisRun = newRun();
    run = thisRun;
    screen.replaceChildren();
    held.replaceChildren();
    delete body.dataset.exitStatus;
    body.dataset.state = "running";
    clearTimeout(spokenLater.timer);
    for (const region of spoken.children) {
      region.textContent = "";
    }
    form.hidden = false;
    label.hidden = false;
    current.hidden = false;
    label.textContent = "Answer";
    answer.value = "";
    current.scrollIntoView({ block: "start" });
    answer.focus({ preventScroll: true });
    // The end goes only once the field's focus has reached a screen reader:
    // told first that the focused Run again left, Orca would find the field
    // focused already and take its focus as no news, neither naming the
    // field nor letting the keys through to it.
    const end = () => {
      if (run === thisRun && !thisRun.over) {
        ended.hidden = true;
        endedMessage.textContent = "";
        endedMessage.removeAttribute("aria-label");
      }
    };
    if (ended.hidden) {
      end();
    } else {
      afterFrame(end);
    }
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
  new ResizeObserver(sizeBlocks).observe(probe);
})();
