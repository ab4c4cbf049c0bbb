# nginx as a process of our own, for benchmarks and tests: a configuration in a folder of the
# caller's, loopback only, no system service, always stopped. Source this file, then:
#
#   nginx_start DIR 'server { listen 127.0.0.1:8090; root /some/folder; }' [MAIN]
#   ...
#   nginx_stop DIR
#
# DIR holds nginx.conf, its pid, error log and temporary folders. The second argument is the
# body of the http block (server blocks, upstreams); access logging is off, two workers. MAIN,
# optional, goes at the top of nginx.conf (e.g. "user root;" so that workers started by root
# may use temporary folders inside DIR).

nginx_start() {
    local dir=$1 http_body=$2 main=${3:-}
    mkdir -p "$dir/tmp"
    cat >"$dir/nginx.conf" <<CONF
$main
daemon on;
worker_processes 2;
pid $dir/nginx.pid;
error_log $dir/error.log warn;
events { worker_connections 8192; }
http {
    access_log off;
    sendfile on;
    tcp_nopush on;
    tcp_nodelay on;
    keepalive_requests 1000000;
    default_type application/octet-stream;
    types { application/json json; image/png png; }
    client_body_temp_path $dir/tmp/body;
    proxy_temp_path $dir/tmp/proxy;
    fastcgi_temp_path $dir/tmp/fastcgi;
    uwsgi_temp_path $dir/tmp/uwsgi;
    scgi_temp_path $dir/tmp/scgi;
    $http_body
}
CONF
    /usr/sbin/nginx -p "$dir" -c "$dir/nginx.conf" || return 1
    for _ in $(seq 50); do
        [[ -s $dir/nginx.pid ]] && return 0
        sleep 0.1
    done
    return 1
}

nginx_stop() {
    local dir=$1
    [[ -s $dir/nginx.pid ]] || return 0
    local pid
    pid=$(cat "$dir/nginx.pid")
    kill -QUIT "$pid" 2>/dev/null || true
    for _ in $(seq 50); do
        kill -0 "$pid" 2>/dev/null || return 0
        sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null || true
}

# A free TCP port on loopback.
free_port() {
    python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
