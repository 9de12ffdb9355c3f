#!/usr/bin/env bash
# Cross-builds the Windows program and its unit tests with MinGW-w64 into ./build-win (Release
# unless BUILD_TYPE says otherwise): build-win/vostek-proxy-manager.exe and build-win/unit_tests.exe.
# The libraries come from scripts/windows-deps.sh, which builds them once.
# BUILD_TARGETS replaces the default targets (space-separated).
set -euo pipefail
cd "$(dirname "$0")/.."
type="${BUILD_TYPE:-Release}"
dir="${BUILD_DIR:-build-win}"
# The deps script's last line is the libraries' prefixes; its progress is shown as it goes. (tee
# writes to its own standard output, which is ours: "tee /dev/stderr" would open the file behind
# our standard error anew and empty a log that it goes to.)
deps_out=$(mktemp)
trap 'rm -f "$deps_out"' EXIT
bash scripts/windows-deps.sh | tee "$deps_out" >&2
prefixes=$(tail -n1 "$deps_out")
# The same ccache settings as scripts/build.sh, so both builds share one cache.
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(dirname "$PWD")}"
# ctest runs the tests under Wine where it is installed (wine64 alone has no wine command).
emulator=()
for wine in "$(command -v wine || true)" /usr/lib/wine/wine64; do
  if [ -n "$wine" ] && [ -x "$wine" ]; then emulator=(-DCMAKE_CROSSCOMPILING_EMULATOR="$wine"); break; fi
done
cmake -S . -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE="$type" -DCMAKE_PREFIX_PATH="$prefixes" "${emulator[@]}" ${CMAKE_EXTRA:-} >/dev/null
targets=()
for t in ${BUILD_TARGETS:-vostek-proxy-manager unit_tests}; do targets+=(--target "$t"); done
cmake --build "$dir" -j "$(nproc)" "${targets[@]}"
