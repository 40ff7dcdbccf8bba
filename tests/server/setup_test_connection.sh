#!/bin/sh
# SPDX-License-Identifier: MIT
# The setup dialog's Test connection against the private server, as an
# administrator meets it: fbsetup reached through unixODBC's installer
# (SQLConfigDataSource, with a parent window: the dialog is shown), driven
# by an event script. A wrong password shows the server's refusal; the right
# one succeeds; the password appears in no alert. Run under with_datasource.sh with KVFB_SERVER_ROOT set.
# Usage: setup_test_connection.sh BUILD_DIR
set -eu
build=${1:?usage: $0 BUILD_DIR}
out="$KVFB_TEST_DIR/setup-test"
failed=0
fail() { echo "FAIL: $*"; failed=1; }

wrong=NotThePassword
cat >"$out.events" <<EVENTS
tab 2
type KVFB-1203 $wrong
command Test
type KVFB-1203 $KVFB_PASSWORD
command Test
command Cancel
EVENTS
FBSETUP_EVENTS="$out.events" ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" \
    "$build/bin/fbsetup_config_dsn" --dialog add "$KVFB_DRIVER" "DSN=servertest" "Database=$KVFB_DATABASE" \
    "User=SYSDBA" "Charset=UTF8" >"$out.stdout" 2>"$out.alerts" || true # Cancel ends it: FALSE
cat "$out.stdout" "$out.alerts"
grep -q "SQLConfigDataSource" "$out.stdout" || fail "fbsetup_config_dsn did not run"
first=$(grep -n "Your user name and password are not defined" "$out.alerts" | head -1 | cut -d: -f1)
second=$(grep -n "Connect test completed successfully" "$out.alerts" | head -1 | cut -d: -f1)
[ -n "$first" ] || fail "the wrong password did not show the server's refusal"
[ -n "$second" ] || fail "the right password did not connect"
[ -n "$first" ] && [ -n "$second" ] && [ "$first" -lt "$second" ] || fail "the alerts came in another order"
if grep -qF -e "$wrong" -e "$KVFB_PASSWORD" "$out.alerts"; then fail "an alert shows a password"; fi
exit $failed
