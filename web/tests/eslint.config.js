// ESLint's recommended rules for the page's JavaScript: its scripts, the
// runtime's hook, the build's sealing step, the browser tests and the page
// benchmark. Run from the source tree's root (the web_lint test does):
//   node web/tests/node_modules/eslint/bin/eslint.js -c web/tests/eslint.config.js
"use strict";
const js = require("@eslint/js");
const globals = require("globals");

module.exports = [
  { ignores: ["**/node_modules/**", "build/**"] },
  js.configs.recommended,
  {
    files: ["web/page.js"],
    languageOptions: { sourceType: "script", globals: { ...globals.browser } },
  },
  {
    // A script in the page, and a module for its node tests.
    files: ["web/console_logic.js"],
    languageOptions: { sourceType: "script", globals: { ...globals.browser, module: "writable" } },
  },
  {
    // Runs inside the Emscripten module, with the runtime's names in scope.
    files: ["web/pre.js"],
    languageOptions: { sourceType: "script", globals: { ...globals.browser } },
  },
  {
    files: ["web/seal_page.js", "web/tests/**/*.js", "bench/*.js"],
    languageOptions: { sourceType: "commonjs", globals: { ...globals.node } },
  },
  {
    // The functions the tests hand to the page run there.
    files: ["web/tests/page_test.js", "web/tests/page/*.js", "web/tests/support/*.js", "bench/web_page.js"],
    languageOptions: { globals: { ...globals.browser } },
  },
];
