#!/bin/sh
# SPDX-License-Identifier: MIT
# The setup dialog's Test connection against the private server, as an
# administrator meets it: fbsetup reached through unixODBC's installer
# (SQLConfigDataSource, with a parent window: the dialog is shown), driven
# by an event script. A wrong password shows the server's refusal; the right
# one succeeds; the password appears in no alert. Against the server that
# requires wire encryption (KVFB_STRICT_SERVER_ROOT), the Wire encryption
# menu's Disabled is refused and Enabled and Required connect. Run under
# with_datasource.sh with KVFB_SERVER_ROOT set.
# Usage: setup_test_connection.sh BUILD_DIR
set -eu
# In the sanitizer build with_datasource.sh preloads the sanitizer runtimes;
# the tools of this script (sed, grep) are not under test and must not run
# with them (LeakSanitizer reports what sed keeps until it exits). The
# programs under test are built with them.
unset LD_PRELOAD
build=${1:?usage: $0 BUILD_DIR}
out="$KVFB_TEST_DIR/setup-test"
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# Runs the dialog of an add of DATABASE with the event script on standard
# input; the alerts go to $out.alerts. Cancel ends it: FALSE.
dialog() {
    cat >"$out.events"
    FBSETUP_EVENTS="$out.events" ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" \
        "$build/bin/fbsetup_config_dsn" --dialog add "$KVFB_DRIVER" "DSN=servertest" "Database=$1" \
        "User=SYSDBA" "Charset=UTF8" >"$out.stdout" 2>"$out.alerts" || true
    cat "$out.stdout" "$out.alerts"
    grep -q "SQLConfigDataSource" "$out.stdout" || fail "fbsetup_config_dsn did not run"
}

# The line numbers of the alerts, in order, that hold each pattern given.
alert_lines() {
    for pattern in "$@"; do grep -n "$pattern" "$out.alerts" | cut -d: -f1 | tr '\n' ' '; done
}

wrong=NotThePassword
dialog "$KVFB_DATABASE" <<EVENTS
tab 2
type KVFB-1203 $wrong
command Test
type KVFB-1203 $KVFB_PASSWORD
command Test
command Cancel
EVENTS
first=$(grep -n "Your user name and password are not defined" "$out.alerts" | head -1 | cut -d: -f1)
second=$(grep -n "Connect test completed successfully" "$out.alerts" | head -1 | cut -d: -f1)
[ -n "$first" ] || fail "the wrong password did not show the server's refusal"
[ -n "$second" ] || fail "the right password did not connect"
[ -n "$first" ] && [ -n "$second" ] && [ "$first" -lt "$second" ] || fail "the alerts came in another order"
if grep -qF -e "$wrong" -e "$KVFB_PASSWORD" "$out.alerts"; then fail "an alert shows a password"; fi

# The server that requires wire encryption: Disabled, Enabled, Required.
strict_server=$(sed -n 's/^KVFB_SERVER=//p' "$KVFB_STRICT_SERVER_ROOT/env")
strict_password=$(cat "$KVFB_STRICT_SERVER_ROOT/password")
strict_database="$strict_server:$KVFB_TEST_DIR/strict.fdb"
ISC_USER=SYSDBA ISC_PASSWORD="$strict_password" ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" \
    "$build/bin/fbsetup_create_database" "$strict_database" >/dev/null
dialog "$strict_database" <<EVENTS
tab 2
type KVFB-1203 $strict_password
pick KVFB-1205 2
command Test
pick KVFB-1205 3
command Test
pick KVFB-1205 4
command Test
command Cancel
EVENTS
[ "$(grep -c "^fbsetup alert" "$out.alerts")" -eq 3 ] || fail "not three alerts for three tests"
refused=$(alert_lines "alert (stop).*Incompatible wire encryption levels")
connected=$(alert_lines "alert (note).*Connect test completed successfully")
[ "$refused" = "1 " ] || fail "Disabled was not refused for its wire encryption (lines: $refused)"
[ "$connected" = "2 3 " ] || fail "Enabled and Required did not connect (lines: $connected)"
exit $failed
