#!/usr/bin/env bash
# Requests per second through our inspection port and through mitmdump, on the same local HTTPS
# site, with kept and with new client connections, and the time to a first response for a host
# each proxy has not seen yet against one it has. Everything runs on 127.0.0.0/8 and stops by itself.
#
#   bench/inspect_bench.sh [SECONDS_PER_RUN] [CONNECTIONS]
set -euo pipefail
cd "$(dirname "$0")/.."
secs="${1:-10}"
conns="${2:-8}"

if ! command -v mitmdump >/dev/null; then
  echo "installing mitmproxy (the baseline)"
  sudo_cmd=""; [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends mitmproxy >/dev/null
fi
[ -x build/vostek-proxy-manager ] && [ -x build/inspect_load ] || scripts/build.sh
load=build/inspect_load

work="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
wait_port() {
  for _ in $(seq 200); do (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null && return 0; sleep 0.05; done
  echo "nothing listens on $1" >&2; cat "$work"/*.out >&2; exit 1
}

# A CA and a site certificate for 127.0.0.1 to 127.0.0.61 (60 "new hosts" for the first-response runs).
hosts=(); san=""
for i in $(seq 1 61); do hosts+=("127.0.0.$i"); san+="${san:+,}IP:127.0.0.$i"; done
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/ca.key" -out "$work/ca.pem" -days 2 -subj "/CN=Bench CA" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
openssl req -newkey rsa:2048 -nodes -keyout "$work/site.key" -out "$work/site.csr" -subj "/CN=site" 2>/dev/null
printf 'subjectAltName=%s\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' "$san" > "$work/site.ext"
openssl x509 -req -in "$work/site.csr" -CA "$work/ca.pem" -CAkey "$work/ca.key" -CAcreateserial -days 2 \
  -out "$work/site.pem" -extfile "$work/site.ext" 2>/dev/null

site_port=$(free_port)
"$load" serve "$work/site.pem" "$work/site.key" "$site_port" "${hosts[@]}" >/dev/null & pids+=($!)
socks_port=$(free_port)
microsocks -i 127.0.0.1 -p "$socks_port" -u bench -P benchpw >/dev/null 2>&1 & pids+=($!)

# Our program: one proxy port chained to microsocks, whose inspection port is port + 2000; and a
# second one whose rule sends every URL directly, to show the inspection port's own share.
while :; do port=$(free_port); [ "$port" -lt 63000 ] && ! (exec 3<>"/dev/tcp/127.0.0.1/$((port + 2000))") 2>/dev/null && break; done
ours=$((port + 2000))
direct=$(free_port); second=$(free_port)
mkdir -p "$work/home/Documents/VeldaManageProxy"
cat > "$work/home/Documents/VeldaManageProxy/data.json" <<JSON
{"proxy_lists":[{"port":$port,"http_port":0,"name":"bench","username":"bench","password":"benchpw","server":"127.0.0.1:$socks_port","black_white":{}},
 {"port":$second,"http_port":$direct,"name":"direct","username":"bench","password":"benchpw","server":"127.0.0.1:$socks_port","black_white":{},
  "rules":{"all":{"action":"bandwidth","action_type":"url","value":"Lg=="}}}]}
JSON
HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" VOSTEK_OPEN_BROWSER=0 VOSTEK_STARTUP_PAUSE_MS=0 \
  VOSTEK_MONITOR_PORT="$(free_port)" VOSTEK_INSPECT_EXTRA_CA_FILE="$work/ca.pem" \
  HTTP_PROXY= HTTPS_PROXY= http_proxy= https_proxy= \
  build/vostek-proxy-manager -api_port "$(free_port)" >"$work/ours.out" 2>&1 & pids+=($!)

mitm=$(free_port)
mitmdump -q --listen-host 127.0.0.1 --listen-port "$mitm" --set confdir="$work/mitm" \
  --set ssl_verify_upstream_trusted_ca="$work/ca.pem" >"$work/mitm.out" 2>&1 & pids+=($!)

wait_port "$site_port"; wait_port "$socks_port"; wait_port "$ours"; wait_port "$direct"; wait_port "$mitm"
# Warm both up on the known host (their CA and first certificate exist afterwards).
"$load" first "$ours" 127.0.0.1 "$site_port" >/dev/null
"$load" first "$mitm" 127.0.0.1 "$site_port" >/dev/null

rps() { "$load" run "$1" 127.0.0.1 "$site_port" "$conns" "$secs" "$2" | awk '{print $1}'; }
echo "inspection benchmark: $conns connections, $secs s per run, HTTPS site on 127.0.0.1 ($(nproc) cores)"
declare -A r
for mode in keepalive new; do
  r[ours_$mode]=$(rps "$ours" "$mode")
  r[mitm_$mode]=$(rps "$mitm" "$mode")
done

# First responses, each on a new client connection: 20 hosts new to the proxy, then the same again.
first_avg() {
  local proxy=$1 from=$2 to=$3
  for i in $(seq "$from" "$to"); do "$load" first "$proxy" "127.0.0.$i" "$site_port"; done |
    awk '{ s += $1; n++ } END { printf "%.2f", s / n }'
}
ours_new_host=$(first_avg "$ours" 2 21); ours_known_host=$(first_avg "$ours" 2 21)
mitm_new_host=$(first_avg "$mitm" 22 41); mitm_known_host=$(first_avg "$mitm" 22 41)
direct_new_host=$(first_avg "$direct" 42 61); direct_known_host=$(first_avg "$direct" 42 61)

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", a / b }'; }
printf '\n%-34s %12s %12s %8s\n' "" "ours" "mitmdump" "ratio"
printf '%-34s %12s %12s %7sx\n' "req/s, kept connections" "${r[ours_keepalive]}" "${r[mitm_keepalive]}" \
  "$(ratio "${r[ours_keepalive]}" "${r[mitm_keepalive]}")"
printf '%-34s %12s %12s %7sx\n' "req/s, a new connection each" "${r[ours_new]}" "${r[mitm_new]}" \
  "$(ratio "${r[ours_new]}" "${r[mitm_new]}")"
printf '%-34s %12s %12s\n' "first response, new host (ms)" "$ours_new_host" "$mitm_new_host"
printf '%-34s %12s %12s\n' "first response, known host (ms)" "$ours_known_host" "$mitm_known_host"
printf '%-34s %12s\n' "  same, URL sent direct by a rule:" ""
printf '%-34s %12s\n' "first response, new host (ms)" "$direct_new_host"
printf '%-34s %12s\n' "first response, known host (ms)" "$direct_known_host"
