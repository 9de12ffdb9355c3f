#!/usr/bin/env bash
# Sets up, builds and starts the manager (API on 127.0.0.1:9966 unless -api_port says otherwise).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
exec build/vostek-proxy-manager "$@"
