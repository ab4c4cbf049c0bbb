#!/bin/sh
# Builds the client and the reference back end, starts the back end on a data folder in the
# user's data directory, runs the client, and stops the back end when the client closes.
# Installs the missing Debian packages that building and running need first.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/packages.sh"
delivery_install_packages $DELIVERY_BUILD_PACKAGES

build="$root/build"
# Only the two programs: tests and benchmarks need packages of their own (scripts/packages.sh).
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DDELIVERY_BUILD_TESTS=OFF -DDELIVERY_BUILD_BENCH=OFF -DDELIVERY_SERVER_TESTS=OFF
cmake --build "$build" -j"$(nproc)" --target delivery-app delivery-server

data="${XDG_DATA_HOME:-$HOME/.local/share}/delivery-app/server"
mkdir -p "$data"
log="$data/server.log"
# A new data folder starts with a few sample pictures, so the images page has something to show.
if [ ! -d "$data/images" ]; then
    mkdir -p "$data/images"
    cp "$root/server/data/sample-images/"* "$data/images/"
fi
"$build/server/src/delivery-server" --data-dir "$data" >"$log" 2>&1 &
server_pid=$!
trap 'kill "$server_pid" 2>/dev/null; wait "$server_pid" 2>/dev/null || true' EXIT INT TERM

# The first start seeds the catalogue and the documents; wait until both ports answer.
tries=0
until grep -q "listening" "$log" 2>/dev/null; do
    if ! kill -0 "$server_pid" 2>/dev/null; then
        echo "The back end did not start; see $log" >&2
        exit 1
    fi
    tries=$((tries + 1))
    [ "$tries" -gt 600 ] && { echo "The back end is not answering; see $log" >&2; exit 1; }
    sleep 0.1
done

"$build/src/delivery-app"
