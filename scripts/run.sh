#!/bin/sh
# Builds the client and the reference back end, starts the back end on a data folder in the
# user's data directory, runs the client, and stops the back end when the client closes.
# Installs missing Debian packages first.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/packages.sh"
delivery_install_packages

build="$root/build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j"$(nproc)" --target delivery-app
server_pid=""
if cmake --build "$build" -j"$(nproc)" --target delivery-server 2>/dev/null; then
    data="${XDG_DATA_HOME:-$HOME/.local/share}/delivery-app/server"
    mkdir -p "$data"
    "$build/server/delivery-server" --data-dir "$data" &
    server_pid=$!
    trap 'kill "$server_pid" 2>/dev/null; wait "$server_pid" 2>/dev/null || true' EXIT INT TERM
fi
"$build/src/delivery-app"
