#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs a command against a fresh embedded Firebird database behind a data
# source, set up as an administrator would: the driver registered with
# `odbcinst -i -d -f`, the data source added through fbsetup (unattended).
# Everything lives in a temporary directory named by private ini files.
# With KVFB_SERVER_ROOT naming a running private server (scripts/firebird-
# server.sh), the database is created and reached through that server over
# the network instead, with its SYSDBA password.
# Usage: with_datasource.sh BUILD_DIR COMMAND [ARG...]
# The command sees KVFB_DSN, KVFB_DRIVER, KVFB_DATABASE, KVFB_PASSWORD and
# KVFB_TEST_DIR.
# With KVFB_PRELOAD set (the sanitizer build), the command runs with those
# runtime libraries preloaded, so an unsanitized isql or python3 can load
# the sanitized driver.
set -eu
build=$(cd "${1:?usage: $0 BUILD_DIR COMMAND...}" && pwd)
shift
work=$(mktemp -d "${TMPDIR:-/tmp}/kvfb-test-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/lock"
export FIREBIRD_LOCK="$work/lock" FIREBIRD_TMP="$work"
export ODBCSYSINI="$work" ODBCINI="$work/odbc.ini"
export KVFB_TEST_DIR="$work" KVFB_DATABASE="$work/test.fdb" KVFB_DSN=kvfbtest KVFB_DRIVER="Kestrova Firebird"
export KVFB_PASSWORD=masterkey
if [ -n "${KVFB_SERVER_ROOT:-}" ]; then
    # shellcheck disable=SC1091
    . "$KVFB_SERVER_ROOT/env"
    export KVFB_PASSWORD KVFB_SERVER
    KVFB_DATABASE="$KVFB_SERVER:$work/test.fdb"
fi
# The helpers are not under test: in the sanitizer build they skip the leak check.
ISC_USER=SYSDBA ISC_PASSWORD="$KVFB_PASSWORD" ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" \
    "$build/bin/fbsetup_create_database" "$KVFB_DATABASE" >/dev/null
odbcinst -i -d -f "$build/share/kvfbodbc/odbcinst-build.ini" >/dev/null
: >"$ODBCINI"
if [ -n "${KVFB_SERVER_ROOT:-}" ]; then
    # The tests also connect as a second user (Uidoverride), with the same
    # password: on a server, that user must exist. Tests running at once
    # may race to make it (an update conflict): one of them does.
    printf "CREATE OR ALTER USER WALTER PASSWORD '%s';\nCOMMIT;\n" "$KVFB_PASSWORD" |
        isql-fb -q -user SYSDBA -password "$KVFB_PASSWORD" "$KVFB_DATABASE" >/dev/null 2>&1 || true
fi
ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" "$build/bin/fbsetup_config_dsn" add "$KVFB_DRIVER" "DSN=$KVFB_DSN" "Database=$KVFB_DATABASE" \
    "User=SYSDBA" "Password=$KVFB_PASSWORD" "Charset=UTF8" >/dev/null
if [ -n "${KVFB_PRELOAD:-}" ]; then
    LD_PRELOAD="$KVFB_PRELOAD" "$@"
else
    "$@"
fi
