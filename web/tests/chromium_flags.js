// The flags Chromium runs with in the tests and the benchmark. Without the
// background-networking ones it tries to reach Google's hosts at every
// start, which a closed network refuses. As root it does not start with
// its sandbox; users are not root, so the sandbox goes only then.
"use strict";

module.exports = function chromiumFlags() {
  const flags = ["--disable-gpu", "--disable-quic", "--no-first-run",
    "--disable-background-networking", "--disable-component-update", "--disable-sync"];
  if (process.getuid?.() === 0) {
    flags.push("--no-sandbox");
  }
  return flags;
};
