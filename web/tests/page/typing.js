// The line being typed and the keyboard: Ctrl+A and copies mid-run, clicks
// and keys that keep the keyboard with the program, Esc and Ctrl+U,
// Ctrl+D by the layout's D, undo and redo, a digit typed over a selected
// one.
"use strict";
const assert = require("node:assert/strict");
const {
  labels, screenOf, answerScreen, firstWait, open, screenText, focused, expectWaitingWith, typeLine,
  expectEnded, answerPromptByPrompt, copySelection, fieldState, fieldSelection, step, pressCtrl,
  waitForState, fillClipboard, paste
} = require("../support/page");

module.exports = {
  async "Ctrl+A selects the field's text, then the whole console; a copy holds the whole line being typed"(browser) {
    const { page, problems } = await open(browser);
    await answerPromptByPrompt(page, ["1"]);
    const screen = answerScreen(["1"]);
    await expectWaitingWith(page, screen, labels[1]);
    // In a field with text not all selected: the field's text, as ever.
    await page.type("#answer", "45");
    await pressCtrl(page, "KeyA");
    assert.deepEqual(await fieldSelection(page), { focused: true, start: 0, end: 2 });
    // Again, with all of it selected: the whole console, mid-run, the
    // field's text in it; the field lets go of the keyboard.
    await pressCtrl(page, "KeyA");
    assert.equal((await fieldSelection(page)).focused, false, "the field keeps the keyboard after a select-all");
    let copied = await copySelection(page, screen + "45");
    assert.ok(copied.same, `the copy of the console mid-run (${copied.length} characters)`);
    // Typing goes on at the end of the field's text, not over it.
    await page.keyboard.type("6");
    assert.equal(await page.$eval("#answer", (e) => e.value), "456");
    await page.keyboard.press("Escape");
    // In an empty field: the console at once.
    await pressCtrl(page, "KeyA");
    copied = await copySelection(page, screen);
    assert.ok(copied.same, `the copy of the console from an empty field (${copied.length} characters)`);
    // A long line held before the field, then the field's own text.
    await page.focus("#answer");
    const ones = "1".repeat(40000);
    await paste(page, ones);
    await page.waitForFunction((n) => document.getElementById("held").textContent.length === n,
      { timeout: step, polling: 20 }, ones.length);
    await page.keyboard.type("23");
    // From the prompt to the end of the held line: no line break the
    // screen does not show, though the held line is in blocks.
    await page.evaluate(() => {
      const walker = document.createTreeWalker(document.getElementById("screen"), NodeFilter.SHOW_TEXT);
      let text = null;
      for (let n = walker.nextNode(); n; n = walker.nextNode()) {
        text = n;
      }
      const range = document.createRange();
      range.setStart(text, text.data.length - "Minutes: ".length);
      const held = document.getElementById("held");
      range.setEnd(held, held.childNodes.length);
      window.getSelection().removeAllRanges();
      window.getSelection().addRange(range);
    });
    copied = await copySelection(page, "Minutes: " + ones);
    assert.ok(copied.same, `the copy of the prompt and the held line (${copied.length} characters)`);
    // A selection elsewhere takes the focus from the field; then Ctrl+A:
    // the console, with both parts of the line being typed, in order.
    await page.evaluate(() => {
      document.activeElement.blur();
      const range = document.createRange();
      range.selectNodeContents(document.querySelector("h1"));
      window.getSelection().removeAllRanges();
      window.getSelection().addRange(range);
    });
    await pressCtrl(page, "KeyA");
    copied = await copySelection(page, screen + ones + "23");
    assert.ok(copied.same, `the copy of the console with a held line (${copied.length} characters)`);
    return { page, problems };
  },

  async "a click on the text gives the field the keyboard; a selection stays"(browser) {
    const { page, problems } = await open(browser);
    await expectWaitingWith(page, firstWait());
    // The box of the banner's first line.
    const line = await page.evaluate(() => {
      const range = document.createRange();
      const text = document.createTreeWalker(document.getElementById("screen"), NodeFilter.SHOW_TEXT).nextNode();
      range.setStart(text, 0);
      range.setEnd(text, "Welcome to Trenvik".length);
      const r = range.getBoundingClientRect();
      return { left: r.left, right: r.right, y: (r.top + r.bottom) / 2 };
    });
    // A drag selects text, and keeps it selected, to copy.
    await page.mouse.move(line.left + 1, line.y);
    await page.mouse.down();
    await page.mouse.move(line.right - 1, line.y, { steps: 5 });
    await page.mouse.up();
    const selected = await page.evaluate(() => window.getSelection().toString());
    assert.match(selected, /^Welcome to Trenvi/);
    assert.notEqual(await focused(page), "answer");
    const copied = await copySelection(page, selected);
    assert.ok(copied.same, "the copy is the selected text");
    // A click: the keys go to the field again.
    await page.mouse.click(line.left + 20, line.y);
    await page.waitForFunction(() => document.activeElement?.id === "answer", { timeout: step });
    await page.keyboard.type("1");
    await page.keyboard.press("Enter");
    await expectWaitingWith(page, answerScreen(["1"]));
    // A click below the text, on the console's own lines, too.
    await page.evaluate(() => document.activeElement.blur());
    const box = await page.$eval("#screen", (e) => {
      const r = e.getBoundingClientRect();
      return { x: r.left + 5, y: r.top + 5 };
    });
    await page.mouse.click(box.x, box.y);
    await page.waitForFunction(() => document.activeElement?.id === "answer", { timeout: step });
    return { page, problems };
  },

  async "the keyboard stays with the program: clicks anywhere, keys and pastes outside the field"(browser) {
    const { page, problems } = await open(browser, { viewport: { width: 1200, height: 800 } });
    await expectWaitingWith(page, firstWait());
    // A click on what is not a control: the heading, the hint, the side
    // margin, the empty page below the field.
    const spots = await page.evaluate(() => {
      const centre = (id) => {
        const r = document.getElementById(id).getBoundingClientRect();
        return [r.left + 5, (r.top + r.bottom) / 2];
      };
      const h1 = document.querySelector("h1").getBoundingClientRect();
      return {
        heading: [h1.left + 5, (h1.top + h1.bottom) / 2],
        hint: centre("hint"),
        margin: [5, 100],
        below: [600, window.innerHeight - 5],
      };
    });
    for (const [where, [x, y]] of Object.entries(spots)) {
      await page.evaluate(() => document.activeElement.blur());
      await page.mouse.click(x, y);
      // The page moves the focus in a timer set by the click; one set
      // after it fires after it.
      await page.evaluate(() => new Promise((r) => setTimeout(r, 0)));
      assert.equal(await focused(page), "answer", `a click on the ${where} left the field without the keyboard`);
    }
    // Keys with the focus on the page itself go to the field: characters,
    // Backspace and Enter.
    await page.evaluate(() => document.activeElement.blur());
    await page.keyboard.type("59");
    await page.evaluate(() => document.activeElement.blur());
    await page.keyboard.press("Backspace");
    await page.evaluate(() => document.activeElement.blur());
    await page.keyboard.press("Enter");
    await expectWaitingWith(page, answerScreen(["5"]), labels[1]);
    // After a selection and Ctrl+C, typing goes on in the field.
    await page.evaluate(() => {
      const range = document.createRange();
      range.selectNodeContents(document.querySelector("h1"));
      document.activeElement.blur();
      window.getSelection().removeAllRanges();
      window.getSelection().addRange(range);
    });
    await pressCtrl(page, "KeyC");
    // Ctrl+A keeps its meaning: it selects, and the field keeps nothing.
    await pressCtrl(page, "KeyA");
    assert.notEqual(await focused(page), "answer", "Ctrl+A must not move the focus");
    await page.keyboard.type("30");
    await page.keyboard.press("Enter");
    await expectWaitingWith(page, answerScreen(["5", "30"]), labels[2]);
    // A paste with the focus outside the field is typed there.
    await page.evaluate(() => document.activeElement.blur());
    await paste(page, "0\n128\n");
    await expectWaitingWith(page, answerScreen(["5", "30", "0", "128"]), labels[4]);
    // Tab is not the field's: it moves the focus, as the browser does.
    await page.evaluate(() => {
      window.trenvikTab = null;
      document.activeElement.blur();
      window.addEventListener("keydown", (e) => {
        window.trenvikTab = { prevented: e.defaultPrevented, field: document.activeElement?.id === "answer" };
      }, { once: true });
    });
    await page.keyboard.press("Tab");
    assert.deepEqual(await page.evaluate(() => window.trenvikTab), { prevented: false, field: false },
      "Tab must not be sent to the field");
    return { page, problems };
  },

  async "Esc and Ctrl+U clear the line being typed"(browser) {
    const { page, problems } = await open(browser);
    await answerPromptByPrompt(page, ["1"]);
    for (const clear of [() => page.keyboard.press("Escape"), () => pressCtrl(page, "u")]) {
      await expectWaitingWith(page, answerScreen(["1"]), labels[1]);
      await page.type("#answer", "77");
      await clear();
      assert.equal(await page.$eval("#answer", (e) => e.value), "");
      await page.type("#answer", "3");
      await clear();
    }
    await typeLine(page, "30");
    await expectWaitingWith(page, answerScreen(["1", "30"]), labels[2]);
    return { page, problems };
  },

  async "Ctrl+D: the layout's D hands the line over, or ends the input, and is never the browser's"(browser) {
    const { page, problems } = await open(browser);
    // What the page did with each keydown: prevented or not.
    await page.evaluate(() => {
      window.trenvikKeys = [];
      window.addEventListener("keydown", (e) => window.trenvikKeys.push(e.defaultPrevented));
    });
    const lastKeyPrevented = () => page.evaluate(() => window.trenvikKeys[window.trenvikKeys.length - 1]);
    await expectWaitingWith(page, firstWait());
    // On a line with text: the text, without a line end, as a terminal
    // hands it over; the number goes on with what comes next.
    await page.type("#answer", "1");
    await pressCtrl(page, "d");
    assert.equal(await lastKeyPrevented(), true, "Ctrl+D on a line with text must be prevented");
    await expectWaitingWith(page, screenOf([[{ raw: "1" }]], 0), labels[0]);
    assert.equal(await page.$eval("#answer", (e) => e.value), "");
    await typeLine(page, "2");
    // Spaces are text too: handed over, and the input goes on.
    await page.type("#answer", "   ");
    await pressCtrl(page, "D");
    const spaced = [[{ raw: "1" }, "2"], [{ raw: "   " }]];
    await expectWaitingWith(page, screenOf(spaced, 1), labels[1]);
    await typeLine(page, "30 0 128 700");
    const screen = screenOf([...spaced.slice(0, 1), [{ raw: "   " }, "30 0 128 700"]]);
    await expectWaitingWith(page, screen, labels[5]);
    // Keys that are not Ctrl+D: the Dvorak E on the US D key, with Caps
    // Lock or not, AltGr (Ctrl+Alt), Meta. Synthetic, as no real keyboard
    // layout can be chosen here; the page reads only their key fields.
    const notCtrlD = [
      { key: "e", code: "KeyD", ctrlKey: true },
      { key: "E", code: "KeyD", ctrlKey: true },
      { key: "d", code: "KeyD", ctrlKey: true, altKey: true },
      { key: "d", code: "KeyD", ctrlKey: true, metaKey: true },
      { key: "d", code: "KeyD" },
    ];
    const dispatch = (init, where = "answer") => page.evaluate((i, w) => {
      const e = new KeyboardEvent("keydown", { ...i, bubbles: true, cancelable: true });
      (w ? document.getElementById(w) : document.body).dispatchEvent(e);
      return e.defaultPrevented;
    }, init, where);
    for (const init of notCtrlD) {
      assert.equal(await dispatch(init), false, JSON.stringify(init));
    }
    await expectWaitingWith(page, screen, labels[5]);
    // Ctrl+D on an empty line, as it comes: real keys, with Caps Lock
    // ("D"); on Dvorak, Caps Lock on or not, the key that types D; on
    // layouts without Latin letters, the key where D is; and with the
    // focus away from the field.
    const whole = screenOf([["1 30 0 128 700"]]);
    const ends = [
      async () => pressCtrl(page, "d"),
      async () => pressCtrl(page, "D"),
      async () => assert.equal(await dispatch({ key: "в", code: "KeyD", ctrlKey: true }), true),
      async () => assert.equal(await dispatch({ key: "d", code: "KeyH", ctrlKey: true }), true),
      async () => assert.equal(await dispatch({ key: "D", code: "KeyH", ctrlKey: true }), true),
      async () => {
        await page.evaluate(() => document.activeElement.blur());
        assert.equal(await dispatch({ key: "d", code: "KeyD", ctrlKey: true }, null), true);
      },
    ];
    for (let i = 0; i < ends.length; ++i) {
      if (i > 0) {
        await page.click("#again");
        await waitForState(page, "waiting");
        await typeLine(page, "1 30 0 128 700");
        await expectWaitingWith(page, whole, labels[5]);
      }
      await ends[i]();
      await expectEnded(page, 0);
      assert.equal(await screenText(page), i === 0 ? screen : whole, `Ctrl+D way ${i}`);
    }
    // After the end, Ctrl+D is the browser's again.
    assert.equal(await dispatch({ key: "d", code: "KeyD", ctrlKey: true }, null), false);
    // A second Ctrl+D ends the input after a line handed over without a
    // line end; with the focus outside the field, Ctrl+D still ends it.
    await page.click("#again");
    await waitForState(page, "waiting");
    await page.type("#answer", "1 30 0 128 700");
    await pressCtrl(page, "d");
    await expectWaitingWith(page, screenOf([[{ raw: "1 30 0 128 700" }]], 4), labels[4]);
    await pressCtrl(page, "d");
    await expectEnded(page, 0);
    assert.equal(await screenText(page), screenOf([[{ raw: "1 30 0 128 700" }]]));
    return { page, problems };
  },

  async "undo and redo: a paste, a clear, a run of typing each one step; Enter empties the history"(browser) {
    const { page, problems } = await open(browser);
    const pressCtrlShift = async (key) => {
      await page.keyboard.down("Shift");
      await pressCtrl(page, key);
      await page.keyboard.up("Shift");
    };
    const value = async () => (await fieldState(page)).value;
    await expectWaitingWith(page, firstWait(), labels[0]);
    // Typed, then pasted: Ctrl+Z takes back the paste, then the typing.
    await page.type("#answer", "12");
    await paste(page, "345");
    assert.equal(await value(), "12345");
    await pressCtrl(page, "KeyZ");
    assert.deepEqual(await fieldState(page), { value: "12", caret: [2, 2], held: "" });
    await pressCtrl(page, "KeyZ");
    assert.equal(await value(), "");
    // Redo: Ctrl+Shift+Z, then Ctrl+Y.
    await pressCtrlShift("KeyZ");
    assert.equal(await value(), "12");
    await pressCtrl(page, "KeyY");
    assert.deepEqual(await fieldState(page), { value: "12345", caret: [5, 5], held: "" });
    // A move of the caret ends a step of typing, even one that comes back
    // to where the caret was before the next key.
    await page.keyboard.press("ArrowLeft");
    await page.keyboard.type("6");
    await page.keyboard.press("ArrowLeft");
    await page.keyboard.press("ArrowRight");
    await page.keyboard.type("7");
    assert.equal(await value(), "1234675");
    await pressCtrl(page, "KeyZ");
    assert.equal(await value(), "123465");
    // A clear, by Esc and by Ctrl+U, is one step.
    await page.keyboard.press("Escape");
    assert.equal(await value(), "");
    await pressCtrl(page, "KeyZ");
    assert.equal(await value(), "123465");
    await pressCtrl(page, "KeyU");
    await pressCtrl(page, "KeyZ");
    assert.equal(await value(), "123465");
    // By the layout's letter: the German Z is where the US Y is.
    const undone = await page.evaluate(() => {
      const e = new KeyboardEvent("keydown", { key: "z", code: "KeyY", ctrlKey: true, bubbles: true, cancelable: true });
      document.getElementById("answer").dispatchEvent(e);
      return e.defaultPrevented;
    });
    assert.equal(undone, true);
    assert.equal(await value(), "12345");
    // A long paste, held before the field, is one step too.
    await page.keyboard.press("Escape");
    await fillClipboard(page, 3000, "");
    await pressCtrl(page, "KeyV");
    assert.deepEqual(await fieldState(page), { value: "", caret: [0, 0], held: "0".repeat(3000) });
    await pressCtrl(page, "KeyZ");
    assert.deepEqual(await fieldState(page), { value: "", caret: [0, 0], held: "" });
    await pressCtrl(page, "KeyY");
    assert.equal((await fieldState(page)).held, "0".repeat(3000));
    await page.keyboard.press("Escape");
    // What was entered stays entered: a paste with a line end takes back
    // only what follows it, and Enter forgets the history.
    await paste(page, "1\n30");
    await expectWaitingWith(page, answerScreen(["1"]), labels[1]);
    await pressCtrl(page, "KeyZ");
    assert.equal(await value(), "");
    await pressCtrl(page, "KeyZ");
    await expectWaitingWith(page, answerScreen(["1"]), labels[1]);
    assert.equal(await value(), "");
    await typeLine(page, "30");
    await pressCtrl(page, "KeyZ");
    await pressCtrlShift("KeyZ");
    assert.equal(await value(), "");
    await typeLine(page, "0 128 700");
    await expectWaitingWith(page, screenOf([["1"], ["30"], ["0 128 700"]], 5), labels[5]);
    return { page, problems };
  },

  async "the line being typed: a digit typed over a selected one is handed over; a part of the field copied; a click starts a new undo step"(browser) {
    const { page, problems } = await open(browser);
    await waitForState(page, "waiting");
    // Over a selection made with the keyboard.
    await page.type("#answer", "12");
    await page.keyboard.press("Home");
    await page.keyboard.down("Shift");
    await page.keyboard.press("ArrowRight");
    await page.keyboard.up("Shift");
    await page.keyboard.type("3");
    assert.equal(await page.$eval("#answer", (e) => e.value), "32");
    // A part of the field's text, selected, copies that part alone.
    await page.keyboard.press("End");
    await page.keyboard.down("Shift");
    await page.keyboard.press("ArrowLeft");
    await page.keyboard.up("Shift");
    const copied = await copySelection(page, "2");
    assert.ok(copied.same, `the copy of a part of the field (${copied.length} characters)`);
    // A click that moves the caret ends the step of typing before it.
    await page.keyboard.press("End");
    const box = await page.$eval("#answer", (e) => {
      const r = e.getBoundingClientRect();
      return { x: r.left + 2, y: r.top + r.height / 2 };
    });
    await page.mouse.click(box.x, box.y);
    assert.equal(await page.$eval("#answer", (e) => e.selectionStart), 0, "the click's caret at the start");
    await page.keyboard.type("4");
    assert.equal(await page.$eval("#answer", (e) => e.value), "432");
    await pressCtrl(page, "KeyZ");
    assert.equal(await page.$eval("#answer", (e) => e.value), "32", "one undo takes back the typing after the click only");
    // The line handed over is the one on the screen: the digit typed over
    // the selected one.
    await page.keyboard.press("Enter");
    await expectWaitingWith(page, answerScreen(["32"]), labels[1]);
    return { page, problems };
  },
};
