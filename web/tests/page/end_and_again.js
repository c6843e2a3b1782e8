// The end and Run again: the new run at the top of the view with the
// earlier ones kept above, on a phone-sized screen too; the end's message
// after the last echo, with nothing focused.
"use strict";
const assert = require("node:assert/strict");
const {
  labels, screenOf, open, screenText, focused, expectWaitingWith, typeLine, expectEnded,
  expectNewRun, answerPromptByPrompt, copySelection, expectRuleBetweenRuns, step, pressCtrl,
  waitForState, paste
} = require("../support/page");

module.exports = {
  async "Run again: the new run at the top of the view, the live region said afresh, a rule above it"(browser) {
    const { page, problems } = await open(browser);
    const answer = "0".repeat(5000) + "700";
    const spoken = () => page.$eval("#spoken", (e) => e.textContent);
    const longRun = async () => {
      await waitForState(page, "waiting");
      await typeLine(page, "1 30 0 128");
      await waitForState(page, "waiting");
      await paste(page, answer + "\n");
      await page.waitForFunction(() => document.getElementById("spoken").textContent === "answer of 5,003 characters",
        { timeout: step, polling: 20 });
      await typeLine(page, "q");
      await expectEnded(page, 0);
      assert.equal(await spoken(), "The program has ended.");
    };
    await longRun();
    for (const again of [() => page.click("#again"), async () => {
      await page.keyboard.press("Tab");
      await page.keyboard.press("Enter");
    }]) {
      await again();
      await waitForState(page, "waiting");
      const view = await page.evaluate(() => ({
        top: document.getElementById("current").getBoundingClientRect().top,
        scrolled: window.scrollY,
      }));
      assert.ok(Math.abs(view.top) <= 1 && view.scrolled > 0, `the new run must start the view: ${JSON.stringify(view)}`);
      // What the live region said last is not the new run's: the same
      // paste is announced again.
      assert.equal(await spoken(), "");
      await expectRuleBetweenRuns(page);
      await longRun();
    }
    // Ctrl+A after the end: every run's screen and end message.
    const screen = screenOf([["1 30 0 128"], [], [], [], [answer], ["q"]]);
    await pressCtrl(page, "KeyA");
    const copied = await copySelection(page, Array(3).fill(screen + "The program has ended.").join("\n"));
    assert.ok(copied.same, `the copy of every run (${copied.length} characters)`);
    return { page, problems };
  },

  async "run again, on a phone-sized screen: the field in view at every wait"(browser) {
    const { page, problems } = await open(browser, { viewport: { width: 360, height: 640 } });
    const field = await page.evaluate(() => {
      const a = document.getElementById("answer");
      return {
        autocapitalize: a.getAttribute("autocapitalize"),
        autocorrect: a.getAttribute("autocorrect"),
        spellcheck: a.getAttribute("spellcheck"),
        enterkeyhint: a.getAttribute("enterkeyhint"),
        height: a.getBoundingClientRect().height,
        viewport: document.querySelector('meta[name="viewport"]')?.content,
        hint: document.getElementById("hint")?.textContent,
      };
    });
    assert.equal(field.autocapitalize, "off");
    assert.equal(field.autocorrect, "off");
    assert.equal(field.spellcheck, "false");
    assert.equal(field.enterkeyhint, "enter");
    assert.ok(field.height >= 44, `the answer field is ${field.height} px high`);
    assert.match(field.viewport, /width=device-width/);
    assert.match(field.hint, /Enter.*Ctrl\+D/);

    // A long answer line, which must wrap.
    const long = "0".repeat(200) + "650";
    await answerPromptByPrompt(page, ["10", "0", "0", "192", long]);
    const first = screenOf([["10"], ["0"], ["0"], ["192"], [long]]);
    await expectWaitingWith(page, first, labels[5]);
    // Text left in the field at the end is not the next run's.
    await paste(page, "q\nabc");
    await expectEnded(page, 0);
    assert.equal(await screenText(page), first + "q\n");
    // Nor is it in a copy of the console: the program never read it.
    await pressCtrl(page, "KeyA");
    const copied = await copySelection(page, first + "q\nThe program has ended.");
    assert.ok(copied.same, `the copy after the end (${copied.length} characters)`);
    const end = await page.evaluate(() => ({
      outline: getComputedStyle(document.getElementById("ended-message")).outlineStyle,
      again: document.getElementById("again").getBoundingClientRect().height,
    }));
    assert.equal(end.outline, "none", "the end message's focus must not look like a field");
    assert.ok(end.again >= 44, `Run again is ${end.again} px high`);
    const width = await page.evaluate(() => document.documentElement.scrollWidth);
    assert.ok(width <= 360, `the page is ${width} px wide at 360`);

    // Tab, then Space: Run again.
    await page.keyboard.press("Tab");
    assert.equal(await focused(page), "again");
    await page.keyboard.press(" ");
    const earlier = [{ screen: first + "q\n", message: "The program has ended.", controls: 0 }];
    await expectNewRun(page, earlier);
    await answerPromptByPrompt(page, ["1", "30", "0", "128", "700"]);
    const second = screenOf([["1"], ["30"], ["0"], ["128"], ["700"]]);
    await expectWaitingWith(page, second, labels[5]);
    await typeLine(page, "q");
    await expectEnded(page, 0);
    assert.equal(await screenText(page), second + "q\n");
    const wide = await page.evaluate(() => document.documentElement.scrollWidth);
    assert.ok(wide <= 360, `the page is ${wide} px wide at 360, with an earlier run`);
    const last = await page.evaluate(() => {
      const r = document.getElementById("ended").getBoundingClientRect();
      return { top: r.top, bottom: r.bottom, height: window.innerHeight };
    });
    assert.ok(last.top >= -1 && last.bottom <= last.height + 1, `the end is out of view: ${JSON.stringify(last)}`);
    return { page, problems };
  },

  async "the end: the field's label leaves with it; nothing is focused; the message comes after the last echo"(browser) {
    const { page, problems } = await open(browser);
    await waitForState(page, "waiting");
    // What the live regions say, in order, from the last answer on.
    await page.evaluate(() => {
      window.trenvikSaid = [];
      new MutationObserver((records) => {
        for (const r of records) {
          for (const n of r.addedNodes) {
            // What left again in the same task is gone before a screen
            // reader looks.
            const region = (n.nodeType === 1 ? n : n.parentElement)?.closest("[aria-live]:not([aria-live=off])");
            if (region && n.textContent.trim() !== "") {
              window.trenvikSaid.push(n.textContent.trim());
            }
          }
        }
      }).observe(document.getElementById("console"), { subtree: true, childList: true, characterData: true });
    });
    await typeLine(page, "abc");
    await expectEnded(page, 0);
    const end = await page.evaluate(() => ({
      label: document.getElementById("answer-label").getClientRects().length > 0 ||
        !document.getElementById("answer-label").hidden,
      said: window.trenvikSaid,
    }));
    assert.equal(end.label, false, "the field's label must leave with the field");
    const at = end.said.findIndex((t) => t.startsWith("abc"));
    assert.ok(at >= 0, `the last echo: ${JSON.stringify(end.said)}`);
    const after = end.said.slice(at + 1).filter((t) => /ended/.test(t));
    assert.deepEqual(after, ["No bitrate: an answer was not a whole number. Run again with numbers. The program has ended."],
      "the reason and the message, once, after the echo");
    assert.equal(await page.$$eval('::-p-aria([role="status"][name="The program has ended."])',
      (es) => es.filter((e) => e.getAttribute("aria-live") !== "off").length), 0, "the message announces nothing itself");
    // What was told leaves the news, long after, so that reading back
    // meets it once only, on the screen.
    await page.waitForFunction(() => document.getElementById("news").childElementCount === 0,
      { timeout: step, polling: 100 });
    return { page, problems };
  },
};
