// The page's start: its exact security policy; a start without JavaScript, or
// without WebAssembly, that says why and holds nothing of a console; and
// the page served by a web server, which asks it for nothing but itself
// and keeps its run across Back and Forward.
"use strict";
const assert = require("node:assert/strict");
const fs = require("node:fs");
const http = require("node:http");
const {
  args, settle, labels, screenOf, answerScreen, firstWait, open, screenText, expectWaitingWith,
  typeLine, expectEnded, expectOnlyTheReason, expectedPolicy, step, pause, waitForState, paste
} = require("../support/page");

module.exports = {
  async "the page's policy is exactly its own"(browser) {
    const { page, problems } = await open(browser);
    const html = fs.readFileSync(args.page, "utf8");
    assert.equal(await page.$eval('meta[http-equiv="Content-Security-Policy"]', (m) => m.content),
      expectedPolicy(html));
    await waitForState(page, "waiting");
    return { page, problems };
  },

  "without JavaScript, the page says it needs it": {
    kind: "noscript",
    async run(browser) {
      const { page, problems } = await open(browser, { kind: "noscript" });
      const shown = await page.evaluate(() => ({
        state: document.body.dataset.state,
        noscript: document.querySelector("noscript p")?.getClientRects().length > 0,
        text: document.querySelector("noscript")?.textContent,
        field: document.getElementById("answer").getClientRects().length,
        hint: document.getElementById("hint").getClientRects().length,
      }));
      assert.equal(shown.state, "starting");
      assert.equal(shown.hint, 0, "no hint about keys where nothing runs");
      assert.equal(shown.noscript, true, "the noscript message must show");
      assert.match(shown.text, /needs JavaScript/);
      assert.equal(shown.field, 0, "no field to type into");
      await expectOnlyTheReason(page, { javascript: false });
      return { page, problems };
    },
  },

  async "without WebAssembly, or with it refused, the page says why"(browser) {
    const starts = [
      [() => { delete window.WebAssembly; }, /^The calculator needs WebAssembly/],
      [() => {
        WebAssembly.instantiate = () => Promise.reject(new WebAssembly.CompileError("refused here"));
      }, /^The calculator needs WebAssembly.*refused here/],
      [() => {
        WebAssembly.instantiate = () => Promise.reject(new RangeError("no memory for it"));
      }, /^The calculator could not start\..*no memory for it/],
    ];
    let last = null;
    for (const [before, message] of starts) {
      if (last) {
        await last.page.close();
        assert.deepEqual(last.problems, []);
      }
      last = await open(browser, { before });
      await waitForState(last.page, "failed");
      const shown = await last.page.evaluate(() => ({
        failed: document.getElementById("failed").textContent,
        visible: document.getElementById("failed").getClientRects().length > 0,
        field: document.getElementById("answer").getClientRects().length,
        hint: document.getElementById("hint").getClientRects().length,
      }));
      assert.match(shown.failed, message);
      assert.equal(shown.hint, 0, "no hint about keys where nothing runs");
      assert.equal(shown.visible, true);
      assert.equal(shown.field, 0, "no field to type into");
      await expectOnlyTheReason(last.page);
    }
    return last;
  },

  async "served by a static web server: a paste, Back and Forward keep the run"(browser) {
    // The page asks the server for nothing but itself.
    const bytes = fs.readFileSync(args.page);
    const served = [];
    let showing = "page";
    const server = http.createServer((request, response) => {
      if (showing === "page") {
        served.push(request.url);
      }
      if (request.url === "/trenvik.html") {
        response.writeHead(200, { "Content-Type": "text/html; charset=utf-8" });
        response.end(bytes);
      } else if (request.url === "/elsewhere.html") {
        response.writeHead(200, { "Content-Type": "text/html; charset=utf-8" });
        response.end('<!doctype html><title>Elsewhere</title><link rel="icon" href="data:,"><p>Elsewhere');
      } else {
        response.writeHead(404);
        response.end();
      }
    });
    await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
    try {
      const base = `http://127.0.0.1:${server.address().port}`;
      const url = `${base}/trenvik.html`;
      const elsewhere = `${base}/elsewhere.html`;
      // The other page's requests and messages are not the page's. Nor,
      // once the page has been restored from Firefox's cache, is the
      // favicon request that Firefox then makes whatever icon the page
      // names: the policy blocks it before it leaves, and Firefox reports
      // it as a request, a failed request or a logged violation, at
      // whatever moment (see docs/testing.md). The server's list, kept
      // while the page is shown, holds the page's own requests.
      let restored = false;
      const favicon = `${base}/favicon.ico`;
      const tolerate = (p) => p.includes(elsewhere) || (restored && p.includes(favicon) &&
        (p.startsWith("request: ") || p.startsWith("failed request: ") ||
         p.startsWith("page error: Content-Security-Policy")));
      const { page, problems } = await open(browser, { url, tolerate });
      await expectWaitingWith(page, firstWait());
      await paste(page, "1\r\n30\r0\n128\n");
      const answered = answerScreen(["1", "30", "0", "128"]);
      await expectWaitingWith(page, answered, labels[4]);
      showing = "elsewhere";
      await page.goto(elsewhere);
      // By the page's own history: Firefox fires no load event when it
      // restores a page from its back/forward cache, and puppeteer's
      // goBack would wait for one.
      const travel = async (where, to) => {
        await pause(settle);
        restored ||= to === url;
        showing = to === url ? "page" : "elsewhere";
        await page.evaluate((w) => setTimeout(() => history[w](), 0), where);
        await page.waitForFunction((u) => location.href === u && document.readyState === "complete",
          { timeout: step, polling: 50 }, to);
      };
      await travel("back", url);
      // Restored from the cache: the same run, still waiting.
      await expectWaitingWith(page, answered, labels[4]);
      await travel("forward", elsewhere);
      await travel("back", url);
      await expectWaitingWith(page, answered, labels[4]);
      await typeLine(page, "700 q");
      await expectEnded(page, 0);
      assert.equal(await screenText(page), screenOf([["1"], ["30"], ["0"], ["128"], ["700 q"]]));
      // The favicon's one violation is tolerated in Firefox, at most once
      // per restore; any other is not. Counted only now, long after the
      // restores, so that none is still on its way.
      const blocked = `img-src ${favicon}`;
      const tolerated = await page.evaluate((f) => {
        const all = window.trenvikViolations;
        window.trenvikViolations = all.filter((v) => v !== f);
        return all.length - window.trenvikViolations.length;
      }, blocked);
      assert.ok(tolerated <= (args.browser === "firefox" ? 2 : 0), `${tolerated} favicon violations after Back`);
      assert.deepEqual(served, ["/trenvik.html"]);
      return { page, problems };
    } finally {
      server.close();
    }
  },
};
