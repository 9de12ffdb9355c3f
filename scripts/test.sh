#!/usr/bin/env bash
# Sets up, builds and runs every test: unit tests through CTest, the integration tests that drive
# the real program with real peers under sanitizer builds, then the browser tests of the web
# interface in Chromium and the Debian package. Each stage's time is printed at the end against
# its budget: the Linux stages together are meant to take at most 45 minutes on a fresh
# 2-processor machine and the Windows stage 25 (CI allows 90 minutes for the whole run). The
# Windows stage cross-builds the Windows program and runs its tests under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

stages=()
run_stage() {  # run_stage NAME BUDGET_MINUTES COMMAND...
  local name=$1 budget=$2 start=$SECONDS
  shift 2
  echo "=== $name"
  local status=0
  "$@" || status=$?
  [ $status -eq 0 ] || name="$name (FAILED)"
  stages+=("$name|$((SECONDS - start))|$budget")
  return $status
}
print_times() {
  local total=0 entry name took budget over
  echo "=== stage times"
  for entry in "${stages[@]}"; do
    IFS='|' read -r name took budget <<<"$entry"
    total=$((total + took))
    over=""
    [ "$took" -le $((budget * 60)) ] || over="  OVER"
    printf '%-58s %3d:%02d  (budget %2d:00)%s\n' "$name" $((took / 60)) $((took % 60)) "$budget" "$over"
  done
  printf '%-58s %3d:%02d\n' "all stages" $((total / 60)) $((total % 60))
}
# The Windows program builds beside the Linux stages (below); it ends with them, however they end.
windows_build=""
finish() {
  [ -z "$windows_build" ] || kill -- -"$windows_build" 2>/dev/null || true
  print_times
}
trap finish EXIT

# The source folders form a stack; an include that points up the stack fails at once.
run_stage "layer check" 1 bash scripts/check-layers.sh
run_stage "set-up (Debian packages)" 4 env VOSTEK_WITH_E2E=1 VOSTEK_WITH_WINDOWS=1 scripts/setup.sh
# The Windows program (its libraries once, then the program and its unit tests) builds beside the
# Linux stages at the lowest priority: it takes the processor time that their tests leave idle
# while they wait on sockets, and its stage at the end finds it built. setsid gives it a process
# group of its own, so that an early end of this script ends all of it.
windows_log=$(mktemp /tmp/vostek-windows-build-XXXXXX.log)
setsid bash -c 'start=$SECONDS; nice -n 19 bash scripts/build-windows.sh && echo "built in $((SECONDS - start)) s"' \
  >"$windows_log" 2>&1 &
windows_build=$!
run_stage "release build" 12 scripts/build.sh
run_stage "unit tests (release)" 1 ctest --test-dir build --output-on-failure -j "$(nproc)"
# The integration suite runs once, against the sanitizer build below; the release build keeps
# what that run leaves out (large transfers), and serves the browser tests, the package and the
# benchmarks.
run_stage "integration: large transfers (release)" 1 /usr/bin/python3 -m pytest -q tests/integration/test_inspect_streaming.py
# Memory errors and undefined behaviour over the unit and integration tests, then data races over
# the unit tests and the integration tests that run many sessions at once. Each builds its own
# folder.
run_stage "unit + integration (address and UB sanitizers)" 14 scripts/test-sanitize.sh
run_stage "unit + concurrent integration (thread sanitizer)" 7 env SANITIZE=thread scripts/test-sanitize.sh
run_stage "browser tests (Chromium)" 3 bash scripts/test-e2e.sh
# The Debian package: built, linted, installed into this machine, used by an ordinary user from
# any folder, and removed again.
run_stage "Debian package" 2 bash scripts/test-package.sh
# The Windows program: its libraries (built once into a cache outside the tree), the program, its
# unit tests and setup program, run under Wine with a marked part of the integration suite.
windows_stage() {
  local status=0
  wait "$windows_build" || status=$?
  windows_build=""
  if [ $status -ne 0 ]; then
    tail -n 60 "$windows_log"
    echo "The Windows build failed; its whole log is $windows_log" >&2
    return $status
  fi
  echo "The Windows program was built beside the Linux stages: $(tail -n1 "$windows_log")"
  bash scripts/test-windows.sh
}
run_stage "Windows program under Wine" 25 windows_stage
