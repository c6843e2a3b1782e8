// Whole runs against the console program: the worked example, blank
// lines, several answers on a line, lines typed ahead, the end of input,
// answers beyond 32 bits or not whole numbers, zero running time; each
// prompt waits, the field named after the question asked now.
"use strict";
const assert = require("node:assert/strict");
const {
  settle, labels, screenOf, answerScreen, firstWait, open, stateOf, screenText, focused,
  expectWaitingWith, typeLine, expectEnded, expectNewRun, expectStaysEnded, expectNoAxeViolations,
  answerPromptByPrompt, pause, pressCtrl, waitForState
} = require("../support/page");

module.exports = {
  async "the end of input, and an answer beyond 32 bits, are said as such"(browser) {
    const { page, problems } = await open(browser);
    const runs = [
      // [the lines typed, null for Ctrl+D; the lines each prompt took]
      [[null], [[]]],
      [["1 30 0 128", null], [["1 30 0 128"]]],
      [["1 30 0 128 99999999999"], [["1 30 0 128 99999999999"]]],
      [["-99999999999"], [["-99999999999"]]],
      [["1 30 0 128 123456789012345678901234567890"],
        [["1 30 0 128 123456789012345678901234567890"]]],
    ];
    let first = true;
    for (const [lines, typed] of runs) {
      if (!first) {
        await page.click("#again");
      }
      first = false;
      await waitForState(page, "waiting");
      for (const l of lines) {
        if (l === null) {
          await pressCtrl(page, "d");
        } else {
          await typeLine(page, l);
        }
      }
      await expectEnded(page, 0);
      assert.equal(await screenText(page), screenOf(typed));
    }
    return { page, problems };
  },

  async "lines typed ahead wait in order; those past the end are dropped"(browser) {
    const { page, problems } = await open(browser);
    await expectWaitingWith(page, firstWait());
    // Lines entered in one go, before the program can take any; the last
    // two come after the line that ends it.
    const lines = ["1", "30", "0", "128", "700", "q", "", "1 30 0 128 700"];
    const states = await page.evaluate((ls) => {
      const form = document.getElementById("prompt");
      const answer = document.getElementById("answer");
      const seen = [];
      for (const l of ls) {
        answer.value = l;
        form.requestSubmit();
        seen.push(document.body.dataset.state);
      }
      return seen;
    }, lines);
    assert.deepEqual(states, lines.map(() => "running"), "queued lines mean the page is not waiting");
    await expectEnded(page, 0);
    const screen = screenOf([["1"], ["30"], ["0"], ["128"], ["700"], ["q"]]);
    assert.equal(await screenText(page), screen);
    await expectStaysEnded(page, screen, []);
    return { page, problems };
  },

  async "zero running time, then a result out of range; a click runs again"(browser) {
    const { page, problems } = await open(browser);
    // All five answers on one line, then q at the closing wait.
    const oneLineRun = async (answers) => {
      await expectWaitingWith(page, firstWait());
      await typeLine(page, answers);
      const screen = screenOf([[answers]]);
      await expectWaitingWith(page, screen);
      await typeLine(page, "q");
      await expectEnded(page, 0);
      assert.equal(await screenText(page), screen + "q\n");
      return screen + "q\n";
    };
    const first = await oneLineRun("0 0 0 128 700");
    await page.click("#again");
    await expectNewRun(page, [{ screen: first, message: "The program has ended.", controls: 0 }]);
    await oneLineRun("0 0 1 -2147483648 0");
    return { page, problems };
  },

  async "blank lines, and the label names the question asked now"(browser) {
    const { page, problems } = await open(browser);
    await expectWaitingWith(page, firstWait(), "Hours");
    await typeLine(page, "");
    await typeLine(page, "   ");
    // A blank line answers nothing: the same prompt goes on waiting, and
    // the field starts the next line.
    await expectWaitingWith(page, screenOf([["", "   "]], 0), "Hours");
    // Two answers on a line: the question asked is the last prompt.
    await typeLine(page, "1 30");
    await expectWaitingWith(page, screenOf([["", "   ", "1 30"]], 2), "Seconds");
    await typeLine(page, "");
    await expectWaitingWith(page, screenOf([["", "   ", "1 30"], [], [""]], 2), "Seconds");
    await typeLine(page, "0 128 700");
    const expected = screenOf([["", "   ", "1 30"], [], ["", "0 128 700"]]);
    await expectWaitingWith(page, expected, "Q to quit.");
    await typeLine(page, "");
    await expectWaitingWith(page, screenOf([["", "   ", "1 30"], [], ["", "0 128 700"], [], [], [""]], 5),
      "Q to quit.");
    await typeLine(page, "5");
    await expectEnded(page, 0);
    assert.equal(await screenText(page), expected + "\n5\n");
    return { page, problems };
  },

  async "each prompt waits for its answer: the worked example; Enter after the end does nothing"(browser) {
    const { page, problems } = await open(browser);
    await expectNoAxeViolations(page, "at the start");
    // The log has a name of its own, for a screen reader reading it back;
    // what it gains is told by the news, each entry kept as it came.
    assert.deepEqual(await page.$eval("#screen", (e) => ["role", "aria-label", "aria-live"].map((a) => e.getAttribute(a))),
      ["log", "Console", "off"]);
    await page.evaluate(() => {
      window.trenvikTold = [];
      new MutationObserver((records) => {
        for (const r of records) {
          window.trenvikTold.push(...r.addedNodes);
        }
      }).observe(document.getElementById("news"), { childList: true });
    });
    await answerPromptByPrompt(page, ["1", "30", "0", "128", "700"]);
    const full = screenOf([["1"], ["30"], ["0"], ["128"], ["700"]]);
    await expectWaitingWith(page, full, labels[5]);
    await typeLine(page, "q");
    await expectEnded(page, 0);
    // The last entry stays while a screen reader may not have taken it yet.
    assert.ok(await page.evaluate(() => window.trenvikTold.at(-1).isConnected), "the last entry kept");
    assert.equal(await screenText(page), full + "q\n");
    // Each answer's task is told once, whole, in order: its echo and what
    // the program wrote after it.
    const told = await page.evaluate(() => window.trenvikTold.map((e) => e.textContent));
    assert.deepEqual(told.map((t) => t.split("\n")[0]), ["1", "30", "0", "128", "700", "q"], JSON.stringify(told));
    assert.equal(told.join(""), full.slice(full.indexOf(labels[0]) + labels[0].length + 2) + "q\n");
    // The screen's elements each hold at most one line end, at their end,
    // and each echo starts one: an element is no more than one line.
    const lines = await page.$$eval("#screen > code", (es) => es.map((e) => e.textContent));
    assert.equal(lines.join(""), full + "q\n");
    for (const line of lines) {
      assert.ok(!line.slice(0, -1).includes("\n"), `one line: ${JSON.stringify(line)}`);
    }
    assert.equal(await page.$$eval("#screen .echo", (es) => es.filter((e) => e.previousSibling).length), 0,
      "an echo starts an element");
    await expectNoAxeViolations(page, "at the end");
    // Enter twice, then held: the result stays, nothing starts again.
    await page.keyboard.press("Enter");
    await pause(150);
    await page.keyboard.press("Enter");
    await page.keyboard.down("Enter");
    await page.keyboard.down("Enter");
    await page.keyboard.up("Enter");
    await expectStaysEnded(page, full + "q\n", []);
    return { page, problems };
  },

  async "answers that are not whole numbers; Tab and Enter run again below the earlier run"(browser) {
    const { page, problems } = await open(browser);
    // After a letter no read waits: the run goes straight to its end.
    const runs = [
      [[["1"], ["x"]], ["1", "x"]],
      [[["1"], ["30"], ["0"], ["128.5"]], ["1", "30", "0", "128.5"]],
      [[["-"]], ["-"]],
      [[["1"], ["+"]], ["1", "+"]],
    ];
    const earlier = [];
    for (const [typed, lines] of runs) {
      if (earlier.length > 0) {
        // Enter with nothing focused, then on the end message, clicked:
        // nothing.
        await page.keyboard.press("Enter");
        await page.click("#ended-message");
        await page.keyboard.press("Enter");
        await pause(settle);
        assert.equal(await stateOf(page), "ended");
        await page.keyboard.press("Tab");
        assert.equal(await focused(page), "again");
        await page.keyboard.press("Enter");
        await expectNewRun(page, earlier);
      }
      for (let i = 0; i < lines.length; ++i) {
        await expectWaitingWith(page, answerScreen(lines.slice(0, i)));
        await typeLine(page, lines[i]);
      }
      await expectEnded(page, 0);
      const screen = screenOf(typed);
      assert.equal(await screenText(page), screen);
      // A screen reader hears why it ended, in the words of the result
      // block, then the message, named by itself alone; what the program
      // wrote after the failed read is on the screen, and in the
      // accessibility tree to read back, but not told: the last task's
      // news is its echo alone.
      const said = await page.evaluate(() => ({
        spoken: document.getElementById("spoken").textContent,
        hidden: document.querySelectorAll("#screen [aria-hidden]").length,
        told: document.getElementById("news").lastElementChild?.textContent,
        lastEcho: [...document.querySelectorAll("#screen .echo")].pop().textContent,
      }));
      const named = await page.$$eval('::-p-aria([name="The program has ended."][role="status"])',
        (es) => es.map((e) => e.id));
      assert.deepEqual(named, ["ended-message"], "the end message, named by itself alone");
      const reason = screen.slice(screen.lastIndexOf("*\n", screen.lastIndexOf("*\n") - 1) + 2,
        screen.lastIndexOf("\n*")).trim();
      assert.match(reason, /^No bitrate: /);
      assert.equal(said.spoken, `${reason} The program has ended.`);
      assert.equal(said.hidden, 0, "the whole screen in the tree");
      assert.equal(said.told, said.lastEcho);
      earlier.push({ screen, message: "The program has ended.", controls: 0 });
    }
    // The earlier runs, out of the live log, are whole in the tree again.
    assert.equal(await page.$$eval("#runs [aria-hidden]", (es) => es.length), 0);
    return { page, problems };
  },
};
