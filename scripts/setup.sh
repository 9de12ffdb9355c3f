#!/usr/bin/env bash
# Installs what building, running and testing the manager needs, from Debian's packages.
# Safe to run again: it only calls apt-get when something is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config
  # The Debian package (scripts/package.sh): dpkg-shlibdeps finds its dependencies.
  dpkg-dev
  libboost1.81-dev libboost-json1.81-dev libboost-url1.81-dev
  libssl-dev libre2-dev libidn2-dev libcurl4-openssl-dev libjemalloc-dev
  googletest libgtest-dev libbenchmark-dev
  microsocks curl openssl python3 python3-pytest tinyproxy
  # A WebSocket server and client for the tests of upgrades through the inspection port.
  python3-websockets
  # ip netns and veth: the test that a client of another machine is refused runs one in a namespace.
  iproute2
  # certutil: trusting the inspection certificate in the browsers' own store (~/.pki/nssdb).
  libnss3-tools
  # The tray icon: both are loaded at run time, and the program runs without them.
  libgtk-3-0 libayatana-appindicator3-1
)
if [ "${VOSTEK_WITH_E2E:-0}" = 1 ]; then
  # The browser tests, and the desktop ones: a port's real browser, the tray on a virtual display.
  packages+=(chromium fonts-dejavu-core xvfb trayer xdotool)
  # The package's own test (scripts/test-package.sh): its lint, and the pages' Chinese names.
  packages+=(lintian fonts-noto-cjk)
  # A machine may carry Node.js from elsewhere (with its own npm); Debian's are only added when
  # the commands are missing, since the two do not install side by side.
  command -v node >/dev/null 2>&1 || packages+=(nodejs)
  command -v npm >/dev/null 2>&1 || packages+=(npm)
fi
if [ "${VOSTEK_WITH_WINDOWS:-0}" = 1 ]; then
  # The Windows program (scripts/build-windows.sh): MinGW-w64 with POSIX threads, Wine to run its
  # tests and NSIS for its installer (icoutils makes the installer's icon from the shipped PNGs);
  # the libraries it links are built from Debian's sources, which apt-get source fetches with
  # dpkg-dev (listed above). RE2's character class tables are generated from Debian's Unicode data
  # by a Python script that uses six.
  packages+=(g++-mingw-w64-x86-64-posix wine64 nsis icoutils unicode-data python3-six)
fi
if [ "${VOSTEK_WITH_FUZZ:-0}" = 1 ]; then
  # The fuzz targets (fuzz/run.sh): clang with its libFuzzer and sanitizer runtimes.
  packages+=(clang-14 libclang-rt-14-dev)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
