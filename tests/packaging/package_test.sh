#!/bin/sh
# SPDX-License-Identifier: MIT
# Installs the built Debian packages with dpkg into a scratch root and checks
# them as a user meets them: the installed-tree test on its /usr, the setup
# module and the driver reached through unixODBC from their installed place,
# and the driver's entry in the root's odbcinst.ini through install,
# reinstall, remove, purge and install again. The root's dpkg database holds
# the host's records of the packages' dependencies only (scratch_status.py),
# so dependencies are checked for real whatever else the host has installed.
# The host's own files are not touched.
# Usage: package_test.sh <packages dir> <source dir> <build dir>
set -eu
packages=$1
source=$2
build=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

root=$work/root
admin=$root/var/lib/dpkg
mkdir -p "$admin/info" "$admin/updates" "$root/etc"
deb() { ls "$packages/$1"_*.deb; }
all_debs() { for p in libkvsupp1 libkvsupp-dev libkvsupp-doc fbsetup fbsetup-gtk kvfbodbc; do deb $p; done; }
# The host as the scratch root sees it: its own database, plus (whether or not
# the host has them) an installed older kvfbodbc with its -dbgsym package,
# which depends on it exactly: none of that may reach the scratch root.
host=$work/host-dpkg
mkdir "$host"
ln -s /var/lib/dpkg/info "$host/info"
{ cat /var/lib/dpkg/status; echo
  printf 'Package: kvfbodbc\nStatus: install ok installed\nArchitecture: amd64\nVersion: 0.9\nDepends: odbcinst\n\n'
  printf 'Package: kvfbodbc-dbgsym\nStatus: install ok installed\nArchitecture: amd64\nVersion: 0.9\nDepends: kvfbodbc (= 0.9)\n\n'
} >"$host/status"
# shellcheck disable=SC2046
python3 "$(dirname "$0")/scratch_status.py" "$host" "$admin" $(all_debs) >"$work/status.out" ||
    { cat "$work/status.out"; fail "could not write the scratch root's dpkg database"; }
if grep -Eq '^Package: (kvfbodbc|fbsetup|libkvsupp)' "$admin/status"; then
    fail "the scratch root's database holds the host's copy of these packages"
fi
if [ -f /var/lib/dpkg/arch ]; then cp /var/lib/dpkg/arch "$admin/arch"; fi
: >"$admin/available"

# The maintainer scripts run outside a chroot, with DPKG_ROOT naming the root.
dpkg_root() { dpkg --root="$root" --force-script-chrootless "$@" >>"$work/dpkg.log" 2>&1 ||
              { cat "$work/dpkg.log"; fail "dpkg $*"; }; }
host_ini=$(cat /etc/odbcinst.ini 2>/dev/null || echo absent)
ini=$root/etc/odbcinst.ini
name="Kestrova Firebird"

# An administrator's own driver, which must survive everything below.
printf '[Other]\nDriver=/usr/lib/other.so\n' >"$ini"

# The entry once, counted once, with the installed module's path.
check_registered() {
    [ "$(grep -c "^\[$name\]" "$ini")" = 1 ] || { cat "$ini"; fail "$1: the entry is not there exactly once"; }
    section=$(sed -n "/^\[$name\]/,/^\[/p" "$ini")
    echo "$section" | grep -qx 'UsageCount=1' || { cat "$ini"; fail "$1: usage count is not 1"; }
    echo "$section" | grep -q '^Setup=/usr/lib/.*/odbc/fbsetup.so$' || { cat "$ini"; fail "$1: no Setup path"; }
    echo "$section" | grep -q '^Driver=/usr/lib/.*/odbc/kvfbodbc.so$' || { cat "$ini"; fail "$1: no Driver path"; }
    grep -q '^\[Other\]' "$ini" || fail "$1: the administrator's entry is gone"
}

# shellcheck disable=SC2046
dpkg_root -i $(all_debs)
check_registered install
dpkg_root -i "$(deb kvfbodbc)"
check_registered reinstall

usr=$root/usr
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
module=$usr/lib/$multiarch/odbc/fbsetup.so
[ -f "$module" ] || fail "fbsetup.so is not in <libdir>/odbc"
[ -f "$(dirname "$module")/fbsetup_gtk.so" ] || fail "fbsetup_gtk.so is not beside fbsetup.so"
for key in Setup Driver; do
    [ -f "$root$(sed -n "/^\[$name\]/,/^\[/s/^$key=//p" "$ini")" ] || fail "the registered $key is not an installed file"
done

# The packaged libkvextra carries the changelog's date, not the build's.
"$source/tests/extra/build_stamp_test.sh" "$usr/lib/$multiarch/libkvextra.so.1" "$source" \
    "$(dpkg-parsechangelog -l "$source/debian/changelog" -S Timestamp)" || fail "libkvextra's build stamp"

# The development files as a driver author meets them.
"$source/tests/install/install_test.sh" "$build" "$source" "$usr" || fail "installed-tree test on the packages"

# unixODBC loads the installed module, which finds its description files in
# the installed tree; the unattended dialog writes the data source; isql then
# reads a row through the installed driver (libkvsupp from the root's libdir).
mkdir "$work/odbc" "$work/lock"
printf '[%s]\nDriver = %s\nSetup = %s\n' "$name" "$usr/lib/$multiarch/odbc/kvfbodbc.so" "$module" \
    >"$work/odbc/odbcinst.ini"
# The system odbc.ini must exist for unixODBC to write it; the user's is apart.
: >"$work/odbc/odbc.ini"
export ODBCSYSINI="$work/odbc" ODBCINI="$work/user-odbc.ini" FIREBIRD_LOCK="$work/lock" FIREBIRD_TMP="$work"
"$usr/bin/fbsetup_create_database" "$work/packaged.fdb" >/dev/null || fail "the packaged fbsetup_create_database made no database"
FBSETUP_HEADLESS=1 FBSETUP_EVENTS='' "$usr/bin/fbsetup_config_dsn" add "$name" DSN=Packaged "Database=$work/packaged.fdb" \
    User=SYSDBA >"$work/config.out" 2>&1 ||
    { cat "$work/config.out"; fail "the packaged fbsetup_config_dsn and module did not add a data source"; }
grep -q "^Database=$work/packaged.fdb" "$ODBCINI" || fail "the data source was not written"
echo "select 40 + 2 from rdb\$database" | LD_LIBRARY_PATH="$usr/lib/$multiarch" isql -b Packaged >"$work/isql.out" 2>&1 ||
    { cat "$work/isql.out"; fail "isql through the packaged driver"; }
grep -qw 42 "$work/isql.out" || { cat "$work/isql.out"; fail "isql did not read the row through the packaged driver"; }
# A system data source (fbsetup_config_dsn --system), which isql uses too and
# which only a system request configures.
FBSETUP_HEADLESS=1 "$usr/bin/fbsetup_config_dsn" --system add "$name" DSN=Shared "Database=$work/packaged.fdb" \
    User=SYSDBA >"$work/config.out" 2>&1 || { cat "$work/config.out"; fail "--system add"; }
grep -q '^\[Shared\]' "$ODBCSYSINI/odbc.ini" || fail "--system did not write the system odbc.ini"
grep -q '^\[Shared\]' "$ODBCINI" && fail "--system wrote the user's odbc.ini"
echo "select 40 + 2 from rdb\$database" | LD_LIBRARY_PATH="$usr/lib/$multiarch" isql -b Shared >"$work/isql.out" 2>&1 ||
    { cat "$work/isql.out"; fail "isql through the system data source"; }
FBSETUP_HEADLESS=1 "$usr/bin/fbsetup_config_dsn" --system config "$name" DSN=Shared Description=Everyone \
    >"$work/config.out" 2>&1 || { cat "$work/config.out"; fail "--system config of a system data source"; }
grep -q '^Description=Everyone' "$ODBCSYSINI/odbc.ini" || fail "--system config did not write"
if "$usr/bin/fbsetup_config_dsn" config "$name" DSN=Shared Description=x >"$work/config.out" 2>&1; then
    fail "a user request configured a system data source"
fi
grep -q 'does not exist among the user data sources' "$work/config.out" || { cat "$work/config.out"; fail "no hint"; }
FBSETUP_HEADLESS=1 "$usr/bin/fbsetup_config_dsn" --system remove "$name" DSN=Shared >"$work/config.out" 2>&1 ||
    { cat "$work/config.out"; fail "--system remove"; }
unset ODBCSYSINI ODBCINI

# The documents, looked at in the .deb files (lintian has checked that the
# man pages render; a host may keep dpkg from installing documents).
in_deb() { dpkg-deb -c "$(deb "$1")" >"$work/contents" && grep -q " \./$2\$" "$work/contents" || fail "$1 has no $2"; }
for page in fbsetup_config_dsn fbsetup_create_database; do in_deb fbsetup "usr/share/man/man1/$page.1.gz"; done
for p in libkvsupp1 libkvsupp-dev fbsetup fbsetup-gtk kvfbodbc libkvsupp-doc; do
    in_deb $p "usr/share/doc/$p/README.Debian"
    in_deb $p "usr/share/doc/$p/copyright"
done
for p in kvfbodbc fbsetup libkvsupp-dev; do in_deb $p "usr/share/doc/$p/README.md.gz"; done
in_deb kvfbodbc usr/share/doc/kvfbodbc/examples/odbc.ini
in_deb kvfbodbc usr/share/doc/kvfbodbc/examples/odbcinst.ini
in_deb libkvsupp-doc usr/share/doc/libkvsupp-doc/html/index.html
in_deb libkvsupp-doc usr/share/doc-base/libkvsupp-doc.libkvsupp
grep -q '^License: Expat' "$root/usr/share/doc/kvfbodbc/copyright" 2>/dev/null ||
    dpkg-deb --fsys-tarfile "$(deb kvfbodbc)" | tar -xOf - ./usr/share/doc/kvfbodbc/copyright | grep -q '^License: Expat' ||
    fail "the copyright file does not carry the Expat licence"
# The example data source is one the installed driver reads.
sed -n '/^\[Sales\]/,/^\[/p' "$source/doc/examples/odbc.ini" | grep -q '^Driver = Kestrova Firebird$' ||
    fail "the example odbc.ini does not name the driver"

# No entry may outlive the module it names.
check_unregistered() {
    if grep -q "^\[$name\]" "$ini"; then cat "$ini"; fail "$1 left the driver's entry"; fi
    grep -q '^\[Other\]' "$ini" || fail "$1 removed the administrator's entry"
    [ ! -e "$usr/lib/$multiarch/odbc/kvfbodbc.so" ] || fail "$1 left kvfbodbc.so"
}

# Removed without purge, installed again, removed, then purged; installed
# after the purge, and purged from the installed state.
dpkg_root --remove kvfbodbc
check_unregistered remove
dpkg_root -i "$(deb kvfbodbc)"
check_registered "install after remove"
dpkg_root --remove kvfbodbc
check_unregistered "remove again"
dpkg_root --purge kvfbodbc
check_unregistered "purge after remove"
dpkg_root -i "$(deb kvfbodbc)"
check_registered "install after purge"
dpkg_root --purge kvfbodbc
check_unregistered purge
dpkg_root -i "$(deb kvfbodbc)"
check_registered "install after the second purge"
dpkg_root --purge kvfbodbc fbsetup-gtk fbsetup libkvsupp-doc libkvsupp-dev libkvsupp1
[ -z "$(find "$root" -name 'libkvsupp*')" ] || fail "purge left library files"

[ "$(cat /etc/odbcinst.ini 2>/dev/null || echo absent)" = "$host_ini" ] || fail "the host's odbcinst.ini changed"
echo "packages install, register once, serve a driver author, unixODBC and isql, and purge cleanly"
