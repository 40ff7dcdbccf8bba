#!/bin/bash
# SPDX-License-Identifier: MIT
# A private Firebird server for the tests: Debian's firebird3.0-server run as
# an instance of its own, never the system's service. Its root directory DIR
# holds its firebird.conf, databases.conf, security database, lock and temp
# directories; it listens on 127.0.0.1 only, on a free port (never 3050),
# and its SYSDBA password is one this script makes up.
#
# Usage: firebird-server.sh COMMAND DIR [OPTIONS]
#   start DIR [--wire-crypt Required|Enabled|Disabled]
#           makes the root on first use, starts the server and waits until it
#           accepts connections; a second start reuses the port and password
#   stop DIR     SIGTERM, and SIGKILL if the server is still there after 5 s
#   kill DIR     SIGKILL at once (a server that goes away), waits for the end
#   restart DIR  start again, on the same port, after a kill or a stop
#   status DIR   exit 0 when the server runs
#
# DIR/env holds, for tests to source: KVFB_SERVER (host/port for a database
# name), KVFB_SERVER_HOST, KVFB_SERVER_PORT, KVFB_PASSWORD, KVFB_SERVER_ROOT,
# KVFB_SERVER_DATA (a directory for databases) and KVFB_ALIAS (the alias
# "kvfbtest" names DATA/alias.fdb).
#
# Firebird 3 writes its log to the compiled-in /var/log/firebird; nothing
# else outside DIR is used.
set -eu

command=${1:?usage: $0 start|stop|kill|restart|status DIR [--wire-crypt MODE]}
root=${2:?usage: $0 $command DIR}
shift 2
wire_crypt=Enabled
while [ $# -gt 0 ]; do
    case $1 in
    --wire-crypt) wire_crypt=${2:?--wire-crypt needs Required, Enabled or Disabled}; shift 2 ;;
    *) echo "$0: unknown option $1" >&2; exit 2 ;;
    esac
done
case $wire_crypt in Required | Enabled | Disabled) ;; *) echo "$0: WireCrypt $wire_crypt?" >&2; exit 2 ;; esac

server=/usr/sbin/firebird
packaged_root=/usr/lib/x86_64-linux-gnu/firebird/3.0
[ -d "$packaged_root" ] || packaged_root=$(dirname "$(readlink -f /etc/firebird/3.0/firebird.conf)")
if [ ! -x "$server" ]; then
    echo "$0: $server is missing: install firebird3.0-server (scripts/install-deps.sh)" >&2
    exit 1
fi

mkdir -p "$root"
root=$(cd "$root" && pwd)

# The server's environment: its root, and its locks and sort files in it.
server_env() {
    export FIREBIRD="$root" FIREBIRD_LOCK="$root/lock" FIREBIRD_TMP="$root/tmp"
}

free_port() {
    python3 -c '
import socket
while True:
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    if port != 3050:
        print(port)
        break'
}

# What the root takes from the package: links, and a copy of the character
# sets' module (loaded from $(root)/intl: through a link the engine does not
# find its character sets).
packaged_files() {
    for item in lib UDF plugins firebird.msg fbtrace.conf; do
        [ -e "$packaged_root/$item" ] && ln -sfn "$packaged_root/$item" "$root/$item"
    done
    [ -L "$root/intl" ] && rm "$root/intl"
    mkdir -p "$root/intl"
    cp -L "$packaged_root"/intl/* "$root/intl/"
}

# Root, configuration and security database, made once per DIR.
prepare() {
    [ -f "$root/security3.fdb" ] && return 0
    mkdir -p "$root/lock" "$root/tmp" "$root/data"
    packaged_files
    cp "$packaged_root/plugins.conf" "$root/plugins.conf"
    free_port >"$root/port"
    # A password of 8 hexadecimal digits (Srp takes longer ones; Legacy_Auth 8).
    od -An -N4 -tx1 /dev/urandom | tr -d ' \n' >"$root/password"
    chmod 600 "$root/password"
    printf 'kvfbtest = %s/data/alias.fdb\n' "$root" >"$root/databases.conf"
    write_config
    (
        server_env
        printf "CREATE DATABASE '%s/security3.fdb';\nCREATE USER SYSDBA PASSWORD '%s' USING PLUGIN Srp;\nCOMMIT;\n" \
            "$root" "$(cat "$root/password")" | isql-fb -q -user SYSDBA >"$root/prepare.log" 2>&1
    ) || { cat "$root/prepare.log" >&2; rm -f "$root/security3.fdb"; exit 1; }
}

write_config() {
    cat >"$root/firebird.conf" <<EOF
# The private test server's configuration (written by firebird-server.sh).
RemoteBindAddress = 127.0.0.1
RemoteServicePort = $(cat "$root/port")
SecurityDatabase = $root/security3.fdb
DatabaseAccess = Full
UdfAccess = None
WireCrypt = $wire_crypt
AuthServer = Srp
UserManager = Srp
EOF
}

running() {
    [ -f "$root/pid" ] && ! gone "$(cat "$root/pid")"
}

accepting() {
    python3 -c '
import socket, sys
s = socket.socket()
s.settimeout(0.5)
sys.exit(s.connect_ex(("127.0.0.1", int(sys.argv[1]))))' "$(cat "$root/port")"
}

start() {
    if running; then return 0; fi
    prepare
    packaged_files
    write_config
    local port
    port=$(cat "$root/port")
    (
        server_env
        cd "$root"
        # Its own session, and no terminal or pipe of the caller kept open.
        setsid "$server" </dev/null >>"$root/server.log" 2>&1 &
        echo $! >"$root/pid"
    )
    for _ in $(seq 100); do
        if accepting; then
            write_env "$port"
            return 0
        fi
        running || break
        sleep 0.1
    done
    echo "$0: the server did not start on 127.0.0.1:$port" >&2
    cat "$root/server.log" >&2
    exit 1
}

write_env() {
    cat >"$root/env" <<EOF
KVFB_SERVER=127.0.0.1/$1
KVFB_SERVER_HOST=127.0.0.1
KVFB_SERVER_PORT=$1
KVFB_PASSWORD=$(cat "$root/password")
KVFB_SERVER_ROOT=$root
KVFB_SERVER_DATA=$root/data
KVFB_ALIAS=kvfbtest
EOF
}

# Gone: no such process, or a zombie its new parent has not reaped yet.
gone() {
    ! kill -0 "$1" 2>/dev/null || [ "$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null)" = Z ]
}

wait_gone() {  # seconds
    local pid
    pid=$(cat "$root/pid")
    for _ in $(seq $(($1 * 50))); do
        gone "$pid" && return 0
        sleep 0.02
    done
    return 1
}

stop() {
    running || { rm -f "$root/pid"; return 0; }
    kill -TERM "$(cat "$root/pid")"
    if ! wait_gone 5; then
        kill -KILL "$(cat "$root/pid")" 2>/dev/null || true
        wait_gone 5
    fi
    rm -f "$root/pid"
}

kill_now() {
    running || return 0
    kill -KILL "$(cat "$root/pid")"
    wait_gone 5
    rm -f "$root/pid"
}

case $command in
start) start ;;
stop) stop ;;
kill) kill_now ;;
restart) stop; start ;;
status) running ;;
*) echo "$0: unknown command $command" >&2; exit 2 ;;
esac
