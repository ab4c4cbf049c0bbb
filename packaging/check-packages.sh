#!/bin/sh
# Builds the Debian packages from a build folder configured with CMAKE_INSTALL_PREFIX=/usr and
# checks them as a distribution and a user would: lintian; the desktop entry, the AppStream
# metadata and the systemd unit through their validators (the unit must stay at an exposure of
# 2.0 or lower); one version everywhere; --help against the manual page; and the unpacked
# delivery-server, started on a new data folder, seeding the whole catalogue and the documents
# from its installed data and serving them, with the sample pictures the unit gives a new folder.
# Usage: check-packages.sh BUILD_DIR
set -eu
build=$(cd "$1" && pwd)
tmp=$(mktemp -d)
server_pid=""
cleanup() {
    if [ -n "$server_pid" ]; then
        kill "$server_pid" 2>/dev/null || true
        wait "$server_pid" 2>/dev/null || true
    fi
    rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

passed=0
failed=0
pass() { passed=$((passed + 1)); echo "PASS   : $1"; }
fail() { failed=$((failed + 1)); echo "FAIL!  : $1"; }
# check NAME COMMAND...: runs the command, shows its output, counts the result.
check() {
    name=$1
    shift
    if "$@" >"$tmp/out" 2>&1; then
        sed 's/^/         /' "$tmp/out"
        pass "$name"
    else
        sed 's/^/         /' "$tmp/out"
        fail "$name"
    fi
}

echo "********* Debian packages *********"
rm -f "$build"/packages/*.deb
(cd "$build" && cpack >"$tmp/cpack.log" 2>&1) || { cat "$tmp/cpack.log"; exit 1; }
app_deb=$(ls "$build"/packages/delivery-app_*.deb)
server_deb=$(ls "$build"/packages/delivery-server_*.deb)
echo "built $app_deb"
echo "built $server_deb"
version=$(dpkg-deb -f "$server_deb" Version)

# Errors and warnings fail; informational tags are shown.
check "lintian" lintian --display-info --fail-on error,warning \
    "$app_deb" "$server_deb"

root="$tmp/root"
dpkg-deb -x "$app_deb" "$root"
dpkg-deb -x "$server_deb" "$root"

check "desktop-file-validate" desktop-file-validate "$root"/usr/share/applications/*.desktop
metainfo=$(ls "$root"/usr/share/metainfo/*.metainfo.xml)
check "appstreamcli validate" appstreamcli validate --no-net --explain "$metainfo"

unit="$root/lib/systemd/system/delivery-server.service"
# Any complaint about the unit (an unknown or misspelt setting) fails too, not only the score.
unit_security() {
    status=0
    systemd-analyze security --offline=true --threshold=20 "$unit" >"$tmp/unit.out" \
        2>"$tmp/unit.err" || status=$?
    grep "✗" "$tmp/unit.out" || true
    tail -n 1 "$tmp/unit.out"
    cat "$tmp/unit.err"
    [ "$status" -eq 0 ] && [ ! -s "$tmp/unit.err" ]
}
check "systemd-analyze security (exposure <= 2.0)" unit_security

one_version() {
    echo "package $version"
    printf 'delivery-app package %s\n' "$(dpkg-deb -f "$app_deb" Version)"
    printf 'delivery-server --version: %s\n' "$("$root/usr/bin/delivery-server" --version)"
    release=$(sed -n 's/.*<release version="\([^"]*\)".*/\1/p' "$metainfo")
    echo "AppStream release $release"
    [ "$(dpkg-deb -f "$app_deb" Version)" = "$version" ] &&
        [ "$("$root/usr/bin/delivery-server" --version)" = "delivery-server $version" ] &&
        [ "$release" = "$version" ]
}
check "one version in the packages, the server and the metadata" one_version

# Every option --help lists is documented in the manual page, and --help lists --version.
help_in_manual() {
    "$root/usr/bin/delivery-server" --help >"$tmp/help"
    MANWIDTH=200 man -l "$root/usr/share/man/man1/delivery-server.1.gz" >"$tmp/manual" 2>/dev/null
    options=$(grep -o -- '^  --[a-z-]*' "$tmp/help" | tr -d ' ')
    missing=""
    for option in $options; do
        grep -q -- "$option" "$tmp/manual" || missing="$missing $option"
    done
    echo "options in --help: $(echo $options)"
    [ -z "$missing" ] || { echo "not in the manual page:$missing"; return 1; }
    echo "$options" | grep -qx -- "--version"
}
check "--help lists every option, each in the manual page" help_in_manual

# The unit's first-start step, as systemd would run it, on the unpacked files.
data="$tmp/data"
mkdir -m 700 "$data"
sample_step=$(sed -n "s/^ExecStartPre=-\/bin\/sh -c '\(.*\)'$/\1/p" "$unit")
sample_step=$(printf '%s' "$sample_step" | sed "s#%S/delivery-server#$data#g; s#/usr/share/#$root/usr/share/#g")
check "the unit gives a new data folder the sample pictures" sh -c "$sample_step && ls \"$data/images\""

: >"$tmp/server.log"
"$root/usr/bin/delivery-server" --data-dir "$data" --api-port 0 --image-port 0 >"$tmp/server.log" 2>&1 &
server_pid=$!
tries=0
until grep -q "listening" "$tmp/server.log"; do
    tries=$((tries + 1))
    if [ "$tries" -gt 600 ] || ! kill -0 "$server_pid" 2>/dev/null; then
        cat "$tmp/server.log"
        fail "unpacked delivery-server starts"
        echo "packaging: $passed passed, $failed failed"
        exit 1
    fi
    sleep 0.1
done
api=$(sed -n 's/.*listening api=\([^ ]*\) .*/\1/p' "$tmp/server.log")
images=$(sed -n 's/.* images=\([^ ]*\) .*/\1/p' "$tmp/server.log")

seeded_from_installed_data() {
    grep "seeded" "$tmp/server.log"
    grep -qx "seeded 52 provinces and 8131 municipalities from $root/usr/share/delivery-server/es-territorio.json" \
        "$tmp/server.log" &&
        grep -q "^seeded [1-9][0-9]* documents from /usr/share/games/fortunes/es$" "$tmp/server.log"
}
check "seeds the catalogue from its installed data, and the documents" seeded_from_installed_data

curl_json() { curl -sS --max-time 20 "$@"; }
serves_catalogue() {
    curl_json "$api/getstates" >"$tmp/states.json"
    counts=$(jq -r '"\(.states | length) \([.states[].towns | length] | add)"' "$tmp/states.json")
    echo "provinces and towns served: $counts"
    [ "$counts" = "52 8131" ]
}
check "serves the 52 provinces and 8,131 towns" serves_catalogue

serves_documents() {
    account='{"email":"paquete@example.org","password":"una clave larga","nombre":"Ana","apellido":"Paz","tel":"600000000"}'
    curl_json -X POST -H 'Content-Type: application/json' -d "$account" "$api/registro" >/dev/null
    token=$(curl_json -X POST -H 'Content-Type: application/json' \
        -d '{"email":"paquete@example.org","password":"una clave larga"}' "$api/login" |
        jq -r '.user[0].token')
    hits=$(curl_json -X POST -H 'Content-Type: application/json' -H "Authorization: $token" \
        -d '{"doc":"amor"}' "$api/buscador" | jq -r '.resultado | length')
    echo "documents found for \"amor\": $hits"
    [ "$hits" -gt 0 ]
}
check "searches the seeded documents" serves_documents

serves_pictures() {
    curl_json "$api/getimages" | jq -c '.images'
    curl_json -o "$tmp/picture" "$images/atardecer.jpg"
    cmp "$tmp/picture" "$root/usr/share/delivery-server/sample-images/atardecer.jpg"
}
check "lists and serves the sample pictures" serves_pictures

stops_on_sigterm() {
    kill -TERM "$server_pid"
    status=0
    wait "$server_pid" || status=$?
    server_pid=""
    tail -n 1 "$tmp/server.log"
    [ "$status" -eq 0 ]
}
check "stops cleanly on SIGTERM" stops_on_sigterm

echo "packaging: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
