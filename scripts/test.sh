#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds everything with warnings as errors and runs the whole suite twice:
# a normal build (which also builds and checks the Debian packages), then an
# AddressSanitizer + UndefinedBehaviorSanitizer build; then the thread tests
# in a ThreadSanitizer build (scripts/tsan.sh). In the normal and the
# sanitizer build, the tests against a private Firebird server (label
# "server": the driver's isql, pyodbc, DBI and C tests over the network,
# connecting, a server that goes away) run as a stage of their own. Between
# them, fbsetup is built against iODBC and tested through iODBC's installer;
# at the end, every fuzz target runs for a short time. Each stage's time is
# printed, and all of them at the end.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh --packaging

jobs=$(nproc 2>/dev/null || echo 2)

# Stage bookkeeping: "stage NAME" starts one (ending the one before).
times=""
stage_name=""
stage() {
    now=$(date +%s)
    if [ -n "$stage_name" ]; then
        line="$stage_name: $((now - stage_began)) s"
        echo "== $line"
        times="$times
  $line"
    fi
    stage_name=$1
    stage_began=$now
    [ -n "$stage_name" ] && echo "== $stage_name"
    return 0
}

run_suite() {
    name=$1
    dir=$2
    shift 2
    stage "$name: build"
    cmake -S . -B "$dir" -DKV_WERROR=ON "$@"
    cmake --build "$dir" -j "$jobs"
    stage "$name: tests"
    ctest --test-dir "$dir" --output-on-failure -j "$jobs" -LE '^server$'
    stage "$name: tests against a Firebird server"
    ctest --test-dir "$dir" --output-on-failure -j "$jobs" -L '^server$'
}

started=$(date +%s)
run_suite "normal build" build/ci-release -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKV_PACKAGE_TESTS=ON
stage "fbsetup built against iODBC (FBSETUP_ODBC_INSTALLER=iODBC): its test through iODBC"
cmake -S . -B build/ci-iodbc -DKV_WERROR=ON -DKV_BUILD_BENCH=OFF -DFBSETUP_ODBC_INSTALLER=iODBC
cmake --build build/ci-iodbc -j "$jobs" --target fbsetup fbsetup_config_dsn fbsetup_create_database
ctest --test-dir build/ci-iodbc --output-on-failure -R '^fbsetup_through_iodbc$'
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
run_suite "AddressSanitizer + UndefinedBehaviorSanitizer build" build/ci-sanitize -DCMAKE_BUILD_TYPE=Debug -DKV_SANITIZE=ON
stage "ThreadSanitizer build: the thread tests of the library and the driver"
scripts/tsan.sh build/ci-tsan
# A short run of every fuzz target on its corpus (clang, libFuzzer, ASan and
# UBSan), KV_FUZZ_SECONDS (30) seconds a target, as many at once as there are cores.
stage "fuzz targets"
scripts/fuzz.sh --seconds "${KV_FUZZ_SECONDS:-30}"
stage ""
echo "== all stages passed in $(($(date +%s) - started)) s:$times"
