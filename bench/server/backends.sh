#!/usr/bin/env bash
# The back end on its three set-ups under the same load, in one run:
#
#   sqlite   one server, SQLite and the image folder (the default);
#   pg       one server, PostgreSQL for the data and the pictures (--images postgresql);
#   pg x2    two such servers on the same database behind nginx, with the repository's
#            configuration deploy/nginx/delivery.conf (loopback addresses and free ports put in);
#   pg 8thr  as pg, with --threads 8: how much of pg's gap is its threads waiting on the database.
#
#   bench/server/backends.sh [path/to/delivery-server] [seconds per run] [rounds]
#
# PostgreSQL is a throw-away cluster (server/tests/support/pg_test_cluster.sh: Unix socket only,
# fsync off, shared_buffers 32 MB); nginx runs as nginx_harness.sh starts it (two workers,
# access log off). Each server runs with its defaults (a thread per core), --no-access-log and,
# behind nginx, --trusted-proxy 127.0.0.1. wrk (2 threads, 64 connections, keep-alive) measures
# GET /getstates, POST /buscador {"doc":"amor"} with a session token, and GET of a 100 KB
# picture, after a one-second warm-up each. During each run the CPU time of the servers, of
# PostgreSQL's processes, of nginx's and of wrk is read from /proc, in percent of one core (two
# cores: 200 % in all); "other" is whatever else ran on the machine. A run that other work took
# more than 25 % of a core from is repeated (twice at most), the least disturbed kept.
# Every round measures every set-up on every target, each round starting with another set-up;
# the summary gives the median round, the best, and the median's ratio to SQLite's median.
# Prints Markdown tables.
set -euo pipefail

server=${1:-build-test/server/src/delivery-server}
seconds=${2:-5}
rounds=${3:-3}
load_at_start=$(cut -d' ' -f1-3 /proc/loadavg)
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
. "$here/nginx_harness.sh"
cluster_script="$root/server/tests/support/pg_test_cluster.sh"
work=$(mktemp -d)
server_pids=()

cleanup() {
    nginx_stop "$work/nginx"
    for pid in "${server_pids[@]}"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    sh "$cluster_script" destroy "$work/pg" || true
    rm -rf "$work"
}
trap cleanup EXIT

# start_server NAME [OPTIONS...]: sets NAME_api, NAME_images and NAME_pid.
start_server() {
    local name=$1
    shift
    : >"$work/$name.log"
    "$server" --api-port 0 --image-port 0 --data-dir "$work/$name" --no-access-log \
        --registrations-per-hour 0 "$@" >"$work/$name.log" 2>&1 &
    server_pids+=($!)
    printf -v "${name}_pid" '%s' "$!"
    for _ in $(seq 300); do
        grep -q ' listening ' "$work/$name.log" && break
        sleep 0.1
    done
    local api images
    api=$(grep -o 'api=http://[^ ]*' "$work/$name.log" | cut -d= -f2)
    images=$(grep -o 'images=http://[^ ]*' "$work/$name.log" | cut -d= -f2)
    [[ -n $api && -n $images ]] || { cat "$work/$name.log"; exit 1; }
    printf -v "${name}_api" '%s' "$api"
    printf -v "${name}_images" '%s' "$images"
}

json='Content-Type: application/json'
# An account, its token (printed) and the picture, through the API at $1.
prepare() {
    local api=$1
    curl -sf -X POST "$api/registro" -H "$json" \
        -d '{"email":"bench@example.com","password":"bench password","nombre":"B","apellido":"M","tel":"1"}' >/dev/null
    curl -sf -F "file=@$work/bench.png;filename=bench.png" "$api/upload" >/dev/null
    curl -sf -X POST "$api/login" -H "$json" \
        -d '{"email":"bench@example.com","password":"bench password"}' |
        grep -o '"token":"[0-9a-f]*"' | cut -d'"' -f4
}

sh "$cluster_script" create "$work/pg" >/dev/null
conninfo=$(cat "$work/pg/conninfo")
postmaster=$(head -1 "$(cat "$work/pg/cluster")/data/postmaster.pid")
{ printf '\x89PNG\r\n\x1a\n'; head -c 99992 /dev/urandom; } >"$work/bench.png"

start_server sqlite
start_server pg1 --database "$conninfo" --images postgresql --trusted-proxy 127.0.0.1
start_server pg2 --database "$conninfo" --images postgresql --trusted-proxy 127.0.0.1
start_server pg8 --database "$conninfo" --images postgresql --threads 8
sqlite_token=$(prepare "$sqlite_api")
pg_token=$(prepare "$pg1_api")

# nginx in front of pg1 and pg2, with the repository's configuration: its plain-HTTP servers (the
# TLS ones, which need a certificate, are left out).
nginx_api_port=$(free_port)
nginx_images_port=$(free_port)
mkdir -p "$work/nginx"
sed -e "s/10\.0\.0\.11:8080/${pg1_api#http://}/; s/10\.0\.0\.12:8080/${pg2_api#http://}/" \
    -e "s/10\.0\.0\.11:8081/${pg1_images#http://}/; s/10\.0\.0\.12:8081/${pg2_images#http://}/" \
    -e "s/listen 127\.0\.0\.1:8080;/listen 127.0.0.1:$nginx_api_port;/" \
    -e "s/listen 127\.0\.0\.1:8081;/listen 127.0.0.1:$nginx_images_port;/" \
    "$root/deploy/nginx/delivery.conf" |
    awk '/^server *\{/ { block = $0 "\n"; tls = 0; inside = 1; next }
         inside { block = block $0 "\n"; if ($0 ~ /listen .* ssl/) tls = 1
                  if ($0 ~ /^\}/) { if (!tls) printf "%s", block; inside = 0 }; next }
         { print }' >"$work/nginx/delivery.conf"
[[ $(id -u) == 0 ]] && user_line='user root;' || user_line=''
nginx_start "$work/nginx" "include $work/nginx/delivery.conf;" "$user_line" ||
    { cat "$work/nginx/error.log"; exit 1; }
nginx_api="http://127.0.0.1:$nginx_api_port"
nginx_images="http://127.0.0.1:$nginx_images_port"

# The same bytes whichever way they come.
cmp -s <(curl -sf "$sqlite_api/getstates") <(curl -sf "$pg1_api/getstates") ||
    { echo "the catalogue differs between SQLite and PostgreSQL"; exit 1; }
cmp -s <(curl -sf "$pg1_api/getstates") <(curl -sf "$nginx_api/getstates") ||
    { echo "the catalogue differs through nginx"; exit 1; }
for images in "$sqlite_images" "$pg1_images" "$nginx_images"; do
    cmp -s "$work/bench.png" <(curl -sf "$images/bench.png") || { echo "picture differs"; exit 1; }
done

cat >"$work/buscador.lua" <<'LUA'
wrk.method = "POST"
wrk.body = '{"doc":"amor"}'
wrk.headers["Content-Type"] = "application/json"
wrk.headers["Authorization"] = os.getenv("BENCH_TOKEN")
LUA

to_ms() {
    awk -v v="$1" 'BEGIN {
        n = v + 0
        if (v ~ /us$/) n /= 1000; else if (v ~ /ms$/) n = n; else if (v ~ /s$/) n *= 1000
        printf "%.2f", n }'
}

# CPU ticks used so far by the processes given and their children.
ticks() {
    local total=0 pid
    for pid in "$@" $(for p in "$@"; do pgrep -P "$p" || true; done); do
        [[ -r /proc/$pid/stat ]] || continue
        total=$((total + $(awk '{print $14 + $15}' "/proc/$pid/stat")))
    done
    echo "$total"
}
idle_ticks() { awk '/^cpu / {print $5 + $6}' /proc/stat; }

# Prints "requests/s p99-ms failed servers% postgres% nginx% rest% idle%" for one run.
measure() {  # url token server-pids...
    local url=$1 token=$2
    shift 2
    local args=(-t 2 -c 64 --latency --timeout 5s)
    [[ $url == */buscador ]] && args+=(-s "$work/buscador.lua")
    BENCH_TOKEN=$token wrk "${args[@]}" -d 1s "$url" >/dev/null
    local nginx_master
    nginx_master=$(cat "$work/nginx/nginx.pid")
    local s0 p0 n0 i0 s1 p1 n1 i1 start end out
    s0=$(ticks "$@") p0=$(ticks "$postmaster") n0=$(ticks "$nginx_master") i0=$(idle_ticks)
    start=$(date +%s%N)
    # wrk's own CPU time: the children's time of the shell that waited for it.
    local wrk_ticks
    wrk_ticks=$(BENCH_TOKEN=$token bash -c 'wrk "$@" >"$0"; awk "{print \$16 + \$17}" /proc/$$/stat' \
        "$work/wrk.out" "${args[@]}" -d "${seconds}s" "$url")
    out=$(cat "$work/wrk.out")
    end=$(date +%s%N)
    s1=$(ticks "$@") p1=$(ticks "$postmaster") n1=$(ticks "$nginx_master") i1=$(idle_ticks)
    local rps p99 non2xx socket
    rps=$(awk '/^Requests\/sec:/ {print $2}' <<<"$out")
    p99=$(to_ms "$(awk '$1 == "99%" {print $2}' <<<"$out")")
    non2xx=$(awk '/Non-2xx/ {print $NF}' <<<"$out")
    socket=$(awk '/Socket errors/ {gsub(",", ""); print $4 + $6 + $8 + $10}' <<<"$out")
    awk -v rps="$rps" -v p99="$p99" -v failed="$((${non2xx:-0} + ${socket:-0}))" \
        -v s=$((s1 - s0)) -v p=$((p1 - p0)) -v n=$((n1 - n0)) -v w="$wrk_ticks" -v i=$((i1 - i0)) \
        -v hz="$(getconf CLK_TCK)" -v ns=$((end - start)) -v cores="$(nproc)" 'BEGIN {
            wall = ns / 1e9
            pct = 100 / (hz * wall)
            rest = cores * 100 - (s + p + n + w + i) * pct
            printf "%s %s %s %.0f %.0f %.0f %.0f %.0f %.0f\n", rps, p99, failed, s * pct, p * pct,
                n * pct, w * pct, rest < 0 ? 0 : rest, i * pct }'
}

setups=(sqlite pg "pg x2" "pg 8thr")
targets=(getstates buscador image)

# Runs one measurement; one that other work on the machine took more than a quarter of a core
# from is run again (twice at most) and the least disturbed kept.
measure_quietly() {  # url token server-pids...
    local best='' line other
    for _ in 1 2 3; do
        line=$(measure "$@")
        other=$(awk '{print $8}' <<<"$line")
        if [[ -z $best ]] || ((other < $(awk '{print $8}' <<<"$best"))); then best=$line; fi
        ((other <= 25)) && break
    done
    echo "$best"
}

declare -A result
echo "delivery-server $(git -C "$here" rev-parse --short HEAD 2>/dev/null || echo '?'), PostgreSQL $("$(dirname "$(command -v pg_ctl 2>/dev/null || echo /usr/lib/postgresql/15/bin/pg_ctl)")"/postgres --version 2>/dev/null | awk '{print $3}'), nginx $(/usr/sbin/nginx -v 2>&1 | cut -d/ -f2), ${seconds}s per run, $rounds rounds, 64 connections, $(nproc) cores, load average $load_at_start before the start"
echo
echo '| round | load before | target | set-up | req/s | p99 ms | failed | CPU % servers | postgres | nginx | wrk | other | idle |'
echo '|---|---|---|---|---|---|---|---|---|---|---|---|---|'
for round in $(seq "$rounds"); do
    load=$(cut -d' ' -f1-3 /proc/loadavg)
    for target in "${targets[@]}"; do
        # Each round starts with another set-up, so that drift in the machine's load falls on
        # all alike.
        for i in "${!setups[@]}"; do
            setup=${setups[$(((i + round - 1) % ${#setups[@]}))]}
            case $setup in
                sqlite) api=$sqlite_api images=$sqlite_images token=$sqlite_token pids=("$sqlite_pid") ;;
                pg) api=$pg1_api images=$pg1_images token=$pg_token pids=("$pg1_pid") ;;
                "pg x2") api=$nginx_api images=$nginx_images token=$pg_token pids=("$pg1_pid" "$pg2_pid") ;;
                "pg 8thr") api=$pg8_api images=$pg8_images token=$pg_token pids=("$pg8_pid") ;;
            esac
            case $target in
                getstates) url="$api/getstates" ;;
                buscador) url="$api/buscador" ;;
                image) url="$images/bench.png" ;;
            esac
            line=$(measure_quietly "$url" "$token" "${pids[@]}")
            result[$target|$setup|$round]=$line
            printf '| %s | %s | %s | %s |' "$round" "$load" "$target" "$setup"
            awk '{printf " %.0f | %s | %s | %s | %s | %s | %s | %s | %s |\n", $1, $2, $3, $4, $5, $6, $7, $8, $9}' <<<"$line"
        done
    done
done

# The median round of each set-up (by requests per second) and the best; ratios of medians to
# SQLite's median, of the same target.
median_line() {  # target setup
    for round in $(seq "$rounds"); do echo "${result[$1|$2|$round]}"; done |
        sort -n -k1,1 | awk -v n="$rounds" 'NR == int((n + 1) / 2)'
}
echo
echo '| target | set-up | req/s median | best | ratio to sqlite | p99 ms | failed | CPU % servers | postgres | nginx | wrk | other | idle |'
echo '|---|---|---|---|---|---|---|---|---|---|---|---|---|'
for target in "${targets[@]}"; do
    baseline=$(median_line "$target" sqlite | awk '{print $1}')
    for setup in "${setups[@]}"; do
        best=$(for round in $(seq "$rounds"); do echo "${result[$target|$setup|$round]}"; done |
            sort -n -k1,1 | tail -1 | awk '{print $1}')
        case $target in
            getstates) name=/getstates ;;
            buscador) name=/buscador ;;
            image) name="100 KB image GET" ;;
        esac
        median_line "$target" "$setup" | awk -v name="$name" -v setup="$setup" -v best="$best" \
            -v base="$baseline" '{printf "| %s | %s | %.0f | %.0f | %.2f | %s | %s | %s | %s | %s | %s | %s | %s |\n",
                name, setup, $1, best, $1 / base, $2, $3, $4, $5, $6, $7, $8, $9}'
    done
done
