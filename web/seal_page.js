// Seals the linked page. First its script goes in: the scripts given
// (console_logic.js, then page.js) are joined into one, in that order, in
// place of the page's script placeholder. Then the page's
// Content-Security-Policy is written from the page as it now stands, so
// each hash is that of what the page carries: nothing may load but the
// page's own inline scripts and styles, each allowed by its SHA-256 hash,
// WebAssembly compilation, and the empty data: icon that keeps browsers
// from asking the server for a favicon. Mutation testing's marks (whole
// lines of "// Stryker disable ...", each with its reason) stay out of the
// page: they are for the source's readers, not the page's.
// Usage: node seal_page.js <linked.html> <out.html> <script.js>...
"use strict";
const crypto = require("crypto");
const fs = require("fs");

const [path, out, ...scriptPaths] = process.argv.slice(2);
let page = fs.readFileSync(path, "utf8");

const script = scriptPaths.map((scriptPath) => {
  const text = fs.readFileSync(scriptPath, "utf8");
  if (/<\/script/i.test(text)) {
    throw new Error(`${scriptPath}: "</script" would end the inline script early`);
  }
  return text.replace(/^[ \t]*\/\/ Stryker disable[^\n]*\n/gm, "");
}).join("\n");
if (!page.includes("@TRENVIK_PAGE_SCRIPT@")) {
  throw new Error(`${path}: no script placeholder (sealed twice?)`);
}
// A function, so that "$" in the script is never a replacement pattern.
page = page.replace("@TRENVIK_PAGE_SCRIPT@", () => script);
const hashes = (tag) =>
  [...page.matchAll(new RegExp(`<${tag}>([\\s\\S]*?)</${tag}>`, "g"))].map(
    (m) => `'sha256-${crypto.createHash("sha256").update(m[1], "utf8").digest("base64")}'`);

const scripts = hashes("script");
const styles = hashes("style");
if (scripts.length === 0 || styles.length === 0) {
  throw new Error(`${path}: no inline script or style found`);
}
const policy = [
  "default-src 'none'",
  `script-src ${scripts.join(" ")} 'wasm-unsafe-eval'`,
  `style-src ${styles.join(" ")}`,
  "img-src data:",
  "base-uri 'none'",
  "form-action 'none'",
].join("; ");
if (!page.includes("@TRENVIK_CSP@")) {
  throw new Error(`${path}: no policy placeholder (sealed twice?)`);
}
page = page.replace("@TRENVIK_CSP@", policy);
fs.writeFileSync(out, page);
