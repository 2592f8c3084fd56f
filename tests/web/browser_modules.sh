#!/usr/bin/env bash
# Installs puppeteer-core for the browser tests into WEB_BUILD/browser-test
# once, and prints the node_modules directory they take it from.
#   tests/web/browser_modules.sh WEB_BUILD_DIR
set -euo pipefail
modules="$1/browser-test/node_modules"
if [ ! -d "$modules/puppeteer-core" ]; then
  mkdir -p "$1/browser-test"
  npm install --prefix "$1/browser-test" --no-save --no-audit --no-fund --loglevel=error \
    puppeteer-core@24.9.0 >/dev/null
fi
echo "$modules"
