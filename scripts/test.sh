#!/usr/bin/env bash
# Sets up, builds and runs every test: unit tests through CTest, the integration tests that drive
# the real program with real peers, both again against sanitizer builds, then the browser tests of
# the web interface in Chromium.
set -euo pipefail
cd "$(dirname "$0")/.."
# The source folders form a stack; an include that points up the stack fails at once.
bash scripts/check-layers.sh
VOSTEK_WITH_E2E=1 scripts/setup.sh
scripts/build.sh
ctest --test-dir build --output-on-failure -j "$(nproc)"
/usr/bin/python3 -m pytest -q tests/integration
# The same tests against sanitizer builds: memory errors and undefined behaviour over the unit and
# integration tests, then data races over the unit tests and the integration tests that run many
# sessions at once. Each builds its own folder: together about half an hour on an idle
# 2-processor machine.
scripts/test-sanitize.sh
SANITIZE=thread scripts/test-sanitize.sh
bash scripts/test-e2e.sh
# The Debian package: built, linted, installed into this machine, used by an ordinary user from
# any folder, and removed again.
bash scripts/test-package.sh
