#!/usr/bin/env bash
# The web page's size and speed in headless Chromium: see bench/web_page.js.
# Usage: bench/web.sh [path/to/trenvik.html] [runs]   (default: the web build)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

page=${1:-build/web/bin/trenvik.html}
if [[ $# -eq 0 ]]; then
  cmake --preset web >/dev/null
  cmake --build --preset web >/dev/null
fi
[[ -d web/tests/node_modules/puppeteer-core ]] || npm ci --prefix web/tests --no-audit --no-fund
node bench/web_page.js "$page" "${2:-15}"
