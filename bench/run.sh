#!/usr/bin/env bash
# Benchmarks the proxy manager against microsocks, tinyproxy, privoxy, mitmdump and nginx, all
# on 127.0.0.1, and prints one table of figures (also written to bench/results/).
#   bash bench/run.sh [--repeats N] [--only relay,connrate,latency,inspect,inspectmem,tunnels,uselog,uselogscale] [--keep]
# Installs what it needs from Debian, builds the manager in Release, starts every process it
# measures and stops them all again, also when interrupted.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(microsocks tinyproxy privoxy mitmproxy nginx-light wrk curl time openssl libbenchmark-dev util-linux)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ! command -v nginx >/dev/null; then missing+=(nginx-light); fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "bench: installing ${missing[*]}"
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
scripts/setup.sh
# Only what the figures run: the manager, the two measuring programs and the log generator.
BUILD_TYPE=Release BUILD_DIR=build BUILD_TARGETS="vostek-proxy-manager loadgen jsonl_parse make_use_log" scripts/build.sh

pidfile="$(mktemp /tmp/vostek-bench-pids.XXXXXX)"
bench_pid=""
cleanup() {
  [ -n "$bench_pid" ] && kill -TERM "$bench_pid" 2>/dev/null && wait "$bench_pid" 2>/dev/null || true
  # Whatever the harness started and did not stop itself, by process id.
  while read -r pid; do
    [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null && kill -TERM "$pid" 2>/dev/null || true
  done < "$pidfile"
  sleep 0.5
  while read -r pid; do
    [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null && kill -KILL "$pid" 2>/dev/null || true
  done < "$pidfile"
  rm -f "$pidfile"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

ulimit -n 20000 2>/dev/null || true
/usr/bin/python3 bench/bench.py --build-dir build --pidfile "$pidfile" "$@" &
bench_pid=$!
status=0
wait "$bench_pid" || status=$?
bench_pid=""
exit $status
