#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, address and undefined-behaviour sanitizers) into
# build-fuzz/ and runs each for a bounded time on its corpus in fuzz/corpus/<target>/.
#   fuzz/run.sh                 every target, FUZZ_SECONDS (default 60) each
#   fuzz/run.sh http_request    one target
# New inputs that grow coverage go to build-fuzz/corpus/<target>/ (the kept corpus stays small);
# a crash, leak or time-out leaves its input in build-fuzz/; the other targets still run, and the
# script ends with status 1.
set -euo pipefail
cd "$(dirname "$0")/.."
dir="${FUZZ_BUILD_DIR:-build-fuzz}"
seconds="${FUZZ_SECONDS:-60}"
cxx="${FUZZ_CXX:-$(command -v clang++-14 || command -v clang++ || true)}"
# Nothing is installed from here: a missing compiler or libFuzzer runtime is named instead.
if [ -z "$cxx" ] || [ ! -e "$("$cxx" -print-runtime-dir 2>/dev/null)/libclang_rt.fuzzer-$(uname -m).a" ]; then
  echo "fuzz: needs clang++ with libFuzzer; install them with: VOSTEK_WITH_FUZZ=1 scripts/setup.sh" >&2
  exit 2
fi
cmake -S fuzz -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE= -DCMAKE_CXX_COMPILER="$cxx" >/dev/null
cmake --build "$dir" -j "$(nproc)"
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in fuzz/*_fuzz.cpp; do targets+=("$(basename "$f" _fuzz.cpp)"); done
fi
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}" UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"
failed=()
for t in "${targets[@]}"; do
  mkdir -p "$dir/corpus/$t"
  echo "== $t: ${seconds}s"
  set +e
  "$dir/${t}_fuzz" -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$dir/${t}-" -print_final_stats=1 "$dir/corpus/$t" "fuzz/corpus/$t" 2>&1 \
    | grep -E '^(#[0-9]+[[:space:]]+DONE|==[0-9]+==|SUMMARY|stat::number_of_executed_units|stat::peak_rss_mb|artifact_prefix|Test unit written)'
  status=${PIPESTATUS[0]}
  set -e
  if [ "$status" -ne 0 ]; then
    echo "$t: failed (status $status), failing input kept in $dir"
    failed+=("$t")
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "failed: ${failed[*]}"
  exit 1
fi
