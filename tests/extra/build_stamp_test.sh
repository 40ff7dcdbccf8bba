#!/bin/sh
# SPDX-License-Identifier: MIT
# libkvextra's build stamp: "$Built: Mmm dd yyyy hh:mm:ss $" (the day
# space-padded, as the C compiler's __DATE__ has it), the time of the latest
# debian/changelog entry, in UTC, unless SOURCE_DATE_EPOCH names another.
# Usage: build_stamp_test.sh <libkvextra.so> <source dir> [<epoch>]
set -eu
library=$1
source=$2
fail() { echo "FAIL: $*" >&2; exit 1; }

stamp=$(grep -ao '\$Built: [^$]*\$' "$library") || fail "no build stamp in $library"
[ "$(echo "$stamp" | wc -l)" = 1 ] || fail "more than one build stamp: $stamp"
echo "$stamp" | grep -Eqx '\$Built: (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [ 123][0-9] [0-9]{4} [0-2][0-9]:[0-5][0-9]:[0-5][0-9] \$' ||
    fail "the stamp \"$stamp\" is not of the form \"\$Built: Aug 22 2005 09:02:37 \$\""
if [ $# -ge 3 ]; then
    epoch=$3
else
    date_line=$(grep -m1 '^ -- ' "$source/debian/changelog" | sed 's/^ -- .*  //')
    epoch=$(date -u -d "$date_line" +%s)
fi
expected="\$Built: $(LC_ALL=C date -u -d "@$epoch" '+%b %e %Y %H:%M:%S') \$"
[ "$stamp" = "$expected" ] || fail "the stamp is \"$stamp\", expected \"$expected\""
echo "libkvextra carries \"$stamp\""
