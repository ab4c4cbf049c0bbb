#!/usr/bin/env bash
# What the metrics cost: the same build with --metrics-port and without, side by side, in one
# run. wrk asks /getstates and a 100 KB picture from the folder with 64 kept-alive connections;
# while the server with metrics is measured, a scraper asks /metrics once a second (Prometheus
# would ask every 15 s). Every route is used before the first round, so the scrape holds every
# series it will hold.
#
#   bench/server/metrics.sh SERVER [seconds per run] [rounds]
#
# Each round measures both cases on both servers, the order of the two alternating, so that the
# machine's load falls on both alike; the summary gives medians over the rounds and the ratio
# on / off, then the scrape's duration (median of the scrapes during the runs) and size.
# Prints Markdown.
set -euo pipefail

binary=${1:?usage: metrics.sh SERVER [seconds] [rounds]}
seconds=${2:-5}
rounds=${3:-5}
work=$(mktemp -d)
server_pids=()
load_at_start=$(cut -d' ' -f1-3 /proc/loadavg)

cleanup() {
    for pid in "${server_pids[@]}"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

{ printf '\x89PNG\r\n\x1a\n'; head -c 99992 /dev/urandom; } >"$work/bench.png"

# start_server NAME [OPTIONS...]: sets NAME_api, NAME_images, NAME_metrics.
start_server() {
    local name=$1
    shift
    "$binary" --api-port 0 --image-port 0 --data-dir "$work/$name" --no-access-log \
        --registrations-per-hour 0 "$@" >"$work/$name.log" 2>&1 &
    server_pids+=($!)
    for _ in $(seq 600); do
        grep -q ' listening ' "$work/$name.log" && break
        sleep 0.1
    done
    local api images metrics json='Content-Type: application/json'
    api=$(grep -o 'api=http://[^ ]*' "$work/$name.log" | cut -d= -f2)
    images=$(grep -o 'images=http://[^ ]*' "$work/$name.log" | cut -d= -f2)
    metrics=$(grep -o 'metrics=http://[^ ]*' "$work/$name.log" | cut -d= -f2 || true)
    [[ -n $api && -n $images ]] || { cat "$work/$name.log"; exit 1; }
    # Every route once, a refusal or two among them.
    curl -sf -X POST "$api/registro" -H "$json" \
        -d '{"email":"bench@example.com","password":"bench password","nombre":"B","apellido":"M","tel":"1"}' >/dev/null
    local token
    token=$(curl -sf -X POST "$api/login" -H "$json" \
        -d '{"email":"bench@example.com","password":"bench password"}' |
        grep -o '"token":"[0-9a-f]*"' | cut -d'"' -f4)
    curl -s -X POST "$api/login" -H "$json" -d '{"email":"bench@example.com","password":"x"}' >/dev/null
    curl -sf -F "file=@$work/bench.png;filename=bench.png" "$api/upload" >/dev/null
    curl -sf "$api/getstates" "$api/getimages" "$api/health" -o /dev/null -o /dev/null -o /dev/null
    curl -sf -H "Authorization: $token" "$api/provincias" >/dev/null
    curl -sf -X POST "$api/municipios" -H "$json" -d '{"co_provincia":"33"}' >/dev/null
    curl -sf -X POST "$api/buscador" -H "$json" -H "Authorization: $token" -d '{"doc":"amor"}' >/dev/null
    curl -s "$api/no-such" "$images/no-such.png" -o /dev/null -o /dev/null
    printf -v "${name}_api" '%s' "$api"
    printf -v "${name}_images" '%s' "$images"
    printf -v "${name}_metrics" '%s' "$metrics"
}

start_server on --metrics-port 0
start_server off

run_wrk() {  # output-file url
    wrk -t 2 -c 64 -d "${seconds}s" --latency --timeout 15s "$2" >"$1"
}

# Scrapes once a second until killed, one "seconds bytes" line each.
scraper() {  # url output-file
    while :; do
        curl -s -o /dev/null -w '%{time_total} %{size_download}\n' "$1/metrics" >>"$2"
        sleep 1
    done
}

rps() { awk '/^Requests\/sec:/ {print $2}' "$1"; }
failed() { awk '/Non-2xx|Socket errors/ {n++} END {print n + 0}' "$1"; }

median() { sort -g | awk '{a[NR] = $1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }

declare -A url=([getstates]=/getstates [image]=/bench.png)
failures=0
for round in $(seq "$rounds"); do
    order=(on off)
    ((round % 2 == 0)) && order=(off on)
    for case in getstates image; do
        for server in "${order[@]}"; do
            if [[ $case == image ]]; then
                base_var="${server}_images"
            else
                base_var="${server}_api"
            fi
            scraper_pid=
            if [[ $server == on ]]; then
                scraper "$on_metrics" "$work/scrapes" &
                scraper_pid=$!
            fi
            run_wrk "$work/$case.$server.$round" "${!base_var}${url[$case]}"
            [[ -n $scraper_pid ]] && { kill "$scraper_pid"; wait "$scraper_pid" 2>/dev/null || true; }
            rps "$work/$case.$server.$round" >>"$work/$case.$server.rps"
            failures=$((failures + $(failed "$work/$case.$server.$round")))
        done
    done
done

echo "Metrics on against off, $rounds rounds of ${seconds} s each, 64 connections; load at start: $load_at_start; $(nproc) cores"
echo
echo "| Case | off (req/s) | on (req/s) | on / off |"
echo "|---|---|---|---|"
for case in getstates image; do
    off=$(median <"$work/$case.off.rps")
    on=$(median <"$work/$case.on.rps")
    ratio=$(awk -v a="$on" -v b="$off" 'BEGIN {printf "%.3f", a / b}')
    echo "| $case | $off | $on | $ratio |"
done
echo
scrape_ms=$(awk '{print $1 * 1000}' "$work/scrapes" | median)
scrape_bytes=$(awk '{print $2}' "$work/scrapes" | median)
series=$(curl -s "$on_metrics/metrics" | grep -vc '^#')
echo "Scrape under load: median $(printf '%.2f' "$scrape_ms") ms over $(wc -l <"$work/scrapes") scrapes, $scrape_bytes bytes, $series series"
[[ $failures -eq 0 ]] || echo "Runs with failed requests: $failures"
