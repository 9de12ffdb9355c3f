#!/usr/bin/env bash
# Builds the program and the unit tests with the address and undefined-behaviour sanitizers into
# build-asan/ and runs the unit tests and the engine's integration tests against that build.
# Any sanitizer report ends the run with a failure.
#   scripts/test-sanitize.sh                 unit tests + engine and fault integration tests
#   scripts/test-sanitize.sh tests/integration/test_load_bounded.py   other pytest targets
set -euo pipefail
cd "$(dirname "$0")/.."
dir="${BUILD_DIR:-build-asan}"
CMAKE_EXTRA="-DVOSTEK_SANITIZE=address,undefined ${CMAKE_EXTRA:-}" BUILD_DIR="$dir" BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" scripts/build.sh
reports="$PWD/$dir/sanitizer-reports"
rm -rf "$reports" && mkdir -p "$reports"
# Every report of any process goes to a file of its own under $reports, so that a fault in the
# program is seen even when the test that caused it passed. Leaks are checked in the unit tests
# only: the program ends by signal, with its sessions' coroutines still suspended.
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:log_path=$reports/ubsan"
ASAN_OPTIONS="log_path=$reports/asan-unit" "$dir/unit_tests" --gtest_brief=1
export ASAN_OPTIONS="detect_leaks=0:log_path=$reports/asan"
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(tests/integration/test_engine_*.py tests/integration/test_faults_*.py tests/integration/test_load_bounded.py)
fi
status=0
VOSTEK_BINARY="$PWD/$dir/vostek-proxy-manager" /usr/bin/python3 -m pytest -q "${targets[@]}" || status=$?
if [ -n "$(ls -A "$reports")" ]; then
  echo "sanitizer reports:"; head -n 60 "$reports"/*
  exit 1
fi
exit $status
