#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds the Debian packages (debian/, with dpkg-buildpackage) from a copy of
# the working tree and checks them with lintian.
#   scripts/package.sh [--no-ccache] [--no-lintian] [OUT]
# The packages land in OUT (default build/packages), which is made when it is
# missing. Nothing already in OUT is deleted: the build runs in a fresh folder
# of its own inside OUT, removed at the end, and only package files of this
# version (the ones it writes) are replaced. The script says what it wrote.
#   --no-ccache   compile everything afresh (the reproducibility check)
#   --no-lintian  skip lintian (a second build of packages already checked)
set -eu
cd "$(dirname "$0")/.."

use_ccache=yes
run_lintian=yes
while [ $# -gt 0 ]; do
    case $1 in
    --no-ccache) use_ccache=no ;;
    --no-lintian) run_lintian=no ;;
    -*) echo "usage: $0 [--no-ccache] [--no-lintian] [OUT]" >&2; exit 2 ;;
    *) break ;;
    esac
    shift
done
[ $# -le 1 ] || { echo "usage: $0 [--no-ccache] [--no-lintian] [OUT]" >&2; exit 2; }

step() { echo "== $(date -u +%H:%M:%S) $*"; }

scripts/install-deps.sh --packaging

out=$(realpath -m "${1:-build/packages}")
version=$(dpkg-parsechangelog -S Version)
project_version=$(sed -n 's/^project(kvsupp VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
if [ "$version" != "$project_version" ]; then
    echo "debian/changelog is at $version but CMakeLists.txt at $project_version: add a changelog entry" >&2
    exit 1
fi
if [ -e "$out" ] && [ ! -d "$out" ]; then
    echo "$out is not a folder" >&2
    exit 1
fi
mkdir -p "$out"

# dpkg-buildpackage writes its results beside the source directory, so the
# source is copied into a folder of the script's own: nothing is written
# outside it until the packages are moved into OUT. Its name is fixed, so the
# compiler cache serves the next build; a folder of that name that the
# script did not make (no marker in it) is left alone and the build refused.
work="$out/.kvsupp-package-build"
marker="$work/.made-by-package.sh"
if [ -e "$work" ] || [ -L "$work" ]; then
    if [ ! -f "$marker" ] || [ -L "$work" ]; then
        echo "$work exists and was not made by $0: move it away first" >&2
        exit 1
    fi
    step "removing $work, left by an interrupted build"
    rm -rf "$work"
fi
mkdir "$work"
: >"$marker"
# The build runs in a process group of its own, stopped whole when this
# script is interrupted.
build=""
trap '[ -z "$build" ] || kill -- "-$build" 2>/dev/null || :; rm -rf "$work"' EXIT
trap 'exit 1' INT TERM HUP
src="$work/kvsupp-$version"
mkdir "$src"
step "copying the source tree into $src"
tar --exclude=./build --exclude=./.git --exclude='./obj-*' -cf - . | tar -xf - -C "$src"

# ccache, when there is one, serves repeated package builds. A base
# directory of the caller's would have it hand the compiler relative paths,
# which the build flags' path mapping does not reach: the packages would
# differ from an uncached build's, so ccache sees the real paths here.
unset CCACHE_BASEDIR CCACHE_NOHASHDIR
if [ $use_ccache = yes ] && command -v ccache >/dev/null; then
    export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
else
    unset CMAKE_C_COMPILER_LAUNCHER CMAKE_CXX_COMPILER_LAUNCHER
    export CCACHE_DISABLE=1
fi
arch=$(dpkg-architecture -qDEB_HOST_ARCH)
log="$work/build.log"
kept_log="$out/kvsupp_${version}_$arch.build"
step "dpkg-buildpackage (log: $kept_log); a progress line every minute"
setsid sh -c 'cd "$1" && exec dpkg-buildpackage -b -us -uc -j"$(nproc)"' sh "$src" >"$log" 2>&1 &
build=$!
# While it runs, the latest step of the build every minute.
while kill -0 $build 2>/dev/null; do
    sleep 5
    ticks=$((${ticks:-0} + 1))
    if [ $((ticks % 12)) = 0 ]; then
        latest=$(grep -E '^(   dh_|\[ *[0-9]+%\]|dpkg-deb: building)' "$log" | tail -1 | cut -c1-100)
        step "building: ${latest:-starting}"
    fi
done
status=0
wait $build || status=$?
build=""
cp "$log" "$kept_log"
if [ $status != 0 ]; then
    tail -50 "$log"
    echo "dpkg-buildpackage failed: see $kept_log" >&2
    exit 1
fi

written=""
for f in "$work"/*.deb "$work"/*.ddeb "$work"/*.buildinfo "$work"/*.changes; do
    [ -e "$f" ] || continue
    mv -f "$f" "$out/"
    written="$written $out/$(basename "$f")"
done

if [ $run_lintian = yes ]; then
    step "lintian"
    # shellcheck disable=SC2086
    lintian --fail-on error --display-info $(printf '%s\n' $written | grep '\.deb$')
fi
step "wrote into $out:"
printf '  %s\n' $written "$kept_log"
