#!/usr/bin/env bash
# The Windows program's tests, on this Linux machine: cross-builds the program, its unit tests and
# its setup program (scripts/package-windows.sh), then runs under Wine the unit tests and the
# integration tests marked "windows" (pytest -m windows), the setup program's install and
# uninstall among them. The integration suite needs the Linux build's test tools (scripts/build.sh).
# Needs what VOSTEK_WITH_WINDOWS=1 scripts/setup.sh installs.
set -euo pipefail
cd "$(dirname "$0")/.."
dir="${BUILD_DIR:-build-win}"
BUILD_DIR="$dir" bash scripts/build-windows.sh
BUILD_DIR="$dir" bash scripts/package-windows.sh >/dev/null

wine="$(command -v wine || echo /usr/lib/wine/wine64)"
wineserver="$(command -v wineserver || echo /usr/lib/wine/wineserver)"
prefix="$(mktemp -d /tmp/vostek-wine-XXXXXX)"
cleanup() {
  "$wineserver" -k 2>/dev/null || true
  rm -rf "$prefix"
}
trap cleanup EXIT
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# One server for the whole run, so that each program started takes a second, not a new server.
"$wineserver" -p

echo "=== unit tests under Wine"
"$wine" "$dir/unit_tests.exe" --gtest_brief=1
echo "=== integration tests under Wine"
VOSTEK_BINARY="$PWD/$dir/vostek-proxy-manager.exe" /usr/bin/python3 -m pytest -q -p no:cacheprovider -m windows \
  tests/integration
