#!/usr/bin/env bash
# Sets up, builds and runs every test: unit tests through CTest, then the integration tests
# that drive the real program with real peers.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
ctest --test-dir build --output-on-failure -j "$(nproc)"
/usr/bin/python3 -m pytest -q tests/integration
