#!/usr/bin/env bash
# The web page's size and speed in headless Chromium and Firefox: see
# bench/web_page.js. Older pages named after the runs are measured beside it.
# Usage: bench/web.sh [path/to/trenvik.html] [runs] [older.html...]
#        (default: the web build, 15 runs)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

# puppeteer-core for the benchmark, and for the web preset's configure step,
# which stops without it.
[[ -d web/tests/node_modules/puppeteer-core && -d web/tests/node_modules/eslint ]] ||
  npm ci --prefix web/tests --no-audit --no-fund
page=${1:-build/web/bin/trenvik.html}
if [[ $# -eq 0 ]]; then
  cmake --preset web >/dev/null
  cmake --build --preset web >/dev/null
fi
node bench/web_page.js "$page" "${2:-15}" "${@:3}"
