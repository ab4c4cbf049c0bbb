#!/usr/bin/env bash
# Load test of delivery-server with wrk on loopback.
#
#   bench/server/run.sh [path/to/delivery-server] [seconds per run]
#
# Starts the server on free ports with a fresh data folder, registers an account, uploads one
# image, then runs wrk against a trivial endpoint (/health, the baseline), /getstates (the whole
# catalogue), /buscador (POST with a token) and an image GET, at 1, 16 and 64 connections.
# Prints a Markdown table: requests/s, p99 latency, both also as ratios to /health at the same
# connection count, failed requests (non-2xx plus socket errors), and the server's peak RSS.
set -euo pipefail

server=${1:-/tmp/build-server-release/src/delivery-server}
seconds=${2:-5}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
server_pid=

cleanup() {
    if [[ -n $server_pid ]]; then
        kill "$server_pid" 2>/dev/null || true
        wait "$server_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

"$server" --api-port 0 --image-port 0 --data-dir "$work/data" >"$work/server.log" 2>&1 &
server_pid=$!
for _ in $(seq 100); do
    grep -q ' listening ' "$work/server.log" && break
    sleep 0.1
done
api=$(grep -o 'api=http://[^ ]*' "$work/server.log" | cut -d= -f2)
images=$(grep -o 'images=http://[^ ]*' "$work/server.log" | cut -d= -f2)
[[ -n $api && -n $images ]] || { cat "$work/server.log"; exit 1; }

json='Content-Type: application/json'
curl -sf -X POST "$api/registro" -H "$json" \
    -d '{"email":"bench@example.com","password":"bench password","nombre":"B","apellido":"M","tel":"1"}' >/dev/null
token=$(curl -sf -X POST "$api/login" -H "$json" \
    -d '{"email":"bench@example.com","password":"bench password"}' |
    grep -o '"token":"[0-9a-f]*"' | cut -d'"' -f4)
[[ -n $token ]] || { echo "login failed"; exit 1; }

# A 64 KiB file that starts like a PNG, about the size of a small photo thumbnail.
{ printf '\x89PNG\r\n\x1a\n'; head -c 65528 /dev/urandom; } >"$work/bench.png"
curl -sf -F "file=@$work/bench.png;filename=bench.png" "$api/upload" >/dev/null

declare -A baseline_rps baseline_p99

# Latency from wrk ("1.23ms", "456.00us", "1.02s") in milliseconds.
to_ms() {
    awk -v v="$1" 'BEGIN {
        n = v + 0
        if (v ~ /us$/) n /= 1000; else if (v ~ /ms$/) n = n; else if (v ~ /s$/) n *= 1000
        printf "%.3f", n }'
}

run() {  # name connections url [lua script]
    local name=$1 connections=$2 url=$3 script=${4:-}
    local threads=$((connections < 2 ? 1 : 2))
    local args=(-t "$threads" -c "$connections" -d "${seconds}s" --latency --timeout 5s)
    [[ -n $script ]] && args+=(-s "$script")
    local out
    out=$(BENCH_TOKEN=$token wrk "${args[@]}" "$url")
    local rps p99 non2xx socket
    rps=$(awk '/^Requests\/sec:/ {print $2}' <<<"$out")
    p99=$(to_ms "$(awk '$1 == "99%" {print $2}' <<<"$out")")
    non2xx=$(awk '/Non-2xx/ {print $NF}' <<<"$out")
    socket=$(awk '/Socket errors/ {gsub(",", ""); print $4 + $6 + $8 + $10}' <<<"$out")
    local failed=$((${non2xx:-0} + ${socket:-0}))
    if [[ $name == /health ]]; then
        baseline_rps[$connections]=$rps
        baseline_p99[$connections]=$p99
    fi
    local rps_ratio p99_ratio
    rps_ratio=$(awk -v a="$rps" -v b="${baseline_rps[$connections]}" 'BEGIN {printf "%.2f", a / b}')
    p99_ratio=$(awk -v a="$p99" -v b="${baseline_p99[$connections]}" 'BEGIN {printf "%.2f", a / b}')
    printf '| %s | %d | %.0f | %s | %.2f | %s | %d |\n' \
        "$name" "$connections" "$rps" "$rps_ratio" "$p99" "$p99_ratio" "$failed"
}

memory() { awk '/^Vm(HWM|RSS)/ {printf "%s %.1f MiB  ", $1, $2 / 1024}' "/proc/$server_pid/status"; }

echo "delivery-server $(git -C "$here" rev-parse --short HEAD 2>/dev/null || echo '?'), ${seconds}s per run, $(nproc) cores, wrk $(wrk -v 2>&1 | head -1 | awk '{print $2}')"
echo "server memory after start, registration and login: $(memory)"
echo
echo '| endpoint | connections | requests/s | ratio to /health | p99 ms | p99 ratio to /health | failed |'
echo '|---|---|---|---|---|---|---|'
for connections in 1 16 64; do
    run /health "$connections" "$api/health"
    run /getstates "$connections" "$api/getstates"
    run /buscador "$connections" "$api/buscador" "$here/search.lua"
    run "image GET" "$connections" "$images/bench.png"
done
echo
echo "server memory at the end (VmHWM is the peak): $(memory)"
echo "access log lines written: $(grep -c '" 200 ' "$work/server.log")"
