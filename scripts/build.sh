#!/usr/bin/env bash
# Configures and builds the manager and its tests into ./build (Release unless BUILD_TYPE says otherwise).
set -euo pipefail
cd "$(dirname "$0")/.."
type="${BUILD_TYPE:-Release}"
dir="${BUILD_DIR:-build}"
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" ${CMAKE_EXTRA:-} >/dev/null
cmake --build "$dir" -j "$(nproc)"
