#!/usr/bin/env bash
# Sets up, builds and runs every test: unit tests through CTest, the integration tests that drive
# the real program with real peers, then the browser tests of the web interface in Chromium.
set -euo pipefail
cd "$(dirname "$0")/.."
VOSTEK_WITH_E2E=1 scripts/setup.sh
scripts/build.sh
ctest --test-dir build --output-on-failure -j "$(nproc)"
/usr/bin/python3 -m pytest -q tests/integration
bash scripts/test-e2e.sh
