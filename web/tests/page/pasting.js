// Pastes and drops: typed line by line with LF, CRLF and CR; a long paste
// held before the field and edited; 10 MB answers, with a line end and
// without, read while the page yields and copied back exactly.
"use strict";
const assert = require("node:assert/strict");
const {
  labels, screenOf, answerScreen, firstWait, open, screenText, expectWaitingWith, typeLine,
  expectEnded, expectNewRun, answerPromptByPrompt, copySelection, drop, fieldState, watchRead,
  expectReadWell, selectFromPrompt, step, pressCtrl, waitForState, fillClipboard, paste
} = require("../support/page");

module.exports = {
  async "a drop is a paste: text dropped on the field or the page is typed line by line; a file is refused"(browser) {
    const { page, problems } = await open(browser);
    await expectWaitingWith(page, firstWait(), labels[0]);
    // On the field: lines entered, the last line left in it.
    assert.equal(await drop(page, "#answer", { text: "1\n30\r\n0\r128\n70" }), true);
    await expectWaitingWith(page, answerScreen(["1", "30", "0", "128"]), labels[4]);
    assert.deepEqual(await fieldState(page), { value: "70", caret: [2, 2], held: "" });
    // On the page, away from the field: at the end of the field's text.
    await page.keyboard.press("Home");
    assert.equal(await drop(page, "h1", { text: "0\n" }), true);
    const answered = screenOf([["1"], ["30"], ["0"], ["128"], ["700"]], 5);
    await expectWaitingWith(page, answered, labels[5]);
    // A long one is held before the field, as a paste is.
    await drop(page, "#screen", { text: "9".repeat(5000) });
    assert.deepEqual(await fieldState(page), { value: "", caret: [0, 0], held: "9".repeat(5000) });
    await page.keyboard.press("Escape");
    // A file is no text: refused, and the page stays, unchanged.
    for (const where of ["#answer", "#screen"]) {
      assert.notEqual(await drop(page, where, { file: "5\n" }), false, `a file dropped on ${where}`);
      await expectWaitingWith(page, answered, labels[5]);
      assert.deepEqual(await fieldState(page), { value: "", caret: [0, 0], held: "" });
    }
    await typeLine(page, "q");
    await expectEnded(page, 0);
    assert.equal(await screenText(page), answered + "q\n");
    return { page, problems };
  },

  async "the held line: Backspace, a second paste, a paste mid-line, Ctrl+D, a selection, and the end"(browser) {
    const { page, problems } = await open(browser);
    const zeros = "0".repeat(1500);
    const held = async () => (await fieldState(page)).held;
    await expectWaitingWith(page, firstWait(), labels[0]);
    // A paste with the focus outside the field goes at the end of its text.
    await page.type("#answer", "12");
    await page.keyboard.press("Home");
    await page.evaluate(() => document.activeElement.blur());
    await paste(page, "3");
    assert.deepEqual(await fieldState(page), { value: "123", caret: [3, 3], held: "" });
    await page.keyboard.press("Escape");
    // Backspace after a long paste that ends outside the BMP takes the
    // whole character.
    await paste(page, zeros + "😀");
    await page.keyboard.press("Backspace");
    assert.equal(await held(), zeros);
    await typeLine(page, "1");
    const hours = zeros + "1";
    await expectWaitingWith(page, answerScreen([hours]), labels[1]);
    // A second paste continues the held line.
    await paste(page, zeros);
    await paste(page, "3");
    assert.deepEqual(await fieldState(page), { value: "", caret: [0, 0], held: zeros + "3" });
    await typeLine(page, "0");
    const minutes = zeros + "30";
    await expectWaitingWith(page, answerScreen([hours, minutes]), labels[2]);
    // A long paste mid-line: the caret after the pasted text, before what
    // followed it; with the field's text selected, Backspace leaves the
    // held line.
    await page.type("#answer", "1234");
    await page.keyboard.press("ArrowLeft");
    await page.keyboard.press("ArrowLeft");
    await paste(page, zeros);
    assert.deepEqual(await fieldState(page), { value: "34", caret: [0, 0], held: "12" + zeros });
    await page.keyboard.type("5");
    assert.deepEqual(await fieldState(page), { value: "534", caret: [1, 1], held: "12" + zeros });
    await page.keyboard.down("Shift");
    await page.keyboard.press("End");
    await page.keyboard.up("Shift");
    await page.keyboard.press("Backspace");
    assert.deepEqual(await fieldState(page), { value: "5", caret: [1, 1], held: "12" + zeros });
    await page.keyboard.down("Shift");
    await page.keyboard.press("Home");
    await page.keyboard.up("Shift");
    await page.keyboard.press("Backspace");
    assert.deepEqual(await fieldState(page), { value: "", caret: [0, 0], held: "12" + zeros });
    await page.keyboard.press("Escape");
    await typeLine(page, "0");
    // Ctrl+D after a held paste hands over the held line with the field's
    // text; the input goes on.
    await paste(page, zeros);
    await page.type("#answer", "12");
    await pressCtrl(page, "d");
    const typed = [[hours], [minutes], ["0"], [{ raw: zeros + "12" }]];
    await expectWaitingWith(page, screenOf(typed, 3), labels[3]);
    assert.deepEqual(await fieldState(page), { value: "", caret: [0, 0], held: "" });
    await typeLine(page, "8");
    typed[3].push("8");
    // When Backspace empties the held line's last piece (its last row),
    // the line is cut again: its last piece inline, the field on its line.
    await fillClipboard(page, 2 * 16384, "7");
    await pressCtrl(page, "KeyV");
    const lastRow = await page.$eval("#held", (h) => h.lastElementChild.textContent.length);
    for (let i = 0; i < lastRow; ++i) {
      await page.keyboard.press("Backspace");
    }
    const pieces = await page.$eval("#held", (h) => [...h.children].map((e) => ({
      display: getComputedStyle(e).display, block: e.classList.contains("long"), length: e.textContent.length })));
    assert.equal(pieces[pieces.length - 1].display, "inline", JSON.stringify(pieces));
    assert.ok(pieces[pieces.length - 1].length > 0, `the last piece holds the last row: ${JSON.stringify(pieces)}`);
    assert.ok(pieces.every((p) => p.display === (p.block ? "block" : "inline")), JSON.stringify(pieces));
    await expectWaitingWith(page, screenOf(typed, 4), labels[4]);
    await typeLine(page, "700");
    typed.push(["0".repeat(2 * 16384 + 1 - lastRow) + "700"]);
    // A line still held at the end leaves the screen and the copy.
    await paste(page, "q\n" + "9".repeat(3000));
    await expectEnded(page, 0);
    typed.push(["q"]);
    assert.equal(await held(), "");
    const screen = screenOf(typed);
    assert.ok(await page.evaluate((e) => document.getElementById("screen").textContent === e, screen),
      "the screen at the end");
    await page.evaluate(() => window.getSelection().selectAllChildren(document.body));
    const copied = await copySelection(page, screen + "The program has ended.");
    assert.ok(copied.same, `the copy of the whole page (${copied.length} characters)`);
    return { page, problems };
  },

  async "a paste is typed line by line: LF, CRLF and CR"(browser) {
    const { page, problems } = await open(browser);
    const earlier = [];
    for (const eol of ["\n", "\r\n", "\r"]) {
      if (earlier.length > 0) {
        await page.click("#again");
        await expectNewRun(page, earlier);
      }
      await expectWaitingWith(page, firstWait());
      // "1" is entered, "30" stays in the field.
      await paste(page, `1${eol}30`);
      await expectWaitingWith(page, answerScreen(["1"]), labels[1]);
      assert.equal(await page.$eval("#answer", (e) => e.value), "30");
      // The paste replaces the selection: the "0" of "30" is selected.
      await page.keyboard.down("Shift");
      await page.keyboard.press("ArrowLeft");
      await page.keyboard.up("Shift");
      await paste(page, `0${eol}0${eol}128${eol}70`);
      let expected = answerScreen(["1", "30", "0", "128"]);
      await expectWaitingWith(page, expected, labels[4]);
      assert.equal(await page.$eval("#answer", (e) => e.value), "70");
      // At the caret: a line end before "70" enters an empty line, and
      // "70" stays after the caret.
      await page.keyboard.press("Home");
      await paste(page, eol);
      expected += "\n";
      await expectWaitingWith(page, expected, labels[4]);
      assert.deepEqual(await page.$eval("#answer", (e) => [e.value, e.selectionStart]), ["70", 0]);
      // A paste without a line end: the caret after the pasted text,
      // before the text that was after it.
      await page.keyboard.press("ArrowRight");
      await paste(page, "55");
      assert.deepEqual(await page.$eval("#answer", (e) => [e.value, e.selectionStart]), ["7550", 3]);
      await page.keyboard.press("Backspace");
      await page.keyboard.press("Backspace");
      await page.keyboard.press("End");
      await paste(page, `0${eol}`);
      const screen = screenOf([["1"], ["30"], ["0"], ["128"], ["", "700"]]);
      await expectWaitingWith(page, screen, labels[5]);
      assert.equal(await page.$eval("#answer", (e) => e.value), "");
      await paste(page, `q${eol}`);
      await expectEnded(page, 0);
      assert.equal(await screenText(page), screen + "q\n");
      earlier.push({ screen: screen + "q\n", message: "The program has ended.", controls: 0 });
    }
    return { page, problems };
  },

  async "a pasted answer of 10 MB without a line end: typed by the page, edited, then read exactly"(browser) {
    const { page, problems } = await open(browser);
    await answerPromptByPrompt(page, ["1", "30", "0", "128"]);
    await waitForState(page, "waiting");
    const zeros = 10 * 1024 * 1024;
    await fillClipboard(page, zeros, "7001");
    await page.evaluate(() => {
      window.trenvikPaste = null;
      window.addEventListener("paste", (e) => { window.trenvikPaste = e.defaultPrevented; }, { once: true });
    });
    await pressCtrl(page, "KeyV");
    await page.waitForFunction(() => window.trenvikPaste !== null, { timeout: step, polling: 20 });
    // The page took the paste: nothing entered, the field short, the caret
    // after the pasted text, which shows before the field.
    const after = await page.evaluate((n) => ({
      prevented: window.trenvikPaste,
      value: document.getElementById("answer").value,
      caret: document.getElementById("answer").selectionStart,
      held: document.getElementById("held").textContent === "0".repeat(n) + "7001",
      focused: document.activeElement?.id,
      // Summarised for a screen reader as a long echo is: announced by its
      // length, its text out of the accessibility tree.
      spoken: document.getElementById("spoken").textContent,
      exposed: [...document.querySelectorAll("#held span")].filter((e) => !e.closest("[aria-hidden=true]"))
        .map((e) => e.textContent.length),
    }), zeros);
    assert.deepEqual(after, { prevented: true, value: "", caret: 0, held: true, focused: "answer",
      spoken: "answer of 10,485,764 characters", exposed: [] });
    await expectWaitingWith(page, answerScreen(["1", "30", "0", "128"]), labels[4]);
    // Backspace at the field's start takes back the pasted text's end; the
    // new length is announced once the keys pause, alone.
    await page.keyboard.press("Backspace");
    await page.waitForFunction(() => document.getElementById("spoken").textContent === "answer of 10,485,763 characters",
      { timeout: step, polling: 20 });
    await watchRead(page, "submit");
    await page.keyboard.press("Enter");
    await expectReadWell(page);
    const answer = "0".repeat(zeros) + "700";
    const expected = screenOf([["1"], ["30"], ["0"], ["128"], [answer]]);
    await expectWaitingWith(page, expected, labels[5]);
    assert.equal(await page.$eval("#held", (e) => e.textContent), "");
    // Pasted without a line end again, then cleared: nothing is entered.
    await fillClipboard(page, 100000, "");
    await pressCtrl(page, "KeyV");
    await page.waitForFunction(() => document.getElementById("held").textContent.length > 0,
      { timeout: step, polling: 20 });
    await page.keyboard.press("Escape");
    assert.equal(await page.$eval("#held", (e) => e.textContent), "");
    await typeLine(page, "q");
    await expectEnded(page, 0);
    assert.ok(await page.evaluate((e) => document.getElementById("screen").textContent === e, expected + "q\n"),
      "the screen after the long answer");
    return { page, problems };
  },

  async "a pasted answer of 10 MB: the page yields while it reads, echoes it on its line, copies it exactly"(browser) {
    const { page, problems } = await open(browser);
    await answerPromptByPrompt(page, ["1", "30", "0", "128"]);
    await waitForState(page, "waiting");
    const zeros = 10 * 1024 * 1024;
    const answer = "0".repeat(zeros) + "700";
    await fillClipboard(page, zeros, "700\n");
    await watchRead(page, "paste");
    await pressCtrl(page, "KeyV");
    await expectReadWell(page);
    const expected = screenOf([["1"], ["30"], ["0"], ["128"], [answer]]);
    await expectWaitingWith(page, expected, labels[5]);
    // The echo is announced by its length, not read out, and its short
    // form is nowhere in the screen's text (compared above).
    const aria = await page.evaluate(() => ({
      spoken: document.getElementById("spoken").textContent,
      hidden: [...document.querySelectorAll("#screen .echo")].filter((e) => e.textContent.startsWith("0000"))
        .every((e) => e.getAttribute("aria-hidden") === "true"),
    }));
    assert.deepEqual(aria, { spoken: "answer of 10,485,763 characters", hidden: true });
    // The echo starts on its prompt's line, right after the prompt.
    const echo = await page.evaluate(() => {
      const first = [...document.querySelectorAll("#screen .echo")].find((e) => e.textContent.startsWith("0000"));
      const walker = document.createTreeWalker(document.getElementById("screen"), NodeFilter.SHOW_TEXT);
      walker.currentNode = first.firstChild;
      const prompt = walker.previousNode();
      const range = document.createRange();
      range.setStart(prompt, prompt.data.length - 2);
      range.setEnd(prompt, prompt.data.length - 1);
      const colon = range.getBoundingClientRect();
      const start = document.createRange();
      start.setStart(first.firstChild, 0);
      start.setEnd(first.firstChild, 1);
      const digit = start.getBoundingClientRect();
      return { colon: [colon.top, colon.right], digit: [digit.top, digit.left] };
    });
    assert.ok(Math.abs(echo.colon[0] - echo.digit[0]) < 2 && echo.digit[1] > echo.colon[1],
      `the echo must start on the prompt's line: ${JSON.stringify(echo)}`);
    await typeLine(page, "q");
    await expectEnded(page, 0);
    // Copied: the whole screen, a part from within the prompt to within
    // the answer, and the whole page, exactly as written and typed.
    await page.evaluate(() => {
      const range = document.createRange();
      range.selectNodeContents(document.getElementById("screen"));
      window.getSelection().removeAllRanges();
      window.getSelection().addRange(range);
    });
    let copied = await copySelection(page, expected + "q\n");
    assert.ok(copied.same, `the copy of the whole screen (${copied.length} characters)`);
    const part = "rip for: " + answer.slice(0, 5 * 1024 * 1024);
    await selectFromPrompt(page, "#screen", 5 * 1024 * 1024);
    copied = await copySelection(page, part);
    assert.ok(copied.same, `the copy of a part (${copied.length} characters)`);
    await page.evaluate(() => window.getSelection().removeAllRanges());
    await pressCtrl(page, "KeyA");
    copied = await copySelection(page, expected + "q\nThe program has ended.");
    assert.ok(copied.same, `the copy of the whole page (${copied.length} characters)`);
    return { page, problems };
  },
};
