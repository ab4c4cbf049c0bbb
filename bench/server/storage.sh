#!/usr/bin/env bash
# The storage queue, measured against the server before it (storage on the event loop), in one
# run:
#
#   held     PostgreSQL (pictures in the folder): another connection holds the catalogue, the
#            provinces and the pictures' table (LOCK TABLE ... ACCESS EXCLUSIVE) for 15 s while
#            16 clients ask /getstates, /getimages and /provincias over and over; wrk measures
#            /health and a 100 KB picture file from the folder (2 connections each) meanwhile.
#   load     SQLite and PostgreSQL (pictures in the database): wrk on /getstates (64 kept-alive
#            connections), POST /buscador {"doc":"amor"} with a token (256 kept-alive
#            connections, /health measured beside it with 2 connections) and a 100 KB picture
#            (64 connections).
#
#   bench/server/storage.sh AFTER_SERVER BEFORE_SERVER [seconds per run] [rounds]
#
# Both servers run side by side from the start, each on its own data (a fresh data folder, a
# fresh database of one throw-away PostgreSQL cluster: server/tests/support/pg_test_cluster.sh),
# with their defaults, --no-access-log and --registrations-per-hour 0. Each round measures every
# case on both, the order of the two alternating, so that the machine's load falls on both
# alike; the summary gives medians over the rounds and the ratio after / before. Prints Markdown.
set -euo pipefail

after=${1:?usage: storage.sh AFTER_SERVER BEFORE_SERVER [seconds] [rounds]}
before=${2:?usage: storage.sh AFTER_SERVER BEFORE_SERVER [seconds] [rounds]}
seconds=${3:-5}
rounds=${4:-3}
held_seconds=15
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
cluster_script="$root/server/tests/support/pg_test_cluster.sh"
work=$(mktemp -d)
server_pids=()
load_at_start=$(cut -d' ' -f1-3 /proc/loadavg)

cleanup() {
    for pid in "${server_pids[@]}"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    sh "$cluster_script" destroy "$work/pg" || true
    rm -rf "$work"
}
trap cleanup EXIT

sh "$cluster_script" create "$work/pg" >/dev/null
conninfo=$(cat "$work/pg/conninfo")
{ printf '\x89PNG\r\n\x1a\n'; head -c 99992 /dev/urandom; } >"$work/bench.png"

# new_database NAME: prints the connection string of a fresh database.
new_database() {
    psql "$conninfo" -qc "CREATE DATABASE $1" >/dev/null
    echo "$conninfo dbname=$1"
}

# start_server NAME BINARY [OPTIONS...]: sets NAME_api, NAME_images, NAME_token.
start_server() {
    local name=$1 binary=$2
    shift 2
    "$binary" --api-port 0 --image-port 0 --data-dir "$work/$name" --no-access-log \
        --registrations-per-hour 0 "$@" >"$work/$name.log" 2>&1 &
    server_pids+=($!)
    for _ in $(seq 600); do
        grep -q ' listening ' "$work/$name.log" && break
        sleep 0.1
    done
    local api images json='Content-Type: application/json'
    api=$(grep -o 'api=http://[^ ]*' "$work/$name.log" | cut -d= -f2)
    images=$(grep -o 'images=http://[^ ]*' "$work/$name.log" | cut -d= -f2)
    [[ -n $api && -n $images ]] || { cat "$work/$name.log"; exit 1; }
    curl -sf -X POST "$api/registro" -H "$json" \
        -d '{"email":"bench@example.com","password":"bench password","nombre":"B","apellido":"M","tel":"1"}' >/dev/null
    curl -sf -F "file=@$work/bench.png;filename=bench.png" "$api/upload" >/dev/null
    printf -v "${name}_api" '%s' "$api"
    printf -v "${name}_images" '%s' "$images"
    printf -v "${name}_token" '%s' "$(curl -sf -X POST "$api/login" -H "$json" \
        -d '{"email":"bench@example.com","password":"bench password"}' |
        grep -o '"token":"[0-9a-f]*"' | cut -d'"' -f4)"
}

for build in after before; do
    binary=${!build}
    start_server "sqlite_$build" "$binary"
    start_server "pg_$build" "$binary" --database "$(new_database "load_$build")" \
        --images postgresql
    start_server "held_$build" "$binary" --database "$(new_database "held_$build")"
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

# Prints "requests/s p50-ms p99-ms max-ms failed answered" of one wrk run (failed: non-2xx
# replies and socket errors, time-outs included; latencies are those of the answered requests).
wrk_line() {  # output-file
    local out rps p50 p99 max non2xx socket answered
    out=$(cat "$1")
    answered=$(awk '/requests in/ {print $1}' <<<"$out")
    rps=$(awk '/^Requests\/sec:/ {print $2}' <<<"$out")
    p50=$(to_ms "$(awk '$1 == "50%" {print $2}' <<<"$out")")
    p99=$(to_ms "$(awk '$1 == "99%" {print $2}' <<<"$out")")
    max=$(to_ms "$(awk '$1 == "Latency" {print $4}' <<<"$out")")
    non2xx=$(awk '/Non-2xx/ {print $NF}' <<<"$out")
    socket=$(awk '/Socket errors/ {gsub(",", ""); print $4 + $6 + $8 + $10}' <<<"$out")
    echo "$rps $p50 $p99 $max $((${non2xx:-0} + ${socket:-0})) ${answered:-0}"
}

run_wrk() {  # output-file connections seconds url [token]
    local file=$1 connections=$2 duration=$3 url=$4 token=${5:-}
    local args=(-t 2 -c "$connections" -d "${duration}s" --latency --timeout "${WRK_TIMEOUT:-15s}")
    [[ $url == */buscador ]] && args+=(-s "$work/buscador.lua")
    BENCH_TOKEN=$token wrk "${args[@]}" "$url" >"$file"
}

# Clients that ask over and over, each waiting for its reply (or 20 s) and 0.1 s after it.
waiting_clients() {  # api token
    local api=$1 token=$2
    for i in $(seq 16); do
        case $((i % 3)) in
            0) path=/getstates ;;
            1) path=/getimages ;;
            2) path=/provincias ;;
        esac
        (
            while :; do
                curl -s -o /dev/null --max-time 20 -H "Authorization: $token" "$api$path"
                sleep 0.1
            done
        ) >/dev/null 2>&1 &
        echo $!
    done
}

# Prints the wrk_line of /health, then of the picture, while the catalogue is held. A probe
# that waits more than 5 s counts as failed (wrk's time-out).
measure_held() {  # build
    local build=$1 api images token db
    api=$(eval echo "\$held_${build}_api")
    images=$(eval echo "\$held_${build}_images")
    token=$(eval echo "\$held_${build}_token")
    db="$conninfo dbname=held_$build"
    psql "$db" -qc "BEGIN; LOCK TABLE catalogue_revision, provinces, municipalities, images IN ACCESS EXCLUSIVE MODE; SELECT pg_sleep($held_seconds); COMMIT;" >/dev/null &
    local lock_pid=$!
    sleep 0.5
    local clients
    clients=$(waiting_clients "$api" "$token")
    sleep 1
    WRK_TIMEOUT=5s run_wrk "$work/held-health.out" 2 $((held_seconds - 4)) "$api/health" &
    local health_pid=$!
    WRK_TIMEOUT=5s run_wrk "$work/held-image.out" 2 $((held_seconds - 4)) "$images/bench.png"
    wait "$health_pid"
    kill $clients 2>/dev/null || true
    wait "$lock_pid"
    wait $clients 2>/dev/null || true
    echo "$(wrk_line "$work/held-health.out") $(wrk_line "$work/held-image.out")"
}

# Prints the wrk_line of one target on one server; for /buscador, then /health's p99 beside it.
measure_load() {  # engine build target
    local engine=$1 build=$2 target=$3 api images token
    api=$(eval echo "\$${engine}_${build}_api")
    images=$(eval echo "\$${engine}_${build}_images")
    token=$(eval echo "\$${engine}_${build}_token")
    case $target in
        getstates)
            run_wrk "$work/warm.out" 64 1 "$api/getstates"
            run_wrk "$work/load.out" 64 "$seconds" "$api/getstates"
            wrk_line "$work/load.out"
            ;;
        image)
            run_wrk "$work/warm.out" 64 1 "$images/bench.png"
            run_wrk "$work/load.out" 64 "$seconds" "$images/bench.png"
            wrk_line "$work/load.out"
            ;;
        buscador)
            run_wrk "$work/warm.out" 256 1 "$api/buscador" "$token"
            run_wrk "$work/health.out" 2 "$seconds" "$api/health" &
            local health_pid=$!
            run_wrk "$work/load.out" 256 "$seconds" "$api/buscador" "$token"
            wait "$health_pid"
            echo "$(wrk_line "$work/load.out") $(wrk_line "$work/health.out" | awk '{print $3}')"
            ;;
    esac
}

declare -A result
echo "storage.sh: after $("$after" --version | awk '{print $2}') ($(git -C "$here" rev-parse --short HEAD 2>/dev/null || echo '?')), ${seconds}s per run, $rounds rounds, held ${held_seconds}s, $(nproc) cores, load average $load_at_start before the start"
echo
echo '| round | load | case | build | req/s | p50 ms | p99 ms | max ms | failed | answered | beside |'
echo '|---|---|---|---|---|---|---|---|---|---|---|'
for round in $(seq "$rounds"); do
    load=$(cut -d' ' -f1 /proc/loadavg)
    builds=(after before)
    ((round % 2 == 0)) && builds=(before after)
    for build in "${builds[@]}"; do
        line=$(measure_held "$build")
        result[held|$build|$round]=$line
        awk -v r="$round" -v l="$load" -v b="$build" '{printf "| %s | %s | held catalogue, /health | %s | %.0f | %s | %s | %s | %s | %s | picture: p99 %s ms, max %s ms, failed %s, answered %s |\n", r, l, b, $1, $2, $3, $4, $5, $6, $9, $10, $11, $12}' <<<"$line"
    done
    for engine in sqlite pg; do
        for target in getstates buscador image; do
            for build in "${builds[@]}"; do
                line=$(measure_load "$engine" "$build" "$target")
                result[$engine|$target|$build|$round]=$line
                awk -v r="$round" -v l="$load" -v c="$engine $target" -v b="$build" '{printf "| %s | %s | %s | %s | %.0f | %s | %s | %s | %s | %s | %s |\n", r, l, c, b, $1, $2, $3, $4, $5, $6, (NF > 6 ? "/health p99 " $7 " ms" : "")}' <<<"$line"
            done
        done
    done
done

# Medians over the rounds of each field.
median_field() {  # key-prefix field
    for round in $(seq "$rounds"); do echo "${result[$1|$round]}"; done |
        awk -v f="$2" '{print $f}' | sort -g | awk -v n="$rounds" 'NR == int((n + 1) / 2)'
}

# The median over the rounds of after / before, each ratio taken within one round, so that a
# load that changes between rounds falls on both sides of each ratio alike.
median_ratio() {  # key-prefix field
    for round in $(seq "$rounds"); do
        paste <(awk -v f="$2" '{print $f}' <<<"${result[$1|after|$round]}") \
            <(awk -v f="$2" '{print $f}' <<<"${result[$1|before|$round]}")
    done | awk '{print ($2 == 0 ? "n/a" : $1 / $2)}' | sort -g |
        awk -v n="$rounds" 'NR == int((n + 1) / 2) {printf "%.2f", $1}'
}

echo
echo '| case | before (median) | after (median) | after / before (median of the rounds) |'
echo '|---|---|---|---|'
row() {  # label key-prefix field
    printf '| %s | %s | %s | %s |\n' "$1" "$(median_field "$2|before" "$3")" \
        "$(median_field "$2|after" "$3")" "$(median_ratio "$2" "$3")"
}
row "held: /health answered in ${held_seconds}s (wrk time-out 5 s)" held 6
row "held: /health p99 ms" held 3
row "held: /health max ms" held 4
row "held: picture answered" held 12
row "held: picture p99 ms" held 9
for engine in sqlite pg; do
    for target in getstates buscador image; do
        row "$engine $target req/s" "$engine|$target" 1
    done
    row "$engine buscador p50 ms" "$engine|buscador" 2
    row "$engine buscador p99 ms" "$engine|buscador" 3
    row "$engine buscador max ms" "$engine|buscador" 4
    row "$engine buscador failed" "$engine|buscador" 5
    row "$engine /health p99 ms during buscador" "$engine|buscador" 7
done
echo
echo '| after | ratio |'
echo '|---|---|'
awk -v p="$(median_field "pg|getstates|after" 1)" -v s="$(median_field "sqlite|getstates|after" 1)" \
    'BEGIN {printf "| /getstates req/s, PostgreSQL / SQLite | %.2f |\n", p / s}'
for engine in sqlite pg; do
    awk -v e="$engine" -v p50="$(median_field "$engine|buscador|after" 2)" \
        -v p99="$(median_field "$engine|buscador|after" 3)" \
        'BEGIN {printf "| %s /buscador p99 / p50 | %.2f |\n", e, p99 / p50}'
done
