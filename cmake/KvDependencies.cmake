# SPDX-License-Identifier: MIT
# Every library, header and program the build needs, found once here for all
# the directories below. A missing one stops the configuration with the
# Debian package that provides it (scripts/install-deps.sh installs them
# all); nothing is left out of the build because something was not found.

# Fails with the Debian package to install when `variable` was not found.
function(kv_require variable what package)
  if(NOT ${variable})
    message(FATAL_ERROR "${what} was not found: install the Debian package ${package} "
                        "(scripts/install-deps.sh installs everything the build needs)")
  endif()
endfunction()

find_package(Threads)
kv_require(Threads_FOUND "The threads library" libc6-dev)

# The Firebird client: the setup module's test connection, the driver, and
# the tests that run the printer's SQL on the embedded engine.
find_library(FBCLIENT_LIBRARY NAMES fbclient)
kv_require(FBCLIENT_LIBRARY "The Firebird client library (libfbclient)" firebird-dev)
find_path(FBCLIENT_INCLUDE_DIR ibase.h PATH_SUFFIXES firebird)
kv_require(FBCLIENT_INCLUDE_DIR "The Firebird client header ibase.h" firebird-dev)

# unixODBC: the installer library fbsetup and the driver call, and the driver
# manager the driver's tests and benchmark load it through.
find_library(ODBCINST_LIBRARY NAMES odbcinst)
kv_require(ODBCINST_LIBRARY "unixODBC's installer library (libodbcinst)" unixodbc-dev)
find_library(KVFB_ODBC_LIBRARY NAMES odbc)
kv_require(KVFB_ODBC_LIBRARY "unixODBC's driver manager (libodbc)" unixodbc-dev)

# expat reads the setup dialog's interface description files.
find_package(EXPAT)
kv_require(EXPAT_FOUND "The expat XML parser" libexpat1-dev)

# utf8proc: Unicode case mapping for UCASE, LCASE, UPPER and LOWER.
find_path(UTF8PROC_INCLUDE_DIR utf8proc.h)
find_library(UTF8PROC_LIBRARY NAMES utf8proc)
kv_require(UTF8PROC_INCLUDE_DIR "The utf8proc header" libutf8proc-dev)
kv_require(UTF8PROC_LIBRARY "The utf8proc library" libutf8proc-dev)

# iODBC's installer library, for the iODBC build of fbsetup: its headers are
# unpacked into build/iodbc-dev (they conflict with unixODBC's), where they
# are found when the package is not installed. Needed only when chosen.
find_path(IODBC_INCLUDE_DIR iodbcinst.h PATH_SUFFIXES iodbc HINTS ${PROJECT_SOURCE_DIR}/build/iodbc-dev/usr/include)
find_library(IODBCINST_LIBRARY NAMES iodbcinst libiodbcinst.so.2)

# GTK 3 for the setup dialog's desktop back-end, a module of its own: a build
# without GTK's headers builds fbsetup.so without it (a server's).
find_package(PkgConfig)
if(PkgConfig_FOUND)
  pkg_check_modules(GTK3 QUIET IMPORTED_TARGET GLOBAL gtk+-3.0)
endif()
if(NOT GTK3_FOUND)
  message(STATUS "GTK 3 was not found (Debian package libgtk-3-dev): fbsetup is built without its desktop dialog")
endif()

if(KV_BUILD_TESTS)
  find_package(GTest)
  kv_require(GTest_FOUND "GoogleTest" libgtest-dev)
  # Debian's interpreter, which python3-pyodbc is installed for.
  find_program(KVFB_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
  kv_require(KVFB_PYTHON "python3" python3)
  # Debian's Perl, which DBD::ODBC is installed for.
  find_program(KVFB_PERL perl PATHS /usr/bin NO_DEFAULT_PATH)
  kv_require(KVFB_PERL "perl" perl)
  # localedef builds the decimal-comma locale some tests run in.
  find_program(KV_LOCALEDEF localedef)
  kv_require(KV_LOCALEDEF "localedef" libc-bin)
endif()

if(KV_BUILD_BENCH AND NOT KV_SANITIZE)
  find_package(benchmark)
  kv_require(benchmark_FOUND "Google Benchmark" libbenchmark-dev)
  # The memory handles are measured against talloc.
  kv_require(PkgConfig_FOUND "pkg-config" pkg-config)
  pkg_check_modules(TALLOC QUIET IMPORTED_TARGET talloc)
  kv_require(TALLOC_FOUND "talloc" libtalloc-dev)
endif()
