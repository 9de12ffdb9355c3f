#!/usr/bin/env bash
# Configures and builds the manager and its tests into ./build (Release unless BUILD_TYPE says otherwise).
# BUILD_TARGETS limits the build to those targets (space-separated).
set -euo pipefail
cd "$(dirname "$0")/.."
type="${BUILD_TYPE:-Release}"
dir="${BUILD_DIR:-build}"
# Let ccache serve files that use the precompiled header, and share results between checkouts.
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(dirname "$PWD")}"
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" ${CMAKE_EXTRA:-} >/dev/null
targets=()
for t in ${BUILD_TARGETS:-}; do targets+=(--target "$t"); done
cmake --build "$dir" -j "$(nproc)" "${targets[@]}"
