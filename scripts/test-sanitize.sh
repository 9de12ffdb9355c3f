#!/usr/bin/env bash
# Builds the program, its unit tests and test tools with sanitizers and runs the unit tests and
# the integration tests against that build. Any sanitizer report ends the run with a failure.
#   scripts/test-sanitize.sh                  address + undefined behaviour, into build-asan/:
#                                             unit tests + every integration test
#   SANITIZE=thread scripts/test-sanitize.sh  data races, into build-tsan/: unit tests + the
#                                             integration tests that drive many sessions at once
#   scripts/test-sanitize.sh tests/integration/test_load_bounded.py   other pytest targets
set -euo pipefail
cd "$(dirname "$0")/.."
mode="${SANITIZE:-address,undefined}"
case "$mode" in
  address,undefined)
    dir="${BUILD_DIR:-build-asan}"
    # Waits for the program are scaled by this factor in the tests (conftest.scaled).
    factor=3
    default_targets=(tests/integration)
    ;;
  thread)
    dir="${BUILD_DIR:-build-tsan}"
    factor=10
    default_targets=(tests/integration/test_engine_*.py tests/integration/test_faults_*.py
                     tests/integration/test_load_bounded.py tests/integration/test_logs_monitor.py
                     tests/integration/test_inspect_proxy.py tests/integration/test_inspect_gate.py)
    ;;
  *) echo "SANITIZE must be address,undefined or thread, not $mode" >&2; exit 2 ;;
esac
CMAKE_EXTRA="-DVOSTEK_SANITIZE=$mode ${CMAKE_EXTRA:-}" BUILD_DIR="$dir" BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" \
  BUILD_TARGETS="vostek-proxy-manager unit_tests fake_browser" scripts/build.sh
reports="$PWD/$dir/sanitizer-reports"
rm -rf "$reports" && mkdir -p "$reports"
# Some tests run the program as an ordinary user (tests/integration/desktop_user.py): its reports
# must land here too.
chmod 1777 "$reports"
export VOSTEK_TEST_TIME_FACTOR="${VOSTEK_TEST_TIME_FACTOR:-$factor}"
# Sessions of different clients run on different threads only with more than one worker, which a
# machine of up to 3 processors would not give the program.
export VOSTEK_WORKER_THREADS="${VOSTEK_WORKER_THREADS:-3}"

# Every report of any process goes to a file of its own under $reports, so that a fault in the
# program is seen even when the test that caused it passed.
run=()
status=0
if [ "$mode" = thread ]; then
  # Some kernels place mappings where this ThreadSanitizer does not expect them; without address
  # randomisation it always finds its layout.
  if setarch "$(uname -m)" -R true 2>/dev/null; then run=(setarch "$(uname -m)" -R); fi
  export TSAN_OPTIONS="second_deadlock_stack=1:log_path=$reports/tsan:suppressions=$PWD/scripts/tsan-suppressions.txt"
  "${run[@]}" "$dir/unit_tests" --gtest_brief=1 || status=$?
else
  export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:log_path=$reports/ubsan"
  # Leaks are checked in the unit tests only: the program ends by signal, with its sessions'
  # coroutines still suspended.
  ASAN_OPTIONS="log_path=$reports/asan-unit" "$dir/unit_tests" --gtest_brief=1 || status=$?
  export ASAN_OPTIONS="detect_leaks=0:log_path=$reports/asan"
fi

targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=("${default_targets[@]}")
VOSTEK_BINARY="$PWD/$dir/vostek-proxy-manager" "${run[@]}" /usr/bin/python3 -m pytest -q "${targets[@]}" || status=$?
if [ -n "$(ls -A "$reports")" ]; then
  echo "sanitizer reports:"; head -n 80 "$reports"/*
  exit 1
fi
exit $status
