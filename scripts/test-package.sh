#!/usr/bin/env bash
# The Debian package: builds it (scripts/package.sh), lints it with lintian, and runs the test of
# the installed package, which installs it into this machine with apt-get, uses it as an ordinary
# user and removes it again. Installing needs root (as CI runs).
set -euo pipefail
cd "$(dirname "$0")/.."
VOSTEK_WITH_E2E=1 scripts/setup.sh
deb=$(bash scripts/package.sh | tail -n 1)
# Errors and warnings fail the run. Two notes are kept on purpose: the page templates
# (views/*.html) read as documentation outside /usr/share/doc, and views/static/js/views repeats a
# folder name; both are the interface the program serves, in the layout it serves them from.
lintian --fail-on error,warning "$deb"
if [ "$(id -u)" -ne 0 ]; then
  echo "test-package: installing the package needs root; run this script as root" >&2
  exit 1
fi
VOSTEK_PACKAGE="$deb" VOSTEK_BINARY=/usr/bin/vostek-proxy-manager /usr/bin/python3 -m pytest -q tests/package
