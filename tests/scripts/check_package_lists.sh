#!/bin/sh
# Runs the run, test and package commands on a copy of the scripts, with stand-ins that report
# every Debian package missing, record what apt-get is asked to install and stop each command at
# its first cmake call, then checks that each command asks for what it needs and no more: running
# the app installs no database server, proxy or benchmark tool.
#
#   check_package_lists.sh <source tree>
set -eu
source_root=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/bin" "$work/tree/scripts" "$work/tree/server/tests/support"
cp "$source_root"/scripts/*.sh "$work/tree/scripts/"
# The test command sweeps its PostgreSQL clusters on exit; the copy has none to sweep.
: >"$work/tree/server/tests/support/pg_test_cluster.sh"

cat >"$work/bin/dpkg-query" <<'EOF'
#!/bin/sh
exit 1
EOF
cat >"$work/bin/apt-get" <<EOF
#!/bin/sh
if [ "\$1" = install ]; then shift; echo "\$@" >>"\$DELIVERY_RECORD.apt"; fi
exit 0
EOF
cat >"$work/bin/sudo" <<'EOF'
#!/bin/sh
exec "$@"
EOF
cat >"$work/bin/cmake" <<'EOF'
#!/bin/sh
echo "$@" >>"$DELIVERY_RECORD.cmake"
exit 1
EOF
chmod +x "$work/bin/"*

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# run_command <script>: runs it, leaving its records in $work/<script>.apt and .cmake.
run_command() {
    DELIVERY_RECORD="$work/$1" PATH="$work/bin:$PATH" sh "$work/tree/scripts/$1.sh" \
        >"$work/$1.out" 2>&1 || true
    [ -s "$work/$1.apt" ] || fail "$1.sh installed nothing: $(cat "$work/$1.out")"
}

# installs <script> <package>... / skips <script> <package>...
installs() {
    script=$1
    shift
    for p in "$@"; do
        tr ' ' '\n' <"$work/$script.apt" | grep -qx -- "$p" || fail "$script.sh does not install $p"
    done
}
skips() {
    script=$1
    shift
    for p in "$@"; do
        tr ' ' '\n' <"$work/$script.apt" | grep -qx -- "$p" && fail "$script.sh installs $p"
    done
    return 0
}

run_command run
installs run qt6-base-dev qtkeychain-qt6-dev libpq-dev prometheus-cpp-dev gnome-keyring fortunes-es
skips run postgresql nginx-light prometheus wrk libbenchmark-dev libxcb-damage0-dev xvfb lintian clang imagemagick
# Without the tests and benchmarks, whose packages it does not install.
grep -q -- "-DDELIVERY_BUILD_TESTS=OFF" "$work/run.cmake" || fail "run.sh configures the tests"
grep -q -- "-DDELIVERY_BUILD_BENCH=OFF" "$work/run.cmake" || fail "run.sh configures the benchmarks"

run_command test
installs test qt6-base-dev postgresql nginx-light prometheus dbus gnome-keyring xvfb \
    libbenchmark-dev libxcb-damage0-dev lintian
skips test wrk clang imagemagick

run_command package
installs package qt6-base-dev cmake
skips package postgresql nginx-light prometheus wrk lintian

[ "$failures" -eq 0 ] || exit 1
echo "Each command installs what it needs and no more"
