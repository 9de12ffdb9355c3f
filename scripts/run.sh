#!/usr/bin/env bash
# Sets up, builds and starts the manager (API on 127.0.0.1:9966 unless -api_port says otherwise).
# Only the program is built: the tests, test tools and benchmarks are the test command's.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
BUILD_TARGETS="vostek-proxy-manager" scripts/build.sh
exec build/vostek-proxy-manager "$@"
