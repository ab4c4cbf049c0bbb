#!/bin/sh
# Installs the Debian 12 packages the project builds and runs with, when any is missing.
# Sourced by the run and test scripts; needs root (or sudo) only when something is missing.

DELIVERY_PACKAGES="
build-essential cmake ninja-build pkg-config git
qt6-base-dev qt6-image-formats-plugins libgl-dev
qcoro-qt6-dev qtkeychain-qt6-dev libsecret-1-0
libcurl4-openssl-dev nlohmann-json3-dev libsimdjson-dev libre2-dev
libboost-dev libsqlite3-dev libsodium-dev libpq-dev postgresql postgresql-contrib nginx-light
openssl ca-certificates
fonts-liberation fonts-roboto fortunes-es
gnome-keyring dbus dbus-x11 xvfb xauth
libbenchmark-dev wrk clang libclang-rt-14-dev ccache imagemagick
"

# What the test command needs beyond building: the checks of the Debian packages (lintian, the
# desktop entry's and AppStream's validators, systemd-analyze, the manual pages) and the tools
# that query the unpacked back end.
DELIVERY_PACKAGING_CHECK_PACKAGES="
lintian desktop-file-utils appstream systemd man-db curl jq
"

# delivery_install_packages [EXTRA_PACKAGE...]
delivery_install_packages() {
    missing=""
    for p in $DELIVERY_PACKAGES "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
    done
    [ -z "$missing" ] && return 0
    echo "Installing:$missing"
    sudo_cmd=""
    [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
    $sudo_cmd apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends $missing
}
