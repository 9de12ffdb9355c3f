#!/usr/bin/env bash
# Browser tests of the web interface: installs Chromium and Node.js, builds the manager, installs
# the test driver (playwright-core, from the lock file) and runs the suite with Node's test runner.
# Screenshots of every view go to ./test-artifacts.
set -euo pipefail
cd "$(dirname "$0")/.."
VOSTEK_WITH_E2E=1 scripts/setup.sh
# The log tests make their use logs with a tool built beside the manager.
[ -x build/vostek-proxy-manager ] && [ -x build/tools/make_use_log ] || scripts/build.sh
cd tests/e2e
if [ ! -d node_modules/playwright-core ]; then
  npm ci --no-audit --no-fund --loglevel=error
fi
# The driver must not fetch a browser of its own: Debian's chromium is the one used.
export PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1
node --test --test-concurrency=1 --test-reporter=spec ./*.test.mjs
