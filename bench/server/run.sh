#!/usr/bin/env bash
# Load test of delivery-server with wrk on loopback, against nginx serving the same bytes.
#
#   bench/server/run.sh [path/to/delivery-server] [seconds per run]
#
# Starts the server on free ports with a fresh data folder (so the real catalogue is seeded),
# registers an account, uploads one 100 KB image, and starts nginx (nginx-light, two workers,
# access log off) on a free loopback port serving the same bytes as static files: the
# /getstates reply as getstates.json and the image. Then, at 64 and 256 connections, with
# keep-alive and with a fresh connection per request, wrk measures both servers in turn on both
# targets. Last, /health is measured while each hostile client of attacks.py runs, with the
# server's peak RSS during that attack. Prints Markdown tables.
set -euo pipefail

server=${1:-build-test/server/src/delivery-server}
seconds=${2:-5}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/nginx_harness.sh"
work=$(mktemp -d)
server_pid=

cleanup() {
    nginx_stop "$work/nginx"
    if [[ -n $server_pid ]]; then
        kill "$server_pid" 2>/dev/null || true
        wait "$server_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

# The server as the benchmark compares it: no access log, like nginx here.
"$server" --api-port 0 --image-port 0 --data-dir "$work/data" --no-access-log \
    --registrations-per-hour 0 >"$work/server.log" 2>&1 &
server_pid=$!
for _ in $(seq 200); do
    grep -q ' listening ' "$work/server.log" && break
    sleep 0.1
done
api=$(grep -o 'api=http://[^ ]*' "$work/server.log" | cut -d= -f2)
images=$(grep -o 'images=http://[^ ]*' "$work/server.log" | cut -d= -f2)
[[ -n $api && -n $images ]] || { cat "$work/server.log"; exit 1; }

json='Content-Type: application/json'
curl -sf -X POST "$api/registro" -H "$json" \
    -d '{"email":"bench@example.com","password":"bench password","nombre":"B","apellido":"M","tel":"1"}' >/dev/null

# nginx's workers run as an unprivileged user: they must be able to read the files.
mkdir -p "$work/static"
chmod 0755 "$work" "$work/static"
{ printf '\x89PNG\r\n\x1a\n'; head -c 99992 /dev/urandom; } >"$work/static/bench.png"
curl -sf -F "file=@$work/static/bench.png;filename=bench.png" "$api/upload" >/dev/null
curl -sf "$api/getstates" -o "$work/static/getstates.json"
chmod 0644 "$work/static/"*

nginx_port=$(free_port)
nginx_start "$work/nginx" "server { listen 127.0.0.1:$nginx_port; root $work/static; }" ||
    { cat "$work/nginx/error.log"; exit 1; }
nginx="http://127.0.0.1:$nginx_port"
cmp -s <(curl -sf "$nginx/bench.png") <(curl -sf "$images/bench.png") || { echo "image differs"; exit 1; }
cmp -s <(curl -sf "$nginx/getstates.json") <(curl -sf "$api/getstates") || { echo "reply differs"; exit 1; }

# Latency from wrk ("1.23ms", "456.00us", "1.02s") in milliseconds.
to_ms() {
    awk -v v="$1" 'BEGIN {
        n = v + 0
        if (v ~ /us$/) n /= 1000; else if (v ~ /ms$/) n = n; else if (v ~ /s$/) n *= 1000
        printf "%.2f", n }'
}

# Prints "requests/s p99-ms failed" for one wrk run.
measure() {  # connections fresh(0|1) url [seconds]
    local connections=$1 fresh=$2 url=$3 duration=${4:-$seconds}
    local threads=$((connections < 2 ? 1 : 2))
    local args=(-t "$threads" -c "$connections" -d "${duration}s" --latency --timeout 5s)
    [[ $fresh == 1 ]] && args+=(-H "Connection: close")
    local out rps p99 non2xx socket
    out=$(wrk "${args[@]}" "$url")
    rps=$(awk '/^Requests\/sec:/ {print $2}' <<<"$out")
    p99=$(to_ms "$(awk '$1 == "99%" {print $2}' <<<"$out")")
    non2xx=$(awk '/Non-2xx/ {print $NF}' <<<"$out")
    socket=$(awk '/Socket errors/ {gsub(",", ""); print $4 + $6 + $8 + $10}' <<<"$out")
    echo "$rps $p99 $((${non2xx:-0} + ${socket:-0}))"
}

peak_kib() { awk '/^VmHWM/ {print $2}' "/proc/$server_pid/status"; }
rss_kib() { awk '/^VmRSS/ {print $2}' "/proc/$server_pid/status"; }

echo "delivery-server $(git -C "$here" rev-parse --short HEAD 2>/dev/null || echo '?'), nginx $(/usr/sbin/nginx -v 2>&1 | cut -d/ -f2), ${seconds}s per run, $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
echo
echo '| target | connections | connection | ours req/s | nginx req/s | ratio | ours p99 ms | nginx p99 ms | failed ours / nginx |'
echo '|---|---|---|---|---|---|---|---|---|'
for connections in 64 256; do
    for fresh in 0 1; do
        mode=$([[ $fresh == 1 ]] && echo "fresh per request" || echo "keep-alive")
        for target in getstates image; do
            if [[ $target == getstates ]]; then
                ours_url="$api/getstates" nginx_url="$nginx/getstates.json" name=/getstates
            else
                ours_url="$images/bench.png" nginx_url="$nginx/bench.png" name="image GET"
            fi
            read -r o_rps o_p99 o_fail < <(measure "$connections" "$fresh" "$ours_url")
            read -r n_rps n_p99 n_fail < <(measure "$connections" "$fresh" "$nginx_url")
            printf '| %s | %d | %s | %.0f | %.0f | %.2f | %s | %s | %s / %s |\n' "$name" \
                "$connections" "$mode" "$o_rps" "$n_rps" \
                "$(awk -v a="$o_rps" -v b="$n_rps" 'BEGIN {print a / b}')" \
                "$o_p99" "$n_p99" "$o_fail" "$n_fail"
        done
    done
done

echo
echo "| attack | /health p99 ms | ratio to no attack | /health req/s | peak RSS MiB | outcome |"
echo '|---|---|---|---|---|---|'
quiet_p99=
for attack in none slow idle chunked brackets logins guesser ranges; do
    echo 5 >"/proc/$server_pid/clear_refs"
    attack_out="$work/attack.out"
    if [[ $attack != none ]]; then
        "$here/attacks.py" "$attack" "${api##*:}" "${images##*:}" "$((seconds + 2))" >"$attack_out" &
        attack_pid=$!
        sleep 1
    else
        echo '{}' >"$attack_out"
        attack_pid=
    fi
    read -r h_rps h_p99 h_fail < <(measure 4 0 "$api/health")
    [[ -n $attack_pid ]] && wait "$attack_pid"
    [[ $attack == none ]] && quiet_p99=$h_p99
    printf '| %s | %s | %.1f | %.0f | %.1f | %s |\n' "$attack" "$h_p99" \
        "$(awk -v a="$h_p99" -v b="$quiet_p99" 'BEGIN {print a / b}')" "$h_rps" \
        "$(awk -v k="$(peak_kib)" 'BEGIN {print k / 1024}')" "$(cat "$attack_out") failed=$h_fail"
done
echo
echo "server memory at the end: RSS $(awk -v k="$(rss_kib)" 'BEGIN {printf "%.1f", k / 1024}') MiB"
