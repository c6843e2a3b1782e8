// What the page looks like and what the accessibility tree holds: the
// dark scheme, under axe-core; a small default font, with the focus rings;
// an answer read out up to 4,000 characters and summarised beyond.
"use strict";
const assert = require("node:assert/strict");
const {
  open, typeLine, expectEnded, expectNoAxeViolations, expectRuleBetweenRuns, expectFocusRing,
  waitForState, paste
} = require("../support/page");

module.exports = {
  "in the dark scheme: its own colours, and axe-core is clean": {
    kind: "dark",
    async run(browser) {
      const { page, problems } = await open(browser, { kind: "dark" });
      const scheme = await page.evaluate(() => ({
        dark: window.matchMedia("(prefers-color-scheme: dark)").matches,
        background: getComputedStyle(document.body).backgroundColor,
      }));
      assert.equal(scheme.dark, true);
      const [r, g, b] = scheme.background.match(/\d+/g).map(Number);
      assert.ok(r + g + b < 3 * 64, `the background must be dark: ${scheme.background}`);
      await expectNoAxeViolations(page, "at the start, dark");
      await typeLine(page, "1 30 0 128 700 q");
      await expectEnded(page, 0);
      await expectNoAxeViolations(page, "at the end, dark");
      await page.click("#again");
      await waitForState(page, "waiting");
      await expectRuleBetweenRuns(page);
      return { page, problems };
    },
  },

  "with a small default font: the field's text at 16 px; the field's focus ring, and Run again's": {
    kind: "smallfont",
    async run(browser) {
      const { page, problems } = await open(browser, { kind: "smallfont" });
      await waitForState(page, "waiting");
      const sizes = await page.evaluate(() => ({
        text: parseFloat(getComputedStyle(document.getElementById("screen")).fontSize),
        field: parseFloat(getComputedStyle(document.getElementById("answer")).fontSize),
      }));
      // The user's setting holds for the page's text, not for the field,
      // at whose smaller text a phone would zoom in on focus.
      assert.ok(sizes.text < 16, `the default font size was not set: ${JSON.stringify(sizes)}`);
      assert.ok(sizes.field >= 16, `the field's text: ${JSON.stringify(sizes)}`);
      await expectFocusRing(page, "answer");
      await typeLine(page, "1 30 0 128 700 q");
      await expectEnded(page, 0);
      await page.keyboard.press("Tab");
      await expectFocusRing(page, "again");
      return { page, problems };
    },
  },

  async "an answer of 4,000 characters is read out, one of 4,001 summarised"(browser) {
    const { page, problems } = await open(browser);
    await waitForState(page, "waiting");
    const exposed = () => page.evaluate(() => {
      const echo = [...document.querySelectorAll("#screen .echo")].pop();
      return {
        hidden: echo.closest("[aria-hidden=true]") !== null,
        spoken: document.getElementById("spoken").textContent,
        told: document.getElementById("news").lastElementChild.textContent.startsWith("0000"),
      };
    });
    await paste(page, "0".repeat(3999) + "1\n");
    await waitForState(page, "waiting");
    assert.deepEqual(await exposed(), { hidden: false, spoken: "", told: true }, "4,000 characters read out");
    await paste(page, "0".repeat(4000) + "1\n");
    await waitForState(page, "waiting");
    assert.deepEqual(await exposed(), { hidden: true, spoken: "answer of 4,001 characters", told: false },
      "4,001 summarised");
    return { page, problems };
  },
};
