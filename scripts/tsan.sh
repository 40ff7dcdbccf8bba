#!/bin/sh
# SPDX-License-Identifier: MIT
# The ThreadSanitizer build of the library and the driver, running the tests
# that use them from several threads: the library's concurrency test with
# the modules it hammers, and the driver's thread test through unixODBC and
# the embedded Firebird engine. The Firebird client's own reports are
# suppressed by library (tests/tsan.supp); any other report fails the run.
# Usage: scripts/tsan.sh [BUILD_DIR]   (default build/ci-tsan)
set -eu
cd "$(dirname "$0")/.."
dir=${1:-build/ci-tsan}
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B "$dir" -DKV_WERROR=ON -DKV_TSAN=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKV_BUILD_BENCH=OFF
cmake --build "$dir" -j "$jobs" --target test_concurrency test_memsys test_registry test_trace test_longvar \
    test_driver_threads kvfbodbc fbsetup fbsetup_create_database fbsetup_config_dsn
supp="suppressions=$(pwd)/tests/tsan.supp:halt_on_error=1"
# The library's tests, lock-order checking included.
TSAN_OPTIONS="$supp:second_deadlock_stack=1" ctest --test-dir "$dir" --output-on-failure -j "$jobs" \
    -R '^(Concurrency|ConcurrencyFiles|MemsysTest|ProfileTest|ProfileFailureTest|TraceTest|LongBufferTest)\.'
# The driver's: the embedded engine holds more locks at once than the
# lock-order checker can follow, so that checker is off here.
TSAN_OPTIONS="$supp:detect_deadlocks=0" ctest --test-dir "$dir" --output-on-failure -R '^driver_threads$'
