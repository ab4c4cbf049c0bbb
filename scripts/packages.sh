#!/bin/sh
# The Debian 12 packages the project needs, in one list per purpose, and the function that
# installs those of the given lists that are missing. Sourced by the scripts: the run command
# installs the first list, the test command the first, the tests' and the packaging checks', the
# package command the first. Needs root (or sudo) only when something is missing.

# Building the client and the back end, and running them: compilers and build tools, the
# libraries, the fonts the pages use, the documents the back end seeds, and a secret service for
# the client's secure store (started on demand by the desktop's session bus).
DELIVERY_BUILD_PACKAGES="
build-essential cmake ninja-build pkg-config git
qt6-base-dev qt6-image-formats-plugins libgl-dev
qcoro-qt6-dev qtkeychain-qt6-dev libsecret-1-0 gnome-keyring
libcurl4-openssl-dev nlohmann-json3-dev libsimdjson-dev libre2-dev
libboost-dev libsqlite3-dev libsodium-dev libpq-dev prometheus-cpp-dev ca-certificates
fonts-liberation fonts-roboto fortunes-es
"

# What the test command needs beyond building: the servers the tests start (a throw-away
# PostgreSQL cluster, nginx, Prometheus and its promtool), a private D-Bus session with its own keyring, an X server for the
# test that starts the real client, the benchmark library and the X DAMAGE client library of
# the start-up probe (the test build compiles the benchmarks too, so that they keep building)
# and a compiler cache for its two builds.
DELIVERY_TEST_PACKAGES="
postgresql postgresql-contrib nginx-light openssl prometheus
dbus dbus-x11 xvfb
libbenchmark-dev libxcb-damage0-dev ccache
"

# Running the benchmarks (bench/README.md) beyond the test build: the load generator, and an X
# server and the DAMAGE client library for the start-up figures (and the pages' screenshots in
# docs/).
DELIVERY_BENCH_PACKAGES="
libbenchmark-dev libxcb-damage0-dev wrk xvfb xauth
"

# What the test command needs to check the Debian packages it builds (lintian, the desktop
# entry's and AppStream's validators, systemd-analyze, the manual pages) and the tools that
# query the unpacked back end.
DELIVERY_PACKAGING_CHECK_PACKAGES="
lintian desktop-file-utils appstream systemd man-db curl jq
"

# Fuzzing campaigns (docs/fuzzing.md) and remaking the sample pictures (server/data/README.md);
# no command installs these.
DELIVERY_DEVELOPER_PACKAGES="
clang libclang-rt-14-dev imagemagick
"

# delivery_install_packages PACKAGE...: installs those of the packages that are missing.
delivery_install_packages() {
    missing=""
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
    done
    [ -z "$missing" ] && return 0
    echo "Installing:$missing"
    sudo_cmd=""
    [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
    $sudo_cmd apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends $missing
}
