#!/bin/sh
# SPDX-License-Identifier: MIT
# The embedded engine's lock directory made by root first refuses a normal
# user: the driver reports 08001 with what to do (FIREBIRD_LOCK), and so do
# fbsetup_create_database and the setup dialog's Test connection. Run inside
# with_datasource.sh (as root: the lock directory and the database are root's
# there); skipped (77) when not root or without setpriv.
# Usage: with_datasource.sh BUILD lock_directory_test.sh BUILD
set -eu
build=$1
fail() { echo "FAIL: $*" >&2; exit 1; }
if [ "$(id -u)" != 0 ] || ! command -v setpriv >/dev/null; then
    echo "skipped: needs root and setpriv to act as another user"
    exit 77
fi
# Root has used the engine (with_datasource.sh made the database); the other
# user may read the files of the test, not write the lock directory.
chmod 755 "$KVFB_TEST_DIR"
chmod 644 "$KVFB_TEST_DIR"/*.ini
[ -n "$(ls -A "$FIREBIRD_LOCK")" ] || fail "root's use of the engine left no lock files in $FIREBIRD_LOCK"
as_nobody() { setpriv --reuid=65534 --regid=65534 --clear-groups "$@"; }

out=$KVFB_TEST_DIR/isql.out
echo "select 1 from rdb\$database" | as_nobody isql -v -b "$KVFB_DSN" >"$out" 2>&1 && fail "isql connected as another user"
grep -q '08001' "$out" || { cat "$out"; fail "the refused lock directory is not 08001"; }
grep -q "FIREBIRD_LOCK" "$out" || { cat "$out"; fail "the driver does not say to set FIREBIRD_LOCK"; }
grep -q "$FIREBIRD_LOCK" "$out" || { cat "$out"; fail "the driver does not name the lock directory"; }

as_nobody "$build/bin/fbsetup_create_database" "$KVFB_TEST_DIR/other.fdb" >"$out" 2>&1 && fail "a database was created"
grep -q "FIREBIRD_LOCK" "$out" || { cat "$out"; fail "fbsetup_create_database does not say to set FIREBIRD_LOCK"; }

printf 'command Test\ncommand OK\n' >"$KVFB_TEST_DIR/events"
chmod 644 "$KVFB_TEST_DIR/events"
FBSETUP_HEADLESS=1 FBSETUP_EVENTS="$KVFB_TEST_DIR/events" as_nobody "$build/bin/fbsetup_config_dsn" --dialog config "$KVFB_DRIVER" \
    "DSN=$KVFB_DSN" >"$out" 2>&1 || :
grep -q "alert.*FIREBIRD_LOCK" "$out" || { cat "$out"; fail "Test connection does not say to set FIREBIRD_LOCK"; }
echo "a lock directory of another user is 08001 with the advice to set FIREBIRD_LOCK"
