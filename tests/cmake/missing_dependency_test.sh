#!/bin/sh
# SPDX-License-Identifier: MIT
# A dependency that cannot be found stops cmake at configuration time, with
# the Debian package that provides it, instead of shrinking the build.
# Usage: missing_dependency_test.sh SOURCE_DIR
set -u
source_dir=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0

# expect_refusal NAME PACKAGE CMAKE-ARGUMENTS...: configuring with the
# arguments (which hide one dependency) must fail and name the package.
expect_refusal() {
    name=$1 package=$2
    shift 2
    if cmake -S "$source_dir" -B "$scratch/$name" -DKV_BUILD_BENCH=OFF "$@" >"$scratch/$name.log" 2>&1; then
        echo "FAIL: configuring without $name succeeded"
        failures=$((failures + 1))
    elif ! tr -s ' \n' '  ' <"$scratch/$name.log" | grep -q "install the Debian package $package "; then
        echo "FAIL: configuring without $name did not name $package:"
        tail -n 20 "$scratch/$name.log"
        failures=$((failures + 1))
    else
        echo "ok: without $name, cmake stops and names $package"
    fi
}

expect_refusal expat libexpat1-dev -DCMAKE_DISABLE_FIND_PACKAGE_EXPAT=TRUE
expect_refusal googletest libgtest-dev -DCMAKE_DISABLE_FIND_PACKAGE_GTest=TRUE
# Nothing under /usr: the Firebird client is the first thing looked for.
expect_refusal fbclient firebird-dev -DCMAKE_IGNORE_PREFIX_PATH=/usr -DCMAKE_IGNORE_PATH=/usr/lib/x86_64-linux-gnu
exit $failures
