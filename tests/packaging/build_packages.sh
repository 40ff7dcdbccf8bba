#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds the packages with scripts/package.sh into OUT, a folder that already
# holds a file and a folder of someone else's: both must be there afterwards,
# untouched, beside the packages; and a folder with the name of the script's
# own build folder that it did not make is refused, not replaced.
# Usage: build_packages.sh <source dir> <OUT>
set -eu
source=$1
out=$2
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir -p "$out/notes"
echo "a file package.sh did not write" >"$out/keep.txt"
echo "another" >"$out/notes/keep.txt"
# A folder under the name of the script's build folder that the script did
# not make: refused, and left as it was.
mkdir -p "$out/.kvsupp-package-build"
echo mine >"$out/.kvsupp-package-build/mine.txt"
if "$source/scripts/package.sh" "$out" >"$out/refused.log" 2>&1; then fail "package.sh built over a folder it did not make"; fi
grep -q 'was not made by' "$out/refused.log" || { cat "$out/refused.log"; fail "package.sh did not say why it refused"; }
[ "$(cat "$out/.kvsupp-package-build/mine.txt")" = mine ] || fail "package.sh touched a folder it did not make"
rm -r "$out/.kvsupp-package-build" "$out/refused.log"

"$source/scripts/package.sh" "$out"
[ "$(cat "$out/keep.txt" 2>/dev/null)" = "a file package.sh did not write" ] || fail "package.sh removed or changed $out/keep.txt"
[ "$(cat "$out/notes/keep.txt" 2>/dev/null)" = another ] || fail "package.sh removed or changed $out/notes"
ls "$out"/kvfbodbc_*.deb >/dev/null || fail "no packages in $out"
if [ -e "$out/.kvsupp-package-build" ]; then fail "package.sh left its build folder in $out"; fi
echo "packages built into $out beside the files already there"
