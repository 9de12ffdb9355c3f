#!/usr/bin/env bash
# The Debian package: builds it (scripts/package.sh), lints it with lintian, and runs the test of
# the installed package, which installs it into this machine with apt-get, uses it as an ordinary
# user and removes it again. Installing needs root (as CI runs).
set -euo pipefail
cd "$(dirname "$0")/.."
VOSTEK_WITH_E2E=1 scripts/setup.sh
deb=$(bash scripts/package.sh | tail -n 1)
# Tags kept on purpose: the package is built from this tree, not from a Debian source package,
# so there is no source package or upstream signing key for lintian to see.
lintian --fail-on error,warning "$deb"
if [ "$(id -u)" -ne 0 ]; then
  echo "test-package: installing the package needs root; run this script as root" >&2
  exit 1
fi
VOSTEK_PACKAGE="$deb" VOSTEK_BINARY=/usr/bin/vostek-proxy-manager /usr/bin/python3 -m pytest -q tests/package
