#!/bin/sh
# Builds the two Debian packages, delivery-app and delivery-server, into build-package/packages/.
# Installs missing Debian packages first.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/packages.sh"
delivery_install_packages $DELIVERY_BUILD_PACKAGES

launcher=""
command -v ccache >/dev/null 2>&1 && launcher="-DCMAKE_CXX_COMPILER_LAUNCHER=ccache"
export CCACHE_BASEDIR="$root"

# Only the two programs: no tests, benchmarks or fuzz targets.
build="$root/build-package"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_INSTALL_PREFIX=/usr -DDELIVERY_BUILD_TESTS=OFF -DDELIVERY_BUILD_BENCH=OFF \
    -DDELIVERY_SERVER_TESTS=OFF $launcher
cmake --build "$build" -j"$(nproc)"
rm -f "$build"/packages/*.deb
(cd "$build" && cpack)
ls "$build"/packages/*.deb
