#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds the packages a second time from the same source and checks that
# every .deb is byte for byte the one of the first build. The second build
# differs where a careless build would show it: another folder, another
# time, time zone and umask, and no compiler cache (every object compiled
# afresh). On a difference it names the files inside the packages that
# differ (with diffoscope, when it is installed, the details).
# Usage: reproducible.sh <source dir> <packages of the first build>
set -eu
source=$1
first=$2
fail() { echo "FAIL: $*" >&2; exit 1; }

work=$(mktemp -d "$(dirname "$first")/reproducible.XXXXXX")
trap 'rm -rf "$work"' EXIT
trap 'exit 1' INT TERM HUP
second=$work/packages
(umask 002 && TZ=Etc/GMT-14 "$source/scripts/package.sh" --no-ccache --no-lintian "$second")

differ=""
for b in "$second"/*.deb; do
    a="$first/$(basename "$b")"
    [ -f "$a" ] || fail "the first build made no $(basename "$b")"
    cmp -s "$a" "$b" && continue
    differ="$differ $(basename "$a")"
    echo "== $(basename "$a") differs"
    if command -v diffoscope >/dev/null; then
        diffoscope "$a" "$b" | head -60 || :
    else
        mkdir -p "$work/a" "$work/b"
        rm -rf "$work/a/x" "$work/b/x"
        dpkg-deb -R "$a" "$work/a/x"
        dpkg-deb -R "$b" "$work/b/x"
        diff -rq "$work/a/x" "$work/b/x" || :
    fi
done
[ -z "$differ" ] || fail "two builds of one source differ:$differ"
echo "two builds of the packages are byte for byte identical ($(ls "$second"/*.deb | wc -l) packages)"
