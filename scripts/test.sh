#!/bin/sh
# Builds everything and runs every test: the client's (against scripted servers and a private
# gnome-keyring), the back end's (also against a throw-away PostgreSQL cluster that CTest starts
# and removes), and the fuzz corpora; then the same suites once more in a build with
# AddressSanitizer, UndefinedBehaviorSanitizer and LeakSanitizer.
# Between the two, builds the Debian packages from the first build and checks them
# (packaging/check-packages.sh). Installs the missing Debian packages that building, testing
# and the package checks need first.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/packages.sh"
delivery_install_packages $DELIVERY_BUILD_PACKAGES $DELIVERY_TEST_PACKAGES \
    $DELIVERY_PACKAGING_CHECK_PACKAGES

jobs=$(nproc)
launcher=""
command -v ccache >/dev/null 2>&1 && launcher="-DCMAKE_CXX_COMPILER_LAUNCHER=ccache"
export CCACHE_BASEDIR="$root"
export QT_QPA_PLATFORM=offscreen

build="$root/build-test"
sanitized="$root/build-sanitize"
# CTest removes its PostgreSQL clusters after the last test; this covers a run that is
# interrupted before that.
remove_test_clusters() {
    for b in "$build" "$sanitized"; do
        sh "$root/server/tests/support/pg_test_cluster.sh" sweep "$b/server/tests/pg-clusters"
    done
}
trap remove_test_clusters EXIT
trap 'exit 130' INT TERM

# Built for /usr, so that the packages come from this build.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_INSTALL_PREFIX=/usr $launcher
cmake --build "$build" -j"$jobs"
(cd "$build" && ctest --output-on-failure -j"$jobs")
"$root/packaging/check-packages.sh" "$build"

cmake -S "$root" -B "$sanitized" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DDELIVERY_SANITIZE=ON \
    -DDELIVERY_BUILD_BENCH=OFF $launcher
cmake --build "$sanitized" -j"$jobs"
(cd "$sanitized" && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j"$jobs")
