#!/bin/sh
# A throw-away PostgreSQL cluster for the back end's tests.
#
#   pg_test_cluster.sh create  STATE_DIR   initdb a new cluster and start it
#   pg_test_cluster.sh stop    STATE_DIR   stop it, keeping its data (an outage)
#   pg_test_cluster.sh start   STATE_DIR   start it again after `stop`
#   pg_test_cluster.sh destroy STATE_DIR   stop it and remove everything
#   pg_test_cluster.sh sweep   ROOT        destroy the cluster of every STATE_DIR inside ROOT
#
# STATE_DIR is any folder of the caller's; `create` writes two files into it: `conninfo`, the
# libpq connection string of the cluster's superuser, and `cluster`, the folder the cluster lives
# in. That folder is a fresh one under /tmp (a Unix socket path must stay short), private to the
# cluster's owner. The server listens on a Unix socket in that folder only, never on TCP, so the
# port merely names the socket file and cannot collide with another cluster; trust
# authentication is therefore safe. Run as root, the cluster runs as the unprivileged `postgres`
# user (PostgreSQL refuses root); run as anyone else, it runs as that user.
# PG_BINDIR overrides the folder of initdb and pg_ctl.
set -eu

command=${1:?usage: pg_test_cluster.sh create|stop|start|destroy STATE_DIR, or sweep ROOT}
state=${2:?usage: pg_test_cluster.sh create|stop|start|destroy STATE_DIR, or sweep ROOT}

bindir=${PG_BINDIR:-/usr/lib/postgresql/15/bin}
port=5432

if [ "$(id -u)" -eq 0 ]; then
    owner=postgres
    as_owner() { runuser -u postgres -- "$@"; }
else
    owner=$(id -un)
    as_owner() { "$@"; }
fi

cluster_dir() { cat "$state/cluster" 2>/dev/null || true; }

pg_ctl_start() {
    dir=$1
    if ! as_owner "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 start >/dev/null
    then
        echo "pg_test_cluster: the server did not start; its log ends with:" >&2
        tail -n 20 "$dir/server.log" >&2 || true
        return 1
    fi
}

pg_ctl_stop() {
    dir=$1
    mode=$2
    [ -f "$dir/data/postmaster.pid" ] || return 0
    as_owner "$bindir/pg_ctl" -D "$dir/data" -m "$mode" -w -t 60 stop >/dev/null 2>&1 || true
}

destroy() {
    dir=$(cluster_dir)
    if [ -n "$dir" ] && [ -d "$dir" ]; then
        pg_ctl_stop "$dir" immediate
        rm -rf "$dir"
    fi
    rm -f "$state/cluster" "$state/conninfo"
}

create() {
    # A cluster left behind by an interrupted run goes first.
    destroy
    mkdir -p "$state"
    dir=$(mktemp -d /tmp/delivery-pg.XXXXXX)
    # Recorded before anything else can fail, so that `destroy` always finds it.
    printf '%s\n' "$dir" >"$state/cluster"
    trap 'destroy' EXIT
    chown "$owner" "$dir"
    chmod 700 "$dir"

    as_owner "$bindir/initdb" -D "$dir/data" -U postgres --auth=trust --encoding=UTF8 \
        --locale=C.UTF-8 --no-sync --no-instructions >"$dir/initdb.log" 2>&1 || {
        cat "$dir/initdb.log" >&2
        return 1
    }
    # Durability is worthless for a cluster that lives for one test run; speed is not.
    cat >>"$dir/data/postgresql.conf" <<EOF
listen_addresses = ''
unix_socket_directories = '$dir'
port = $port
max_connections = 100
shared_buffers = 32MB
fsync = off
synchronous_commit = off
full_page_writes = off
EOF
    pg_ctl_start "$dir"
    printf 'host=%s port=%s user=postgres dbname=postgres\n' "$dir" "$port" >"$state/conninfo"
    trap - EXIT
}

case "$command" in
create) create ;;
stop) pg_ctl_stop "$(cluster_dir)" fast ;;
start) pg_ctl_start "$(cluster_dir)" ;;
destroy) destroy ;;
sweep)
    root=$state
    for state in "$root"/*/; do
        if [ -f "$state/cluster" ]; then destroy; fi
    done
    ;;
*)
    echo "pg_test_cluster: unknown command $command" >&2
    exit 2
    ;;
esac
