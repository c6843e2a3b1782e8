// Fills in the page's Content-Security-Policy: nothing may load but the
// page's own inline scripts and styles, each allowed by its SHA-256 hash,
// WebAssembly compilation, and the empty data: icon that keeps browsers
// from asking the server for a favicon.
// Usage: node seal_page.js <page.html>
"use strict";
const crypto = require("crypto");
const fs = require("fs");

const path = process.argv[2];
let page = fs.readFileSync(path, "utf8");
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
fs.writeFileSync(path, page);
